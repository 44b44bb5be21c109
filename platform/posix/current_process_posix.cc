/*
 * Thin wrappers over POSIX calls that act on the calling process or thread: identity, environment,
 * signals, limits, resource use and ways to stop or end it. They keep no state of their own;
 * changes to signals and limits last for the process.
 */
#include "platform/current_process.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

ProcessId CurrentProcessId() {
  return static_cast<ProcessId>(getpid());
}

void SetCurrentThreadName(const char* name) {
  // Linux allows 15 characters and a zero, and refuses longer names outright, so the name is cut
  // first.
  char kept[16];
  strncpy(kept, name, sizeof(kept) - 1);
  kept[sizeof(kept) - 1] = '\0';
  pthread_setname_np(pthread_self(), kept);
}

bool IsPrivilegedUser() {
  return geteuid() == 0;
}

bool SetEnvVar(const char* name, const char* value) {
  return setenv(name, value, 1) == 0;
}

bool IsTerminal(FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

// Uses bare write, which is allowed in a signal handler, where stdio's locks and buffers are not.
void WriteToStdoutFromCrashHandler(const char* text, size_t size) {
  ssize_t ignored = write(STDOUT_FILENO, text, size);
  (void)ignored;
}

void IgnoreBrokenPipes() {
  signal(SIGPIPE, SIG_IGN);
}

void IgnoreFileSizeLimitSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

bool LimitWrittenFileSize(unsigned long long bytes, const char** error) {
  rlimit limit;
  // Lowering the hard limit too means an ordinary process cannot raise it again. With SIGXFSZ
  // ignored, a write past the limit fails with EFBIG instead of ending the process.
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
  if (setrlimit(RLIMIT_FSIZE, &limit) == 0)
    return true;
  *error = strerror(errno);
  return false;
}

void StopUntilContinued() {
  raise(SIGSTOP);
}

ResourceUsage GetResourceUsage() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  ResourceUsage result;
  result.user_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
  result.system_seconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  result.peak_resident_kb = usage.ru_maxrss;
  return result;
}

void ExitImmediately(int exit_code) {
  _exit(exit_code);
}

void KillCurrentProcess() {
  raise(SIGKILL);
  _exit(137);  // not reached: SIGKILL cannot be caught
}

}  // namespace platform
