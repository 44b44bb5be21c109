// LauncherProcess: the launcher's process-wide object. It owns the two
// background threads the child-process machinery needs: "IOThread", on which
// the IPC channels to child processes do their socket work, and
// "ProcessLauncherThread", on which child processes are started and
// terminated so that the UI thread never blocks on that.
//
// Created once by the entry on the UI thread after the UI message loop exists,
// destroyed there after that loop has ended. LauncherProcess::current() finds
// it, on the UI thread only.
#ifndef LAUNCHER_LAUNCHER_PROCESS_H_
#define LAUNCHER_LAUNCHER_PROCESS_H_

#include <memory>

#include "base/task_runner.h"

namespace base {
class Thread;
class WaitableEvent;
}  // namespace base

class ChildIOThread;

class LauncherProcess {
 public:
  // Starts both threads; a thread that cannot start ends the process.
  LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;
  // Signals shutdown, then stops the IO thread and the process-launcher
  // thread in that order; tasks already queued on them still run.
  virtual ~LauncherProcess();

  // The object on the thread that created it; null on every other thread,
  // before construction and after destruction.
  static LauncherProcess* current();

  // Null when there is no IO thread (callers then create no channel).
  std::shared_ptr<base::TaskRunner> io_task_runner() const;
  std::shared_ptr<base::TaskRunner> ProcessLauncherTaskRunner() const;

  // Signalled first thing during destruction, for code on other threads.
  base::WaitableEvent* shutdown_event() const { return shutdown_event_.get(); }

 private:
  std::unique_ptr<base::WaitableEvent> shutdown_event_;
  std::unique_ptr<ChildIOThread> io_thread_;
  std::unique_ptr<base::Thread> process_launcher_thread_;
};

#endif  // LAUNCHER_LAUNCHER_PROCESS_H_
