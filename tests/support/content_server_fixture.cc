/*
 * Drives the content server script as a child process to bring the server up and down, and builds
 * the URLs and paths that tests use to reach it. Start() makes one state directory, picks ports
 * and repeats the script's start command until it exits with 0; Stop() issues the stop command for
 * the same directory. Ports and directory outlive Stop(), which lets a later Start() come back at
 * the same addresses. The destructor stops the server before it deletes the directory.
 */
#include "tests/support/content_server_fixture.h"

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/logging.h"
#include "platform/process.h"

namespace qv_test {

namespace {
constexpr char kBash[] = "/bin/bash";
constexpr int kStartTries = 5;
}  // namespace

// Binds a socket to port 0 on loopback so that the kernel assigns an unused port, then reads the
// number back. Returns 0 when a step fails. Nothing holds the port once the socket is closed,
// which is why Start() retries.
int PickFreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

ContentServer::ContentServer(std::filesystem::path root) : ContentServer(std::move(root), {}) {}

ContentServer::ContentServer(std::filesystem::path root, Options options)
    : root_(std::move(root)), options_(std::move(options)) {}

ContentServer::~ContentServer() {
  Stop();
  if (!state_dir_.empty()) {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(state_dir_, error);
  }
}

// True only when the script exits with 0 within 30 seconds; a failed launch, a time-out and any
// other exit code all give false.
bool ContentServer::RunScript(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kBash,
                                   std::string(QV_SOURCE_DIR) + "/tools/servers/content_server.sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::Process process = platform::LaunchProcess(argv, {});
  if (!process.IsValid())
    return false;
  int code = -1;
  if (!process.WaitForExitWithTimeout(std::chrono::seconds(30), &code)) {
    process.Terminate(1, true);
    return false;
  }
  return code == 0;
}

bool ContentServer::Start() {
  if (running_)
    return true;
  if (state_dir_.empty()) {
    char name[] = "/tmp/qv_content_server_XXXXXX";
    if (!mkdtemp(name))
      return false;
    state_dir_ = name;
    deployment_file_ = state_dir_ / "deployment.ini";
    deployment_http_file_ = state_dir_ / "deployment_http.ini";
  }
  // Ports kept from an earlier call are used for attempt 0 only; attempts 1 to 4 pick new ones.
  // Without kept ports, attempt 0 picks too.
  const bool restart = https_port_ != 0 && http_port_ != 0;
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    if (!restart || attempt > 0) {
      https_port_ = PickFreePort();
      http_port_ = PickFreePort();
    }
    // The first pick is already released when the second is made, so both can be the same number.
    // That case, like a failed pick, uses up one try.
    if (https_port_ == 0 || http_port_ == 0 || https_port_ == http_port_)
      continue;
    std::vector<std::string> args = {"start",
                                     "--root",
                                     root_.string(),
                                     "--state",
                                     state_dir_.string(),
                                     "--https-port",
                                     std::to_string(https_port_),
                                     "--http-port",
                                     std::to_string(http_port_),
                                     "--deployment",
                                     deployment_file_.string(),
                                     "--deployment-http",
                                     deployment_http_file_.string(),
                                     "--owner-pid",
                                     std::to_string(getpid())};
    if (options_.access_log)
      args.push_back("--access-log");
    if (!options_.limit_rate.empty()) {
      args.push_back("--limit-rate");
      args.push_back(options_.limit_rate);
    }
    if (RunScript(args)) {
      running_ = true;
      return true;
    }
    // Clears whatever the failed start left behind before the next try. Stop() would not do here,
    // as it returns early while running_ is false.
    RunScript({"stop", "--state", state_dir_.string()});
  }
  LOG(ERROR) << "content server did not start; see " << state_dir_ / "error.log";
  return false;
}

void ContentServer::Stop() {
  if (!running_)
    return;
  RunScript({"stop", "--state", state_dir_.string()});
  // Cleared whatever the script returned, so a second Stop() does nothing and Start() launches
  // again.
  running_ = false;
}

std::string ContentServer::HttpsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + path;
}

std::string ContentServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

std::filesystem::path ContentServer::ca_file() const {
  return state_dir_ / "pki" / "ca.pem";
}

}  // namespace qv_test
