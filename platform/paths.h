// Where things are: the running program's own file and directory (the
// launcher directory when the running program is one of ours), the user's
// local application data folder, and other programs on PATH; and how a path
// held as text becomes one the system takes.
//
// Text and paths. Everywhere in the code a path held as text is a UTF-8
// std::string: names from update files and file lists, the engine's JSON
// commands, INI values, command-line switches, log lines. Game paths hold
// Chinese characters, and on Windows std::filesystem::path keeps UTF-16:
// its c_str() is wide and its string() converts to the ANSI code page,
// which loses them. So text becomes a path only through PathFromUtf8, a path
// becomes text only through PathToUtf8, and only platform/ hands paths to
// the system (c_str() and native() are for platform/ alone).
#ifndef PLATFORM_PATHS_H_
#define PLATFORM_PATHS_H_

#include <filesystem>
#include <string>

namespace platform {

// Full path of the running executable; empty if the system cannot tell.
std::filesystem::path GetExecutablePath();
// Its directory.
std::filesystem::path GetExecutableDir();
// The user's home directory: $HOME when it is absolute, else the one the
// user database gives; empty when neither is known.
std::filesystem::path GetHomeDir();
// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is known.
std::filesystem::path GetLocalAppDataDir();
// The executable file `name` in the first directory of PATH that has one.
// Relative PATH entries are skipped: they would let the current directory
// choose the program. Empty when none has it.
std::filesystem::path FindProgramOnPath(const char* name);

// True when `path` is a file this user may run.
bool IsExecutableFile(const std::filesystem::path& path);

// Creates a new directory only this user may use, under the system's folder
// for temporary files, named `prefix` and a unique part; empty on failure.
// The caller removes it.
std::filesystem::path CreateTemporaryDirectory(const char* prefix);

// The path named by the UTF-8 text `utf8`, and the UTF-8 text of `path`
// (see "Text and paths" above). Bytes that are not UTF-8 pass through
// unchanged where the system's paths are bytes.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace platform

#endif  // PLATFORM_PATHS_H_
