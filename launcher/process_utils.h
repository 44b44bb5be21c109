// Process helpers of the launcher: removing leftover copies of a program,
// the single-instance check, and the background start of the network tool.
#ifndef LAUNCHER_PROCESS_UTILS_H_
#define LAUNCHER_PROCESS_UTILS_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class InstanceDoorbell;
}

// Ends the running processes named `image_name` (the Windows program name,
// e.g. "launch.exe", mapped to its file name here; exact and case-sensitive)
// whose program lies in one of `dirs` or below, waiting up to 1 s for each.
// Same-named programs elsewhere (another user's, another install's) are left
// alone, and so is a process whose program path cannot be established
// (platform::ProcessEntry::program_path) or that cannot be signalled. Blocks
// the calling thread meanwhile.
void KillProgramsStartedFrom(const std::string& image_name,
                             const std::vector<std::filesystem::path>& dirs);

// Ends the download workers started from `launcher_dir`'s own worker
// program, as KillProgramsStartedFrom does. The workers of another game
// install on the same machine (another launcher directory) are left alone.
void KillWorkersStartedFrom(const std::filesystem::path& launcher_dir);

// The machine-wide name that marks a launcher started from `exe_path`:
// "Global\" + the path with "\" and "/" written as "!" and A-Z lowered.
std::string SingleInstanceNameForPath(std::string_view exe_path);

// Takes the single-instance name of the running executable for the rest of
// the process's life. True when another launcher of the same path holds it;
// otherwise this launcher also listens for second starts (see
// SecondStartDoorbell).
bool IsAnotherInstanceRunning();

// The running launcher's door bell that a second start rings, for the
// window to come forward; null when it could not listen (logged).
platform::InstanceDoorbell* SecondStartDoorbell();

// A second start: asks the launcher that holds the name to show its
// window. False, logged, when it cannot be reached.
bool AskRunningInstanceToShow();

// Starts "<launcher dir>/qvnetworkcheck --no-popup" detached; the launcher
// never waits for it. A failure is logged and otherwise ignored.
void StartNetworkToolInBackground(const std::filesystem::path& launcher_dir);

#endif  // LAUNCHER_PROCESS_UTILS_H_
