// Where things are: the running program's own file and directory (the
// launcher directory when the running program is one of ours), the user's
// local application data folder, and other programs on PATH.
#ifndef PLATFORM_PATHS_H_
#define PLATFORM_PATHS_H_

#include <filesystem>

namespace platform {

// Full path of the running executable; empty if the system cannot tell.
std::filesystem::path GetExecutablePath();
// Its directory.
std::filesystem::path GetExecutableDir();
// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is known.
std::filesystem::path GetLocalAppDataDir();
// The executable file `name` in the first directory of PATH that has one.
// Relative PATH entries are skipped: they would let the current directory
// choose the program. Empty when none has it.
std::filesystem::path FindProgramOnPath(const char* name);

}  // namespace platform

#endif  // PLATFORM_PATHS_H_
