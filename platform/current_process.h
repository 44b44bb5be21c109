// The running process itself: its id, its threads' names, the user it runs
// as, its environment and standard streams, how it treats the signals that
// would otherwise end it, and ways to end it at once.
//
// May be called on any thread unless a function says otherwise.
#ifndef PLATFORM_CURRENT_PROCESS_H_
#define PLATFORM_CURRENT_PROCESS_H_

#include <cstddef>
#include <cstdio>

#include "platform/process_id.h"

namespace platform {

// The running process's id, as other processes and its logs see it.
ProcessId CurrentProcessId();

// Names the calling thread for debuggers and process lists; the system may
// keep only the first 15 bytes.
void SetCurrentThreadName(const char* name);

// True when the process runs with the system's administrator rights (root).
bool IsPrivilegedUser();

// Sets an environment variable of this process. Call it only before the
// first thread starts: other threads may read the environment at any time.
bool SetEnvVar(const char* name, const char* value);

// Whether `stream` is a terminal (a person watches it) rather than a file or
// a pipe.
bool IsTerminal(FILE* stream);

// Writes to standard output with one system call and nothing else, so a
// crash handler may call it; short writes are not retried.
void WriteToStdoutFromCrashHandler(const char* text, size_t size);

// Writes to closed sockets and pipes fail with an error instead of ending
// the process. Call once at start-up.
void IgnoreBrokenPipes();

// Writes beyond a file-size limit the process runs under fail with an error
// instead of ending the process.
void IgnoreFileSizeLimitSignal();

// Limits the size of the files this process writes to `bytes`. False when
// the system refuses; `error` then holds its words.
bool LimitWrittenFileSize(unsigned long long bytes, const char** error);

// Stops the process until a debugger (or `kill -CONT`) continues it.
void StopUntilContinued();

// What the process has used so far.
struct ResourceUsage {
  double user_seconds = 0;
  double system_seconds = 0;
  long peak_resident_kb = 0;
};
ResourceUsage GetResourceUsage();

// Ends the process with `exit_code` at once: no exit handlers, no static
// destructors, no flushing of C streams.
[[noreturn]] void ExitImmediately(int exit_code);

// Ends the process at once as if the system had killed it (as a power cut
// would end it); the parent sees it killed, not exited.
[[noreturn]] void KillCurrentProcess();

}  // namespace platform

#endif  // PLATFORM_CURRENT_PROCESS_H_
