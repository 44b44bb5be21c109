// The IO loops' pump on Linux, a readiness loop: waits on epoll for
// file-descriptor readiness, posted work (an eventfd) and the next delayed
// task at once. Reached through base::CurrentIOPump() (message_pump_for_io.h)
// by the system-specific code that drives descriptors (platform/posix/);
// product code talks to what that code offers (platform/local_channel.h).
//
//   class Reader : public base::FdWatcher {
//     void OnFileCanReadWithoutBlocking(int fd) override { ... read until EAGAIN ... }
//     void OnFileCanWriteWithoutBlocking(int fd) override {}
//   };
//   base::FdWatchController controller;  // stops watching when destroyed
//   base::CurrentIOPump()->WatchFileDescriptor(
//       fd, /*persistent=*/true, base::WatchMode::kRead, &controller, &reader);
//
// Readiness is level-triggered. Hang-ups and errors are reported as
// "readable" (and "writable" when writing is watched), so the owner's read
// or write sees the end of stream or the error itself.
#ifndef BASE_MESSAGE_PUMP_EPOLL_LINUX_H_
#define BASE_MESSAGE_PUMP_EPOLL_LINUX_H_

#include <unordered_map>

#include "base/message_pump.h"

namespace base {

class MessagePumpEpoll;

enum class WatchMode : unsigned { kRead = 1, kWrite = 2, kReadWrite = 3 };

class FdWatcher {
 public:
  virtual void OnFileCanReadWithoutBlocking(int fd) = 0;
  virtual void OnFileCanWriteWithoutBlocking(int fd) = 0;

 protected:
  virtual ~FdWatcher() = default;
};

// One watched descriptor. Lives on the loop's thread; destroying it (or
// StopWatchingFileDescriptor) stops delivery at once, also from inside a
// callback. It does not own the descriptor or the watcher.
class FdWatchController {
 public:
  FdWatchController() = default;
  FdWatchController(const FdWatchController&) = delete;
  FdWatchController& operator=(const FdWatchController&) = delete;
  ~FdWatchController() { StopWatchingFileDescriptor(); }

  bool StopWatchingFileDescriptor();
  bool is_watching() const { return pump_ != nullptr; }

 private:
  friend class MessagePumpEpoll;

  MessagePumpEpoll* pump_ = nullptr;
  int fd_ = -1;
  unsigned mode_ = 0;
  bool persistent_ = false;
  FdWatcher* watcher_ = nullptr;
};

class MessagePumpEpoll : public MessagePump {
 public:
  MessagePumpEpoll();
  MessagePumpEpoll(const MessagePumpEpoll&) = delete;
  MessagePumpEpoll& operator=(const MessagePumpEpoll&) = delete;
  ~MessagePumpEpoll() override;

  void Run(Delegate* delegate) override;
  void Quit() override {}
  void ScheduleWork() override;

  // Starts (or widens: modes combine) watching `fd`. A non-persistent watch
  // ends after its first notification. Returns false when epoll refuses the
  // descriptor. Loop thread only.
  bool WatchFileDescriptor(int fd, bool persistent, WatchMode mode,
                           FdWatchController* controller, FdWatcher* watcher);

 private:
  friend class FdWatchController;

  bool StopWatching(FdWatchController* controller);
  // Waits up to `timeout_ms` (-1: no limit) and dispatches what is ready.
  // Returns true when anything happened (readiness or a wake-up).
  bool WaitAndDispatch(int timeout_ms, Delegate* delegate);

  int epoll_fd_ = -1;
  int wakeup_fd_ = -1;
  std::unordered_map<int, FdWatchController*> controllers_;
};

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_EPOLL_LINUX_H_
