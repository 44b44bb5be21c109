// The desktop shortcut: a freedesktop entry "Ardune-Sunfold.desktop" in the
// user's desktop folder that starts the launcher (while the game still has
// to be downloaded) or the game's starter (once it is ready), with the
// launcher's icon from the launcher directory. Blocks for a few small file
// operations; any thread.
#ifndef SYSTEM_DESKTOP_SHORTCUT_H_
#define SYSTEM_DESKTOP_SHORTCUT_H_

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr char kDesktopShortcutFileName[] = "Ardune-Sunfold.desktop";

// The launcher's icon in the launcher directory, laid out as a freedesktop
// icon theme (48, 128 and 256 pixels); the shortcut shows the largest.
inline constexpr char kLauncherIconName[] = "ardune3-launcher";
inline constexpr char kLauncherIconFile[] = "icons/hicolor/256x256/apps/ardune3-launcher.png";

// Writes the shortcut to `target`, replacing an existing one; it carries the
// launcher's icon when the launcher directory has it. Does nothing (one log
// line) when there is no desktop folder or the path cannot be written into
// an entry (control characters, not UTF-8).
void CreateDesktopShortcut(const std::filesystem::path& target);

// The user's desktop folder: XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), else
// ~/Desktop; empty when the home folder is unknown.
std::filesystem::path GetDesktopDir();

// XDG_DESKTOP_DIR from a user-dirs.dirs text, "$HOME" replaced by `home`;
// empty when the text does not set it to "$HOME/..." or an absolute path.
std::filesystem::path ParseUserDirsDesktop(std::string_view text,
                                           const std::filesystem::path& home);

// The entry's text, with an Icon line when `icon` is not empty; empty when
// `target` cannot be written into one. An icon path that cannot be written
// into one is left out.
std::string DesktopEntryText(const std::filesystem::path& target,
                             const std::filesystem::path& icon = {});

#endif  // SYSTEM_DESKTOP_SHORTCUT_H_
