/*
 * Starts two threads in the constructor and winds them down in the destructor, while a per-thread
 * pointer lets the creating thread find the object. Other code reaches the threads by posting
 * tasks to their runners.
 */
#include "launcher/launcher_process.h"

#include "base/logging.h"
#include "base/thread.h"
#include "base/waitable_event.h"
#include "launcher/child_io_thread.h"

namespace {
thread_local LauncherProcess* g_lazy_tls = nullptr;
}  // namespace

LauncherProcess::LauncherProcess()
    : shutdown_event_(std::make_unique<base::WaitableEvent>()),
      io_thread_(std::make_unique<ChildIOThread>()),
      process_launcher_thread_(std::make_unique<base::Thread>("ProcessLauncherThread")) {
  // One object per thread at a time; the destructor clears the pointer, so another may follow.
  CHECK(!g_lazy_tls) << "g_lazy_tls already holds a LauncherProcess";
  g_lazy_tls = this;

  base::Thread::Options thread_options;
  thread_options.message_loop_type = base::MessageLoop::Type::kIO;
  CHECK(io_thread_->StartWithOptions(std::move(thread_options)))
      << "io_thread_->StartWithOptions(std::move(thread_options))";

  // Fresh options: the earlier ones were moved from, and this thread takes the default loop type,
  // not kIO.
  thread_options = base::Thread::Options();
  CHECK(process_launcher_thread_->StartWithOptions(std::move(thread_options)))
      << "process_launcher_thread_->StartWithOptions(std::move(thread_options))";
}

LauncherProcess::~LauncherProcess() {
  shutdown_event_->Signal();
  g_lazy_tls = nullptr;
  io_thread_->StopSoon();
  io_thread_.reset();
  process_launcher_thread_.reset();
  // Freed last, since tasks still finishing on either thread may read the event.
  shutdown_event_.reset();
}

LauncherProcess* LauncherProcess::current() {
  return g_lazy_tls;
}

std::shared_ptr<base::TaskRunner> LauncherProcess::io_task_runner() const {
  return io_thread_ ? io_thread_->task_runner() : nullptr;
}

std::shared_ptr<base::TaskRunner> LauncherProcess::ProcessLauncherTaskRunner() const {
  return process_launcher_thread_ ? process_launcher_thread_->task_runner() : nullptr;
}
