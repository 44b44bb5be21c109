#include "system/desktop_shortcut.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "install/install_state.h"
#include "platform/durable_file.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr char kShortcutName[] = "Ardune-Sunfold";
constexpr std::streamsize kMaxUserDirsBytes = 64 * 1024;

fs::path HomeDir() {
  return platform::GetHomeDir();
}

std::string ReadSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::string text(static_cast<size_t>(kMaxUserDirsBytes), '\0');
  in.read(text.data(), kMaxUserDirsBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// One Exec argument: double-quoted with ", `, $ and \ escaped (the entry
// format's quoting rules), then escaped once more as an entry string value
// (backslashes doubled) and for field codes (% doubled).
std::string ExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else
      value += c;
  }
  return value;
}

// A path an entry can hold: UTF-8 without control characters (a line break
// would end the line and let the path write keys).
bool FitsInEntry(const std::string& path) {
  if (path.empty() || !base::IsStringUTF8(path))
    return false;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

// A plain string value: backslashes are the format's escape character.
std::string StringValue(const std::string& text) {
  std::string value;
  for (char c : text) {
    if (c == '\\')
      value += '\\';
    value += c;
  }
  return value;
}

}  // namespace

fs::path ParseUserDirsDesktop(std::string_view text, const fs::path& home) {
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view trimmed = base::TrimString(line);
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    if (trimmed.substr(0, kKey.size()) != kKey)
      continue;
    std::string_view raw = trimmed.substr(kKey.size());
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
      return {};
    std::string value;
    raw = raw.substr(1, raw.size() - 2);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size())
        ++i;
      value += raw[i];
    }
    constexpr std::string_view kHome = "$HOME";
    if (value.rfind(kHome, 0) == 0) {
      if (home.empty())
        return {};
      std::string rest = value.substr(kHome.size());
      if (!rest.empty() && rest.front() != '/')
        return {};
      return rest.empty() ? home : home / rest.substr(1);
    }
    return value.front() == '/' ? fs::path(value) : fs::path();
  }
  return {};
}

fs::path GetDesktopDir() {
  fs::path home = HomeDir();
  fs::path config;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && config_home[0] == '/')
    config = config_home;
  else if (!home.empty())
    config = home / ".config";
  if (!config.empty()) {
    fs::path desktop = ParseUserDirsDesktop(ReadSmallFile(config / "user-dirs.dirs"), home);
    if (!desktop.empty())
      return desktop;
  }
  return home.empty() ? fs::path() : home / "Desktop";
}

std::string DesktopEntryText(const fs::path& target, const fs::path& icon) {
  const std::string path = target.string();
  if (!FitsInEntry(path))
    return {};
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += std::string("Name=") + kShortcutName + "\n";
  text += "Exec=" + ExecArgument(path) + "\n";
  if (FitsInEntry(icon.string()))
    text += "Icon=" + StringValue(icon.string()) + "\n";
  text += "Terminal=false\n";
  return text;
}

void CreateDesktopShortcut(const fs::path& target) {
  fs::path icon = GetLauncherDir() / kLauncherIconFile;
  std::error_code error;
  if (!fs::is_regular_file(icon, error))
    icon.clear();
  std::string text = DesktopEntryText(target, icon);
  if (text.empty()) {
    LOG(WARNING) << "no desktop shortcut: the path cannot go into one: " << target;
    return;
  }
  fs::path desktop = GetDesktopDir();
  if (desktop.empty() || !fs::is_directory(desktop, error)) {
    LOG(WARNING) << "no desktop shortcut: no desktop folder " << desktop;
    return;
  }
  // Written aside and renamed over the old entry, so a desktop never shows
  // half an entry; the rename replaces a link in the way, not its target.
  // Desktops start only entries marked executable.
  platform::WriteFileAtomically(desktop / kDesktopShortcutFileName, text, 0755);
}
