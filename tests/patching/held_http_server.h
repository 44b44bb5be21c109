// A one-document HTTP server on 127.0.0.1 that can hold back its first
// answer until the test releases it: the patch task's thread then sits in
// its patch-list fetch for as long as the test needs. Every other request
// is answered at once with the same body.
//
// Thread: created and used on the test's thread; serves on its own thread,
// which the destructor ends (releasing a held request first).
#ifndef TESTS_PATCHING_HELD_HTTP_SERVER_H_
#define TESTS_PATCHING_HELD_HTTP_SERVER_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/time.h"

namespace qv_test {

class HeldHttpServer {
 public:
  explicit HeldHttpServer(std::string body);
  HeldHttpServer(const HeldHttpServer&) = delete;
  HeldHttpServer& operator=(const HeldHttpServer&) = delete;
  ~HeldHttpServer();

  // Listens on a free port; false when the socket cannot be set up.
  bool Start();
  std::string Url(const std::string& path) const;

  // The next request waits for Release().
  void HoldNext();
  // Waits until a held request has arrived.
  bool WaitForHeldRequest(base::TimeDelta limit);
  void Release();
  int requests() const;

 private:
  void Serve();
  void Answer(int fd);

  const std::string body_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_next_ = false;
  bool held_ = false;
  bool released_ = false;
  bool stopping_ = false;
  int requests_ = 0;
};

}  // namespace qv_test

#endif  // TESTS_PATCHING_HELD_HTTP_SERVER_H_
