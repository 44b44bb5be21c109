/*
 * Lists processes by walking the numeric directories of /proc, and answers lookups by name or path
 * from such a list. ListProcesses reads the executable link, first argument and parent of a
 * process, and the two FromProcFacts functions turn link and argument into a name and a path. For
 * a Wine loader the argument, not the link, tells which program runs. Each lookup takes a fresh
 * snapshot, so a returned process may already have ended.
 */
#include "platform/process_iterator.h"
#include "platform/current_process.h"
#include "platform/linux/proc_parsers.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform {

namespace {

// Returns a view into `path`: the whole of it when no separator occurs, nothing when it ends in
// one.
std::string_view BaseName(std::string_view path, std::string_view separators) {
  size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool IsCompatibilityLoader(std::string_view name) {
  return name == "wine" || name == "wine64" || name == "wine-preloader" ||
         name == "wine64-preloader";
}

// The fourth field of /proc/<pid>/stat; the name before it is in
// parentheses and may itself hold spaces and parentheses.
int ParentPid(const std::filesystem::path& proc_dir) {
  std::ifstream stat(proc_dir / "stat");
  std::string line;
  std::getline(stat, line);
  // The last parenthesis ends the name: in "12 (a) b) S 1" it is the one after b, leaving " S 1"
  // and so parent 1.
  size_t close = line.rfind(')');
  if (close == std::string::npos)
    return 0;
  int parent = 0;
  char state = 0;
  std::istringstream rest(line.substr(close + 1));
  rest >> state >> parent;
  return parent;
}

// A program whose file was replaced or removed while it ran (an old worker
// after an update) still counts under its name and path.
std::string_view WithoutDeletedMark(std::string_view exe_link) {
  constexpr std::string_view kDeleted = " (deleted)";
  // The strict comparison keeps a link that consists of the mark alone from becoming empty.
  if (exe_link.size() > kDeleted.size() &&
      exe_link.substr(exe_link.size() - kDeleted.size()) == kDeleted) {
    exe_link.remove_suffix(kDeleted.size());
  }
  return exe_link;
}

}  // namespace

std::string ExeNameFromProcFacts(std::string_view exe_link, std::string_view argv0) {
  std::string_view name = BaseName(WithoutDeletedMark(exe_link), "/");
  // The argument may be a Windows or a Unix path, so both slashes separate. Without an argument
  // the loader's own name stays.
  if (IsCompatibilityLoader(name) && !argv0.empty())
    name = BaseName(argv0, "/\\");
  return std::string(name);
}

std::filesystem::path ProgramPathFromProcFacts(std::string_view exe_link, std::string_view argv0) {
  const std::string_view exe = WithoutDeletedMark(exe_link);
  if (!IsCompatibilityLoader(BaseName(exe, "/")))
    return std::filesystem::path(exe);
  std::string path;
  // A Unix path is taken as it stands; "Z:\opt\a.exe" loses its first two characters and has its
  // slashes turned, giving "/opt/a.exe".
  if (!argv0.empty() && argv0.front() == '/') {
    path = argv0;
  } else if (argv0.size() > 3 && (argv0[0] == 'Z' || argv0[0] == 'z') && argv0[1] == ':' &&
             argv0[2] == '\\') {
    // Drive Z: is the runtime's view of the root directory.
    path = argv0.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
  } else {
    return {};  // another drive, or a relative name: where it lies is unknown
  }
  // Dots are resolved in the text alone, without reading the disk: "/opt/game/../x/a" becomes
  // "/opt/x/a".
  return std::filesystem::path(path).lexically_normal();
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> entries;
  std::error_code error;
  const ProcessId self = CurrentProcessId();
  for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid_text = dir.path().filename().string();
    if (pid_text.empty() || !std::all_of(pid_text.begin(), pid_text.end(), ::isdigit))
      continue;
    ProcessId pid = std::stoi(pid_text);
    // The calling process is left out, so searching for its own name finds just other instances.
    if (pid == self)
      continue;
    std::error_code link_error;
    std::filesystem::path exe = std::filesystem::read_symlink(dir.path() / "exe", link_error);
    if (link_error)
      continue;  // another user's process or a kernel thread: not ours to end
    std::ifstream cmdline(dir.path() / "cmdline", std::ios::binary);
    std::string argv0;
    // Arguments are separated by NUL bytes, so this reads the first one; it stays empty when there
    // is none.
    std::getline(cmdline, argv0, '\0');
    entries.push_back({pid, ParentPid(dir.path()), ExeNameFromProcFacts(exe.string(), argv0),
                       std::filesystem::path(WithoutDeletedMark(exe.native())),
                       ProgramPathFromProcFacts(exe.native(), argv0)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return entries;
}

std::vector<ProcessId> FindProcessesByExeName(std::string_view name) {
  std::vector<ProcessId> pids;
  for (const ProcessEntry& entry : ListProcesses()) {
    if (entry.exe_name == name)
      pids.push_back(entry.pid);
  }
  return pids;
}

std::vector<ProcessId> FindProcessesByExePath(const std::filesystem::path& exe_path) {
  std::error_code error;
  // The kernel's link holds a resolved path, so the wanted one must be resolved too. The weak form
  // also accepts a file that no longer exists.
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(exe_path, error);
  std::vector<ProcessId> pids;
  if (error)
    return pids;
  for (const ProcessEntry& entry : ListProcesses()) {
    // This compares the link target, so a program run by Wine matches under its loader's path, not
    // its own.
    if (entry.exe_path == wanted)
      pids.push_back(entry.pid);
  }
  return pids;
}

}  // namespace platform
