// The id of a process, shared by the process, process-list and
// current-process interfaces.
#ifndef PLATFORM_PROCESS_ID_H_
#define PLATFORM_PROCESS_ID_H_

namespace platform {

// A process id as the system numbers processes (pid_t, DWORD): an opaque
// number for logs, comparisons and the process functions; 0 is no process.
using ProcessId = int;
inline constexpr ProcessId kNullProcessId = 0;

}  // namespace platform

#endif  // PLATFORM_PROCESS_ID_H_
