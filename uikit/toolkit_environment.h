// The environment variables the window toolkit (Qt) and its web engine read
// when they start, and the one place that sets them.
//
//  - QT_QPA_PLATFORM, when the user set none: a list, so that a display
//    that cannot be reached falls back to running without one;
//  - QT_ENABLE_HIGHDPI_SCALING=0, when unset: layouts scale themselves;
//  - QTWEBENGINE_CHROMIUM_FLAGS=--log-level=3, when unset: the engine's own
//    remarks stay off the player's terminal;
//  - QTWEBENGINE_DISABLE_SANDBOX=1 for the root user only, for whom
//    Chromium's sandbox cannot start (containers and CI run as root).
//
// setenv may move the environment under a concurrent getenv (libcurl reads
// proxy variables on every transfer), so a program sets these before it
// starts its first thread: the launcher first thing in main. The
// application object calls PrepareToolkitEnvironment() again for programs
// that do not; it then finds nothing left to change and sets nothing.
//
// Thread: the program's first thread, before any other thread exists.
#ifndef UIKIT_TOOLKIT_ENVIRONMENT_H_
#define UIKIT_TOOLKIT_ENVIRONMENT_H_

#include <functional>
#include <string>
#include <vector>

namespace uikit {

struct EnvSetting {
  std::string name;
  std::string value;

  bool operator==(const EnvSetting&) const = default;
};

// Reads one variable: its value, or null when unset.
using EnvReader = std::function<const char*(const char* name)>;

// The variables that still need setting, given the environment `get` reads
// and whether the process runs as root; empty once they are all in place.
std::vector<EnvSetting> ToolkitEnvironmentChanges(const EnvReader& get, bool root);

// Sets ToolkitEnvironmentChanges() of this process. Returns how many
// variables it set.
int PrepareToolkitEnvironment();

}  // namespace uikit

#endif  // UIKIT_TOOLKIT_ENVIRONMENT_H_
