// Starting the game's starter program "launch.exe" on this platform, and
// waiting for it as the launcher does before it ends.
//
// The starter is one of three kinds, told apart by its first bytes (never
// by its name, and never through a shell):
//  - a script ("#!interpreter [argument]"): run by its interpreter, so it
//    needs no execute bit (downloaded files get none);
//  - a native program (ELF): run directly; it is given the owner's execute
//    bit first when it lacks it;
//  - a Windows program ("MZ"): run by the Windows compatibility runtime
//    "wine" found in an absolute directory of PATH.
//
//   std::string why;
//   if (!RunGameStarterAndWait(GetGameDir() / "launch.exe", &why))
//     LOG(ERROR) << why;
//
// The starter runs in the game directory and shares the launcher's standard
// output and error. It is never elevated.
#ifndef LAUNCHER_GAME_STARTER_H_
#define LAUNCHER_GAME_STARTER_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The argument vector that starts `starter`, whose file begins with `head`
// (at least its first line, or the whole file when shorter). `wine` is the
// runtime for Windows programs (empty: none installed). Empty, with the
// reason in `*why`, when the file cannot be started.
std::vector<std::string> GameStartCommand(const std::filesystem::path& starter,
                                          std::string_view head,
                                          const std::filesystem::path& wine,
                                          std::string* why);

// "wine" in the first absolute directory of PATH that has it; empty when
// none does.
std::filesystem::path FindWindowsRuntime();

// Starts `starter` and blocks until it has ended. False, with the reason in
// `*why`, when it is missing, is a directory, or could not be started.
bool RunGameStarterAndWait(const std::filesystem::path& starter, std::string* why);

#endif  // LAUNCHER_GAME_STARTER_H_
