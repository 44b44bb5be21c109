/*
 * Runs a message loop on its own OS thread and publishes the runner through which other threads
 * feed it. StartWithOptions() waits until ThreadMain() has stored that runner; Stop() posts a quit
 * task behind the queued work and joins. mutex_ guards the runner and the running flag, which both
 * sides touch.
 */
#include "base/thread.h"

#include <system_error>

#include "base/logging.h"
#include "base/platform_thread.h"
#include "base/waitable_event.h"

namespace base {

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() {
  Stop();
}

bool Thread::StartWithOptions(Options options) {
  CHECK(!thread_.joinable()) << "thread " << name_ << " started twice";
  // Set before the thread exists, so ThreadMain() can read it without the lock.
  options_ = options;
  WaitableEvent loop_ready;
  try {
    thread_ = std::thread(&Thread::ThreadMain, this, &loop_ready);
  } catch (const std::system_error& error) {
    LOG(ERROR) << "cannot create thread " << name_ << ": " << error.what();
    return false;
  }
  loop_ready.Wait();
  return true;
}

void Thread::ThreadMain(WaitableEvent* loop_ready) {
  SetCurrentThreadName(name_);
  MessageLoop loop(options_.message_loop_type);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_runner_ = loop.task_runner();
    running_ = true;
  }
  loop_ready->Signal();  // the event lives in StartWithOptions(): not used again.
  Init();
  Run(&loop);
  // CleanUp() runs while `loop` still exists and IsRunning() still reports true.
  CleanUp();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

void Thread::Run(MessageLoop* loop) {
  loop->Run();
}

void Thread::StopSoon() {
  if (std::shared_ptr<TaskRunner> runner = task_runner())
    runner->PostTask([] { MessageLoop::current()->Quit(); });
}

void Thread::Stop() {
  // Covers a thread never started, one that failed to start and one already joined.
  if (!thread_.joinable())
    return;
  StopSoon();
  thread_.join();
}

bool Thread::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::shared_ptr<TaskRunner> Thread::task_runner() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return task_runner_;
}

}  // namespace base
