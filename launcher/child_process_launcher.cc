#include "launcher/child_process_launcher.h"

#include "base/logging.h"
#include "base/message_loop.h"
#include "launcher/launcher_process.h"

namespace {

constexpr base::TimeDelta kEarlyExitPollInterval(100);

std::shared_ptr<base::TaskRunner> LauncherThread() {
  LauncherProcess* process = LauncherProcess::current();
  return process ? process->ProcessLauncherTaskRunner() : nullptr;
}

// Terminating is a kill plus a reap: on the process-launcher thread that
// costs the UI thread nothing, and it leaves no zombie behind.
void TerminateOnLauncherThread(std::shared_ptr<base::TaskRunner> launcher_thread,
                               platform::Process process) {
  if (!process.IsValid() || !launcher_thread)
    return;
  auto shared = std::make_shared<platform::Process>(std::move(process));
  launcher_thread->PostTask([shared] { shared->Terminate(0, true); });
}

// Runs on the process-launcher thread until the child ends or the UI side
// stops the watch; reports an end to `reply_to` through the weak reference.
void WatchForEarlyExit(platform::ProcessId pid, std::shared_ptr<std::atomic<bool>> stop,
                       base::WeakPtr<ChildProcessLauncher> launcher,
                       std::shared_ptr<base::TaskRunner> reply_to,
                       void (ChildProcessLauncher::*on_exit)()) {
  if (stop->load())
    return;
  if (platform::HasProcessExited(pid)) {
    reply_to->PostTask(base::BindOnceWeak(launcher, on_exit));
    return;
  }
  base::TaskRunner::GetCurrentDefault()->PostDelayedTask(
      [=] { WatchForEarlyExit(pid, stop, launcher, reply_to, on_exit); }, kEarlyExitPollInterval);
}

// The log of the previous child (a new child empties it when it starts) is
// kept as "<log>.1", one generation: when a child ended unexpectedly and was
// started again, its last lines are still there to read.
void KeepPreviousLog(const std::filesystem::path& log) {
  std::error_code error;
  if (std::filesystem::file_size(log, error) == 0 || error)
    return;
  std::filesystem::path kept = log;
  kept += ".1";
  std::filesystem::rename(log, kept, error);
  if (error)
    LOG(WARNING) << "could not keep " << log.string() << " as " << kept.string() << ": "
                 << error.message();
}

}  // namespace

ChildProcessLauncher::ChildProcessLauncher(std::unique_ptr<base::CommandLine> command_line,
                                           const std::filesystem::path& console_log,
                                           int child_process_id, Client* client,
                                           bool terminate_on_shutdown)
    : client_(client), terminate_on_shutdown_(terminate_on_shutdown) {
  std::shared_ptr<base::TaskRunner> launcher_thread = LauncherThread();
  std::shared_ptr<base::TaskRunner> reply_to = base::TaskRunner::GetCurrentDefault();
  CHECK(launcher_thread && reply_to) << "child processes are launched from the UI thread";
  base::WeakPtr<ChildProcessLauncher> weak = weak_factory_.GetWeakPtr();
  std::vector<std::string> argv = command_line->argv();
  launcher_thread->PostTask([argv, console_log, weak, reply_to, launcher_thread,
                             terminate_on_shutdown] {
    // Children are background programs: their console output (the worker
    // echoes every finished file) has no reader and would bury the
    // launcher's own lines on the player's terminal. Their errors go to
    // their log, where support looks.
    if (!console_log.empty())
      KeepPreviousLog(console_log);
    platform::LaunchOptions options;
    options.stdout_file = "/dev/null";
    options.stderr_file = console_log.empty() ? std::filesystem::path("/dev/null") : console_log;
    options.append_output = true;
    platform::Process process = platform::LaunchProcess(argv, options);
    int launch_error = process.launch_error();
    auto shared = std::make_shared<platform::Process>(std::move(process));
    reply_to->PostTask([weak, shared, launch_error, launcher_thread, terminate_on_shutdown] {
      if (!shared->IsValid())
        LOG(ERROR) << "Failed to launch child process";
      if (ChildProcessLauncher* self = weak.get()) {
        self->DidLaunch(std::move(*shared), launch_error);
      } else if (terminate_on_shutdown) {
        TerminateOnLauncherThread(launcher_thread, std::move(*shared));
      }
    });
  });
}

ChildProcessLauncher::~ChildProcessLauncher() {
  stop_watching_->store(true);
  weak_factory_.InvalidateWeakPtrs();
  if (terminate_on_shutdown_ && process_.IsValid() &&
      GetChildTerminationStatus(false, nullptr) == platform::TerminationStatus::kStillRunning) {
    TerminateOnLauncherThread(LauncherThread(), std::move(process_));
  }
}

void ChildProcessLauncher::DidLaunch(platform::Process process, int launch_error) {
  starting_ = false;
  process_ = std::move(process);
  if (!process_.IsValid()) {
    termination_status_ = platform::TerminationStatus::kLaunchFailed;
    exit_code_ = -1;
    client_->OnProcessLaunchFailed(launch_error);
    return;
  }
  if (std::shared_ptr<base::TaskRunner> launcher_thread = LauncherThread()) {
    platform::ProcessId pid = process_.Pid();
    auto stop = stop_watching_;
    auto weak = weak_factory_.GetWeakPtr();
    auto reply_to = base::TaskRunner::GetCurrentDefault();
    launcher_thread->PostTask([=] {
      WatchForEarlyExit(pid, stop, weak, reply_to, &ChildProcessLauncher::OnEarlyExit);
    });
  }
  client_->OnProcessLaunched();
}

void ChildProcessLauncher::OnEarlyExit() {
  if (!stop_watching_->load())
    client_->OnProcessExitedEarly();
}

void ChildProcessLauncher::StopWatchingForEarlyExit() {
  stop_watching_->store(true);
}

platform::TerminationStatus ChildProcessLauncher::GetChildTerminationStatus(bool known_dead,
                                                                             int* exit_code) {
  if (process_.IsValid()) {
    termination_status_ = process_.GetTerminationStatus(&exit_code_);
    if (known_dead && termination_status_ == platform::TerminationStatus::kStillRunning) {
      // The channel broke, so the child is going: give it a moment to be
      // reaped with its real status before calling it a crash.
      if (process_.WaitForExitWithTimeout(base::TimeDelta(200), &exit_code_))
        termination_status_ = process_.GetTerminationStatus(&exit_code_);
    }
  }
  if (exit_code)
    *exit_code = exit_code_;
  return termination_status_;
}
