// A static-file HTTP server on 127.0.0.1 for tests: a real server process
// (Python's standard library) started by the constructor and stopped by the
// destructor, so it is gone also when the test fails.
//
//   LocalHttpServer server(dir);
//   ASSERT_TRUE(server.Start());
//   std::string url = server.Url("/patch/list.txt");
#ifndef TESTS_SUPPORT_LOCAL_HTTP_SERVER_H_
#define TESTS_SUPPORT_LOCAL_HTTP_SERVER_H_

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace qv_test {

class LocalHttpServer {
 public:
  explicit LocalHttpServer(std::filesystem::path root);
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;
  ~LocalHttpServer();

  // Starts the server and waits until it listens (up to 10 s).
  bool Start();
  int port() const { return port_; }
  std::string Url(const std::string& path) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path port_file_;
  platform::Process process_;
  int port_ = 0;
};

// A fresh temporary directory, removed (with its contents) on destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `path`, creating parent directories.
void WriteTestFile(const std::filesystem::path& path, const std::string& content);

}  // namespace qv_test

#endif  // TESTS_SUPPORT_LOCAL_HTTP_SERVER_H_
