// Thread: a named OS thread that runs a MessageLoop until it is stopped.
//
//   base::Thread io("IOThread");
//   CHECK(io.StartWithOptions({base::MessageLoop::Type::kIO}));
//   io.task_runner()->PostTask(...);
//   io.Stop();  // runs what was queued before, then joins
//
// Subclasses may override Init(), Run() and CleanUp(), which run on the new
// thread: Init before the loop runs, Run to run it, CleanUp after it ended.
// The destructor stops the thread; a subclass whose CleanUp() uses its own
// members must call Stop() in its own destructor.
#ifndef BASE_THREAD_H_
#define BASE_THREAD_H_

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/message_loop.h"
#include "base/task_runner.h"

namespace base {

class WaitableEvent;

class Thread {
 public:
  struct Options {
    MessageLoop::Type message_loop_type = MessageLoop::Type::kDefault;
  };

  explicit Thread(std::string name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();

  // Starts the thread and returns once its loop accepts tasks; false when the
  // OS refuses to create it.
  bool Start() { return StartWithOptions(Options()); }
  bool StartWithOptions(Options options);

  // Asks the loop to end after the tasks queued so far.
  void StopSoon();
  // StopSoon() and waits for the thread to end. Safe to call twice.
  void Stop();

  bool IsRunning() const;
  const std::string& thread_name() const { return name_; }
  // Valid from a successful Start() on; posting fails once the thread ended.
  std::shared_ptr<TaskRunner> task_runner() const;

 protected:
  virtual void Init() {}
  virtual void Run(MessageLoop* loop);
  virtual void CleanUp() {}

 private:
  void ThreadMain(WaitableEvent* loop_ready);

  const std::string name_;
  Options options_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::shared_ptr<TaskRunner> task_runner_;
  bool running_ = false;
};

}  // namespace base

#endif  // BASE_THREAD_H_
