// The local content server (tools/servers/content_server.sh: nginx over
// HTTPS and plain HTTP on loopback) for tests. Start() picks free ports and
// starts the server; the destructor stops it, so it is gone also when the
// test fails. Should the test process die without unwinding, the server
// stops itself once the process is gone.
//
//   ContentServer server(tree_dir);
//   ASSERT_TRUE(server.Start());
//   setenv("QV_DEPLOYMENT_FILE", server.deployment_file().c_str(), 1);
//   std::string url = server.HttpsUrl("/content/a.bin");
//
// Thread: any single thread.
#ifndef TESTS_SUPPORT_CONTENT_SERVER_FIXTURE_H_
#define TESTS_SUPPORT_CONTENT_SERVER_FIXTURE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace qv_test {

class ContentServer {
 public:
  struct Options {
    // One line per request in access_log(): uri, status, body bytes sent,
    // "OK" when the request completed (else "-").
    bool access_log = false;
    // Paces every response body (nginx's limit_rate, such as "2m"); empty
    // for full speed.
    std::string limit_rate;
  };

  // Serves `root` at "/" of both ports.
  explicit ContentServer(std::filesystem::path root);
  ContentServer(std::filesystem::path root, Options options);
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;
  ~ContentServer();

  // Starts the server and waits until both ports listen (a few tries with
  // fresh ports when another process takes one first). After Stop() it
  // comes back on the same ports first, as a server back from an outage.
  bool Start();
  void Stop();

  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }
  std::string HttpsUrl(const std::string& path) const;
  std::string HttpUrl(const std::string& path) const;
  // The throw-away CA that signed the server's certificate.
  std::filesystem::path ca_file() const;
  // Deployment files pointing every server host at this server, with
  // ca_file set: one for the HTTPS port, one for the plain HTTP port.
  const std::filesystem::path& deployment_file() const { return deployment_file_; }
  const std::filesystem::path& deployment_http_file() const { return deployment_http_file_; }
  const std::filesystem::path& state_dir() const { return state_dir_; }
  std::filesystem::path access_log() const { return state_dir_ / "access.log"; }

 private:
  bool RunScript(const std::vector<std::string>& args);

  std::filesystem::path root_;
  const Options options_;
  std::filesystem::path state_dir_;
  std::filesystem::path deployment_file_;
  std::filesystem::path deployment_http_file_;
  int https_port_ = 0;
  int http_port_ = 0;
  bool running_ = false;
};

// A loopback TCP port that was free a moment ago.
int PickFreePort();

}  // namespace qv_test

#endif  // TESTS_SUPPORT_CONTENT_SERVER_FIXTURE_H_
