// Reader for INI files with the semantics the game's own files rely on:
// section and key names compare without ASCII case, the first matching
// section and key win, values are trimmed of surrounding blanks, lines end in
// LF or CR LF, and a UTF-8 byte-order mark is ignored. Lines without "=" and
// lines outside any section are ignored. Nothing is ever written.
//
//   std::optional<IniFile> ini = IniFile::Load(game_dir / "update.ini");
//   std::string version = ReadIniString(game_dir / "update.ini", "Setting", "Version", "", 32);
#ifndef PLATFORM_INI_FILE_H_
#define PLATFORM_INI_FILE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
 public:
  // Empty when the file cannot be read.
  static std::optional<IniFile> Load(const std::filesystem::path& path);
  static IniFile Parse(std::string_view text);

  // The trimmed value, or nothing when the section or key is absent.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string section;  // lower-case
    std::string key;      // lower-case
    std::string value;
  };
  std::vector<Entry> entries_;
};

// The value of a key as a fixed buffer of `buffer_chars` wide characters
// would hold it: at most buffer_chars - 1 UTF-16 units, cut at a character
// boundary. `fallback` (cut the same way) when the file, section or key is
// missing.
std::string ReadIniString(const std::filesystem::path& path, std::string_view section,
                          std::string_view key, std::string_view fallback, size_t buffer_chars);

// Cuts UTF-8 text to at most `max_units` UTF-16 units without splitting a
// character.
std::string TruncateToUtf16Units(std::string_view text, size_t max_units);

}  // namespace platform

#endif  // PLATFORM_INI_FILE_H_
