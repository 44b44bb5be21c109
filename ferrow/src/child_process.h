// ChildProcess: the worker's process-wide object. It owns the IO thread "Cindral_ChildIOThread"
// that carries the channel's socket work, and the child thread object. Created on the main thread
// after the main loop; destroyed there after the loop has ended.
#ifndef FERROW_SRC_CHILD_PROCESS_H_
#define FERROW_SRC_CHILD_PROCESS_H_

#include <memory>

#include "base/task_runner.h"

namespace base {
class Thread;
}  // namespace base

class ChildThreadImpl;

class ChildProcess {
 public:
  // Starts the IO thread; a thread that cannot start ends the process.
  ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Destroys the child thread, then stops the IO thread.
  ~ChildProcess();

  base::TaskRunnerRef io_task_runner() const;
  void set_main_thread(std::unique_ptr<ChildThreadImpl> thread);
  ChildThreadImpl* main_thread() const { return main_thread_.get(); }

 private:
  std::unique_ptr<base::Thread> io_thread_;
  std::unique_ptr<ChildThreadImpl> main_thread_;
};

#endif  // FERROW_SRC_CHILD_PROCESS_H_
