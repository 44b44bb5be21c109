/*
 * Holds the IO thread and the child thread object, and fixes the order in which they are torn
 * down.
 */
#include "ferrow/src/child_process.h"

#include "base/logging.h"
#include "base/thread.h"
#include "ferrow/src/child_thread_impl.h"

ChildProcess::ChildProcess() : io_thread_(std::make_unique<base::Thread>("Cindral_ChildIOThread")) {
  CHECK(io_thread_->StartWithOptions({base::MessageLoop::Type::kIO}))
      << "io_thread_.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0))";
}

ChildProcess::~ChildProcess() {
  // The child thread's destructor closes the channel, so it runs while the IO thread still exists.
  main_thread_.reset();
  io_thread_->Stop();
}

base::TaskRunnerRef ChildProcess::io_task_runner() const {
  return io_thread_->task_runner();
}

void ChildProcess::set_main_thread(std::unique_ptr<ChildThreadImpl> thread) {
  main_thread_ = std::move(thread);
}
