// Child processes: start from an argument vector (never through a shell,
// never by PATH search), wait, terminate, and read how they ended.
//
//   platform::LaunchOptions options;
//   platform::Process child = platform::LaunchProcess({dir / "QVFerrow", "--channel=..."}, options);
//   if (!child.IsValid()) ...              // launch failed; see child.launch_error()
//   int exit_code;
//   platform::TerminationStatus status = child.GetTerminationStatus(&exit_code);
//
// A Process is a move-only handle to one child. A child that is neither
// waited for nor detached stays a zombie until the handle reaps it, so
// handles that lose interest call Terminate() or Wait*() first (or launch
// with `detached`).
//
// Everything here is said in terms every system has: a process id, an end
// as a TerminationStatus plus a number (the exit code, or the system's own
// number for what ended the process: a signal on POSIX, an exception or
// termination code on Windows), and DescribeTermination() for log lines.
// How the system reports an end (a POSIX wait status, a Windows exit code)
// stays in the implementation file (posix/process_posix.cc).
#ifndef PLATFORM_PROCESS_H_
#define PLATFORM_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/process_id.h"

namespace platform {

enum class TerminationStatus {
  kNormalTermination,    // exited with code 0
  kAbnormalTermination,  // exited with a non-zero code
  kProcessWasKilled,     // ended from outside (a signal that does not dump core)
  kProcessCrashed,       // ended by a fault of its own (segfault, abort, ...)
  kStillRunning,
  kLaunchFailed,
};

struct LaunchOptions {
  // Working directory of the child; the parent's when empty.
  std::filesystem::path current_directory;
  // Start the child in a new session with no controlling terminal, and let
  // the system reap it: the parent never waits for it and never sees its
  // result. The returned handle is valid but carries no process id.
  bool detached = false;
  // Put the child in a process group of its own.
  bool new_process_group = false;
  // Send the child's standard output / error to these files (created or
  // truncated) instead of sharing the parent's.
  std::filesystem::path stdout_file;
  std::filesystem::path stderr_file;
  // Open those files for appending (created when missing) instead: the
  // child's lines join what the file already holds and what others append.
  bool append_output = false;
};

class Process {
 public:
  Process() = default;
  explicit Process(ProcessId pid) : pid_(pid) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() = default;

  bool IsValid() const { return pid_ > 0 || detached_; }
  ProcessId Pid() const { return pid_; }
  // The system's error code of a failed launch (SystemErrorText(); on
  // POSIX ENOENT for a missing program, ...), else 0.
  int launch_error() const { return launch_error_; }

  // Ends the child at once and, when `wait`, waits up to 60 s for it to end.
  // `exit_code` is the code a system that can impose one gives the child;
  // POSIX cannot (the child ends by SIGKILL), so there it only documents
  // intent. Returns false when the child could not be ended.
  bool Terminate(int exit_code, bool wait);

  // Waits up to `timeout` for the child to end. On success stores the exit
  // code (or the system's number for what ended it, as above) and returns
  // true.
  bool WaitForExitWithTimeout(base::TimeDelta timeout, int* exit_code);

  // Without blocking: how the child ended, or kStillRunning. Reaps the child
  // on the first call after it ended; later calls repeat the same answer.
  TerminationStatus GetTerminationStatus(int* exit_code);

 private:
  friend Process LaunchProcess(const std::vector<std::string>&, const LaunchOptions&);
  bool Reap(bool block, base::TimeDelta timeout);

  ProcessId pid_ = kNullProcessId;
  bool detached_ = false;
  int launch_error_ = 0;
  // Set once the child has ended and the system has given up its record.
  bool reaped_ = false;
  TerminationStatus end_status_ = TerminationStatus::kStillRunning;
  int end_code_ = 0;
};

// Starts argv[0] (an absolute path) with the given arguments. The child
// inherits no descriptors beyond standard input, output and error, and
// starts with default signal handling. Returns an invalid Process (with
// launch_error()) when the program cannot be started.
Process LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options);

// How a child ended, for a log line: "exit code 3", "signal SIGKILL".
std::string DescribeTermination(TerminationStatus status, int exit_code);

// True once our child `pid` has ended; does not reap it, so its Process
// handle still learns how it ended. False while it runs or when `pid` is not
// our child.
bool HasProcessExited(ProcessId pid);

// Ends `pid` (not necessarily our child) at once (SIGKILL on POSIX) and,
// when `wait_timeout` is positive, waits until it has ended or the time is
// over. Returns false when it could not be ended.
bool KillProcessAndWait(ProcessId pid, base::TimeDelta wait_timeout);

}  // namespace platform

#endif  // PLATFORM_PROCESS_H_
