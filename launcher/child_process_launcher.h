// ChildProcessLauncher: starts one child process on the process-launcher
// thread and reports the result back to its client on the UI thread.
//
// Lives on the UI thread; owned by its ChildProcessHost. The launch is posted
// from the constructor; the reply comes back through a weak reference, so a
// launcher destroyed meanwhile is never called (and the child it started is
// terminated when terminate-on-shutdown is set).
//
// Until the child has connected its channel, the launcher also watches the
// child from the process-launcher thread: a child that ends before it ever
// connects is otherwise invisible (the server end of a channel reports
// nothing until a client arrives), and its download task would wait forever.
#ifndef LAUNCHER_CHILD_PROCESS_LAUNCHER_H_
#define LAUNCHER_CHILD_PROCESS_LAUNCHER_H_

#include <atomic>
#include <filesystem>
#include <memory>

#include "base/command_line.h"
#include "base/weak_ptr.h"
#include "platform/process.h"

class ChildProcessLauncher {
 public:
  class Client {
   public:
    // The child runs; GetProcess() is valid.
    virtual void OnProcessLaunched() = 0;
    // The child could not be started (error: the system's errno).
    virtual void OnProcessLaunchFailed(int error_code) {}
    // The child ended before StopWatchingForEarlyExit() was called.
    virtual void OnProcessExitedEarly() {}

   protected:
    virtual ~Client() = default;
  };

  // Posts the launch at once. The child's standard output is discarded and
  // its standard error appended to `console_log` (discarded when empty); a
  // non-empty `console_log` left by the previous child is first renamed to
  // `console_log` + ".1", replacing an older one.
  // `client` must outlive this object.
  ChildProcessLauncher(std::unique_ptr<base::CommandLine> command_line,
                       const std::filesystem::path& console_log,
                       int child_process_id,
                       Client* client,
                       bool terminate_on_shutdown);
  ChildProcessLauncher(const ChildProcessLauncher&) = delete;
  ChildProcessLauncher& operator=(const ChildProcessLauncher&) = delete;
  // Terminates a running child (on the process-launcher thread, without
  // blocking this one) when terminate-on-shutdown is set.
  ~ChildProcessLauncher();

  bool IsStarting() const { return starting_; }
  platform::Process& GetProcess() { return process_; }

  // How the child ended (kStillRunning while it runs). When the child is
  // known to be dead but still reported as running, kProcessCrashed.
  platform::TerminationStatus GetChildTerminationStatus(bool known_dead, int* exit_code);

  // The channel has connected: from now on its error reports the child's end.
  void StopWatchingForEarlyExit();

 private:
  void DidLaunch(platform::Process process, int launch_error);
  void OnEarlyExit();

  Client* const client_;
  const bool terminate_on_shutdown_;
  platform::Process process_;
  platform::TerminationStatus termination_status_ = platform::TerminationStatus::kNormalTermination;
  int exit_code_ = 0;
  bool starting_ = true;
  std::shared_ptr<std::atomic<bool>> stop_watching_ = std::make_shared<std::atomic<bool>>(false);
  base::WeakPtrFactory<ChildProcessLauncher> weak_factory_{this};
};

#endif  // LAUNCHER_CHILD_PROCESS_LAUNCHER_H_
