// ReportSink: a recording endpoint on 127.0.0.1 (tools/servers/report_sink.py)
// for tests that need to see what arrives (crash reports and their parts) or
// need a given answer (public-address replies, error statuses, a server that
// never answers). The test that creates one owns it: the destructor kills the
// server and removes its records, so a failing test leaves nothing running.
#ifndef TESTS_SUPPORT_REPORT_SINK_H_
#define TESTS_SUPPORT_REPORT_SINK_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/process.h"

namespace qv_test {

class ReportSink {
 public:
  struct Tls {
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string content;
  };
  struct Request {
    std::string method;
    std::string path;
    // The client's end of the connection: requests with the same port came
    // over one kept connection.
    int client_port = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    bool multipart = false;
    bool well_formed = false;  // multipart framing exactly as RFC 2046 says
    std::vector<Part> parts;

    // The content of the first part named `name`; empty when none.
    std::string Field(const std::string& name) const;
    // The file parts (name "attachment"), in order.
    std::vector<Part> Attachments() const;
  };

  explicit ReportSink(std::optional<Tls> tls = std::nullopt);
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;
  ~ReportSink();

  // False when the server did not come up; the test should stop there.
  bool started() const { return port_ != 0; }
  int port() const { return port_; }
  // "host:port" and "http(s)://127.0.0.1:PORT" + path.
  std::string host() const;
  std::string Url(const std::string& path) const;

  // How the following requests are answered; a non-empty `location` is sent
  // as the Location header (redirects).
  void SetReply(int status,
                const std::string& body = "",
                bool hang = false,
                const std::string& location = "");

  // Kills the server now.
  void Stop();

  // Waits until at least `count` requests were recorded; false on time-out.
  bool WaitForRequests(size_t count, base::TimeDelta timeout) const;
  std::vector<Request> Requests() const;

 private:
  size_t CountRecords() const;

  std::filesystem::path dir_;
  platform::Process server_;
  bool tls_ = false;
  int port_ = 0;
};

}  // namespace qv_test

#endif  // TESTS_SUPPORT_REPORT_SINK_H_
