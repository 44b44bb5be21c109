/*
 * Starts programs, waits for them and kills them. A launch forks and then reads a pipe that
 * carries the child's errno if a step up to exec fails, so the caller learns the outcome at once.
 * For an ordinary child the pid is kept, and waits and status queries go through one reaping
 * routine that stores the result, because the kernel hands it out only once. A detached program
 * starts through a short-lived middle process and cannot be waited for. The functions that take a
 * bare pid leave the exit status uncollected.
 */
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "base/logging.h"

namespace platform {

namespace {

using namespace std::chrono_literals;

// Between fork and exec only async-signal-safe calls are allowed: report
// failures by writing errno to the pipe and leaving with _exit.
[[noreturn]] void ChildFail(int error_pipe) {
  // Saved first, because write() may change errno.
  int err = errno;
  ssize_t ignored = write(error_pipe, &err, sizeof(err));
  (void)ignored;
  _exit(127);
}

void RedirectTo(const std::filesystem::path& file, bool append, int target, int error_pipe) {
  if (file.empty())
    return;
  // The descriptor itself closes on exec, but the copy dup2() makes on `target` does not, so the
  // new program keeps just the redirected stream.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  if (fd < 0 || dup2(fd, target) < 0)
    ChildFail(error_pipe);
  close(fd);
}

void PrepareChild(const LaunchOptions& options, int error_pipe) {
  // Blocked and ignored signals stay so across exec, so both are reset here; otherwise the program
  // would inherit this process's choices.
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  for (int sig = 1; sig < NSIG; ++sig)
    signal(sig, SIG_DFL);
  // Every descriptor but 0-2 closes on exec (the error pipe too, which is
  // how the parent learns that exec worked).
  syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
  // Done before the redirections, so relative output file names are resolved in the new directory.
  if (!options.current_directory.empty() && chdir(options.current_directory.c_str()) != 0)
    ChildFail(error_pipe);
  // A detached child gets a session (and so a group) of its own below;
  // setsid() refuses a process that already leads a group.
  if (options.new_process_group && !options.detached && setpgid(0, 0) != 0)
    ChildFail(error_pipe);
  RedirectTo(options.stdout_file, options.append_output, STDOUT_FILENO, error_pipe);
  RedirectTo(options.stderr_file, options.append_output, STDERR_FILENO, error_pipe);
}

bool ProcessHasEnded(int pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH)
    return true;
  // A zombie has ended; only its parent's wait is missing.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return true;
  // The line reads "pid (name) state ...", and the name may itself contain spaces and parentheses,
  // so the last ')' is the one that counts. In "42 (a) b) Z 1" it is at index 8, and the state is
  // at index 10.
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// How a wait status (as from waitpid) ended the child, and its code.
TerminationStatus TerminationStatusFromWaitStatus(int wait_status, int* exit_code) {
  // The code is an exit code or a signal number, depending on the result: exit(3) gives
  // kAbnormalTermination with 3, a segmentation fault gives kProcessCrashed with SIGSEGV.
  if (WIFEXITED(wait_status)) {
    *exit_code = WEXITSTATUS(wait_status);
    return *exit_code == 0 ? TerminationStatus::kNormalTermination
                           : TerminationStatus::kAbnormalTermination;
  }
  if (WIFSIGNALED(wait_status)) {
    int sig = WTERMSIG(wait_status);
    *exit_code = sig;
    switch (sig) {
      case SIGABRT:
      case SIGBUS:
      case SIGFPE:
      case SIGILL:
      case SIGSEGV:
      case SIGSYS:
      case SIGTRAP:
        return TerminationStatus::kProcessCrashed;
      default:
        return TerminationStatus::kProcessWasKilled;
    }
  }
  *exit_code = 0;
  return TerminationStatus::kStillRunning;
}

}  // namespace

Process::Process(Process&& other) noexcept {
  *this = std::move(other);
}

// The source goes back to holding no process, so only one object will wait for the child.
Process& Process::operator=(Process&& other) noexcept {
  pid_ = std::exchange(other.pid_, 0);
  detached_ = std::exchange(other.detached_, false);
  launch_error_ = std::exchange(other.launch_error_, 0);
  reaped_ = std::exchange(other.reaped_, false);
  end_status_ = std::exchange(other.end_status_, TerminationStatus::kStillRunning);
  end_code_ = std::exchange(other.end_code_, 0);
  return *this;
}

Process LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options) {
  Process result;
  // execv() does not search PATH, so the program has to be an absolute path.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    result.launch_error_ = EINVAL;
    return result;
  }
  // Built before the fork, since allocating memory in the child is not allowed. The pointers refer
  // to the strings in `argv`.
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2];
  // O_CLOEXEC makes a successful exec close the child's write end, which the parent sees as end of
  // file.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.launch_error_ = errno;
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.launch_error_ = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return result;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    PrepareChild(options, pipe_fds[1]);
    if (options.detached) {
      // The intermediate child leaves at once; the grandchild is adopted by
      // init, which reaps it.
      if (setsid() < 0)
        ChildFail(pipe_fds[1]);
      pid_t grandchild = fork();
      if (grandchild < 0)
        ChildFail(pipe_fds[1]);
      if (grandchild > 0)
        _exit(0);
    }
    execv(args[0], args.data());
    ChildFail(pipe_fds[1]);
  }
  // While the parent held its own write end open, the read below would never reach end of file.
  close(pipe_fds[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    // 0 bytes means exec worked; a positive count means `child_errno` says why the launch failed.
    n = read(pipe_fds[0], &child_errno, sizeof(child_errno));
  } while (n < 0 && errno == EINTR);
  close(pipe_fds[0]);

  // Waiting here collects the middle process, which exits right after its fork. The grandchild's
  // pid is not known, so `pid_` stays 0 and `detached_` marks the launch as successful.
  if (options.detached) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n > 0) {
      result.launch_error_ = child_errno;
      return result;
    }
    result.detached_ = true;
    return result;
  }
  // The child has already left through ChildFail(); waiting for it avoids a zombie.
  if (n > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.launch_error_ = child_errno;
    return result;
  }
  result.pid_ = pid;
  return result;
}

// Polls with WNOHANG, because waitpid() has no timeout. The pauses double from 1 ms up to 50 ms
// (1, 2, 4, 8, 16, 32, 50), so short runs are noticed quickly. Without `block` it looks once and
// ignores the timeout.
bool Process::Reap(bool block, base::TimeDelta timeout) {
  if (reaped_)
    return true;
  if (pid_ <= 0)
    return false;
  base::TimeTicks deadline = base::NowTicks() + timeout;
  auto pause = 1ms;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Later calls answer from these fields: a second waitpid() would fail, and the pid may by
      // then belong to another process.
      reaped_ = true;
      end_status_ = TerminationStatusFromWaitStatus(status, &end_code_);
      return true;
    }
    if (done < 0 && errno != EINTR)
      return false;  // not our child (or already reaped elsewhere)
    if (!block || base::NowTicks() >= deadline)
      return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms);
  }
}

bool Process::Terminate(int exit_code, bool wait) {
  (void)exit_code;
  // After reaping, the number may have been given to an unrelated process, so it must not be
  // signalled.
  if (pid_ <= 0 || reaped_)
    return false;
  if (kill(pid_, SIGKILL) != 0) {
    PLOG(WARNING) << "Unable to terminate process " << pid_;
    return false;
  }
  if (wait && !Reap(true, 60s))
    LOG(WARNING) << "process " << pid_ << " did not end after SIGKILL";
  return true;
}

bool Process::WaitForExitWithTimeout(base::TimeDelta timeout, int* exit_code) {
  if (!Reap(true, timeout))
    return false;
  if (exit_code)
    *exit_code = end_code_;
  return true;
}

TerminationStatus Process::GetTerminationStatus(int* exit_code) {
  int code = 0;
  TerminationStatus status;
  // A detached launch has no pid either, so `detached_` is what tells it from a failed one.
  if (pid_ <= 0 && !detached_) {
    status = TerminationStatus::kLaunchFailed;
    code = -1;
  } else if (detached_ || !Reap(false, base::TimeDelta(0))) {
    status = TerminationStatus::kStillRunning;
  } else {
    status = end_status_;
    code = end_code_;
  }
  if (exit_code)
    *exit_code = code;
  return status;
}

std::string DescribeTermination(TerminationStatus status, int exit_code) {
  switch (status) {
    case TerminationStatus::kNormalTermination:
    case TerminationStatus::kAbnormalTermination:
      return "exit code " + std::to_string(exit_code);
    case TerminationStatus::kProcessWasKilled:
    case TerminationStatus::kProcessCrashed: {
      // Returns null for a number without an abbreviation, and then the number is printed. SIGKILL
      // gives "signal SIGKILL".
      const char* name = sigabbrev_np(exit_code);
      return name ? std::string("signal SIG") + name : "signal " + std::to_string(exit_code);
    }
    case TerminationStatus::kStillRunning:
      return "no exit status yet";
    case TerminationStatus::kLaunchFailed:
      return "launch failed";
  }
  return "unknown end";
}

bool HasProcessExited(ProcessId pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so a Process that owns it can still collect its status.
  // With WNOHANG and nothing ended, the call succeeds with si_pid 0, hence the comparison.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  return info.si_pid == pid;
}

// Also works for processes that are not our children, since it watches for the end instead of
// reaping. True means the signal was sent; the process may still be there if the timeout ran out.
bool KillProcessAndWait(ProcessId pid, base::TimeDelta wait_timeout) {
  if (pid <= 0 || kill(pid, SIGKILL) != 0)
    return false;
  base::TimeTicks deadline = base::NowTicks() + wait_timeout;
  while (!ProcessHasEnded(pid) && base::NowTicks() < deadline)
    std::this_thread::sleep_for(5ms);
  return true;
}

}  // namespace platform
