/*
 * Finds the executable, the user's directories and programs on PATH, and makes temporary
 * directories. Lookups answer with an empty path when nothing fits, so callers test for that
 * rather than catch an error. Environment variables come first, with the password database as the
 * fallback for the home directory.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace platform {

std::filesystem::path GetExecutablePath() {
  std::error_code error;
  // The error_code overload reports failure through `error` instead of throwing.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path GetExecutableDir() {
  return GetExecutablePath().parent_path();
}

std::filesystem::path GetHomeDir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return home;
  struct passwd* entry = getpwuid(getuid());
  if (entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  return {};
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

// Tries the PATH entries in order and skips those that are empty or relative, as they depend on
// the current directory. For "/usr/bin::tools:/opt/bin" it looks in /usr/bin and then /opt/bin.
std::filesystem::path FindProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path)
    return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // Without a colon, find() gives npos and substr() takes all that is left, so the last entry
    // needs no special case.
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/')
      continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    std::error_code error;
    // Directories pass X_OK when they can be searched, hence the second test.
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate, error))
      return candidate;
  }
  return {};
}

bool IsExecutableFile(const std::filesystem::path& path) {
  return access(path.c_str(), X_OK) == 0;
}

std::filesystem::path CreateTemporaryDirectory(const char* prefix) {
  std::string name = std::string("/tmp/") + prefix + ".XXXXXX";
  // mkdtemp() overwrites the X characters in place, so `name` holds the real path afterwards.
  if (!mkdtemp(name.data()))
    return {};
  return name;
}

// POSIX paths are bytes, and ours are UTF-8: nothing to convert.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(utf8);
}

std::string PathToUtf8(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace platform
