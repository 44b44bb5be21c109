// The running processes by executable file name or path (read from /proc on
// Linux: platform/linux/process_iterator_linux.cc).
#ifndef PLATFORM_PROCESS_ITERATOR_H_
#define PLATFORM_PROCESS_ITERATOR_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace platform {

struct ProcessEntry {
  ProcessId pid = kNullProcessId;
  ProcessId parent_pid = kNullProcessId;
  // File name (no directory) of the process's executable. For a program run
  // by the Windows compatibility runtime, the program's own name (as the
  // runtime's first argument shows it) rather than the runtime's loader.
  std::string exe_name;
  // Full path of the process's executable, as the kernel resolved it when
  // the program started (a program replaced or removed since keeps it).
  std::filesystem::path exe_path;
  // Full path of the program the process runs: exe_path, or for a program
  // run by the Windows compatibility runtime the program's own path when its
  // first argument names it as an absolute Unix path or one on drive Z: (the
  // runtime's view of the root). Empty when that cannot be established.
  std::filesystem::path program_path;
};

// Processes whose executable we can read (our own user's, in practice),
// in ascending pid order, without the calling process.
std::vector<ProcessEntry> ListProcesses();

// Pids of the processes whose exe_name equals `name` exactly
// (case-sensitive), in ListProcesses() order.
std::vector<ProcessId> FindProcessesByExeName(std::string_view name);

// Pids of the processes started from the executable `exe_path` (compared
// after resolving its symbolic links), in ListProcesses() order: the copies
// of a program in one directory, not those of the same name elsewhere.
std::vector<ProcessId> FindProcessesByExePath(const std::filesystem::path& exe_path);

}  // namespace platform

#endif  // PLATFORM_PROCESS_ITERATOR_H_
