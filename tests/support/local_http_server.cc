/*
 * Starts a Python file server as a child process and learns its port through a temporary file, and
 * supplies the temporary directory and file helpers for tests. The server chooses the port and
 * Start() polls the file until a number appears, so Url() is meaningful only after Start()
 * returned true.
 */
#include "tests/support/local_http_server.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "base/logging.h"

namespace qv_test {

namespace {
constexpr char kPython[] = "/usr/bin/python3";
}  // namespace

LocalHttpServer::LocalHttpServer(std::filesystem::path root) : root_(std::move(root)) {}

LocalHttpServer::~LocalHttpServer() {
  if (process_.IsValid())
    process_.Terminate(0, true);
  std::error_code error;
  std::filesystem::remove(port_file_, error);
}

bool LocalHttpServer::Start() {
  char name[] = "/tmp/qv_http_port_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0)
    return false;
  close(fd);
  port_file_ = name;
  // mkstemp is used only to get a unique name; with the file gone, a port can be read only after
  // one has been written.
  std::filesystem::remove(port_file_);
  std::string script = std::string(QV_SOURCE_DIR) + "/tools/servers/static_http_server.py";
  process_ = platform::LaunchProcess(
      {kPython, script, "--dir", root_.string(), "--port-file", port_file_.string()}, {});
  if (!process_.IsValid())
    return false;
  // 1000 rounds of 10 ms make the limit about 10 seconds. A missing or empty file just fails the
  // read and leads to the next round, while a server that has exited ends the wait at once.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(port_file_);
    if (in >> port_ && port_ > 0)
      return true;
    int code;
    if (process_.GetTerminationStatus(&code) != platform::TerminationStatus::kStillRunning)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

ScopedTempDir::ScopedTempDir() {
  char name[] = "/tmp/qv_test_XXXXXX";
  // mkdtemp fills in the X's in place, so the name must be a writable array.
  CHECK(mkdtemp(name)) << "mkdtemp";
  path_ = name;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

void WriteTestFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace qv_test
