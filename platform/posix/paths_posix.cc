#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path GetExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path GetExecutableDir() {
  return GetExecutablePath().parent_path();
}

std::filesystem::path GetLocalAppDataDir() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && data_home[0] == '/')
    return data_home;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    struct passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || !*home)
    return {};
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace platform
