// TelemetrySink: a local endpoint (tests/telemetry/telemetry_sink.py) that
// records what the telemetry sender posts. The test that creates one owns
// it: the destructor kills the server and removes its records, so a failing
// test leaves no server behind.
#ifndef TESTS_TELEMETRY_TELEMETRY_SINK_H_
#define TESTS_TELEMETRY_TELEMETRY_SINK_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/process.h"

namespace qv_post_log {

class TelemetrySink {
 public:
  enum class Mode {
    kAnswer,  // records the request, answers 200
    kHang,    // records the request, never answers
  };
  struct Tls {
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
  };

  explicit TelemetrySink(Mode mode = Mode::kAnswer, std::optional<Tls> tls = std::nullopt);
  TelemetrySink(const TelemetrySink&) = delete;
  TelemetrySink& operator=(const TelemetrySink&) = delete;
  ~TelemetrySink();

  // False when the server did not come up; the test should stop there.
  bool started() const { return port_ != 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT/telemetry" ("https://" with TLS).
  std::string url() const;

  // Kills the server now (connections in progress break).
  void Stop();

  // Waits until at least `count` requests were recorded; false on time-out.
  bool WaitForRequests(size_t count, base::TimeDelta timeout) const;
  // Waits until at least `count` requests are being held (hang mode).
  bool WaitForHeld(size_t count, base::TimeDelta timeout) const;
  // The recorded requests in arrival order.
  std::vector<Request> Requests() const;

 private:
  size_t CountFiles(const std::string& extension) const;

  std::filesystem::path dir_;
  platform::Process server_;
  bool tls_ = false;
  int port_ = 0;
};

}  // namespace qv_post_log

#endif  // TESTS_TELEMETRY_TELEMETRY_SINK_H_
