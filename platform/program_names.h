// The system's programs are known by their Windows file names
// ("QVFerrow.exe"); our own programs are native executables here and drop
// the ".exe". Foreign programs (the game's "launch.exe", "QVUnZip.exe")
// keep their names: they run under a compatibility runtime and appear under
// those names.
#ifndef PLATFORM_PROGRAM_NAMES_H_
#define PLATFORM_PROGRAM_NAMES_H_

#include <string>
#include <string_view>

namespace platform {

inline constexpr char kLauncherProgram[] = "launcher.exe";
inline constexpr char kWorkerProgram[] = "QVFerrow.exe";
inline constexpr char kNetworkCheckProgram[] = "qvnetworkcheck.exe";

// The worker's log in the launcher directory (its working directory). The
// launcher appends the worker's standard error to it.
inline constexpr char kWorkerLogFile[] = "qv_ferrow.log";

// The file name under which `windows_name` exists on this system.
std::string ProgramFileName(std::string_view windows_name);

}  // namespace platform

#endif  // PLATFORM_PROGRAM_NAMES_H_
