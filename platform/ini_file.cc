/*
 * Turns INI text into a flat list of entries in file order and answers lookups by scanning it from
 * the front, so the first of several equal keys wins. ReadIniString chains loading, lookup and
 * cutting, and reads the file anew on each call.
 */
#include "platform/ini_file.h"

#include <fstream>
#include <sstream>

#include "base/strings/string_util.h"

namespace platform {

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `in`, so it loads as an IniFile without
  // entries.
  text << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  return Parse(text.str());
}

IniFile IniFile::Parse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  IniFile ini;
  std::optional<std::string> section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = base::TrimString(text.substr(pos, end - pos), " \t\r");
    pos = end + 1;
    if (line.empty() || line[0] == ';')
      continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without "]" clears the section, so the keys below it are dropped instead of
      // joining the section before.
      section = close == std::string_view::npos
                    ? std::nullopt
                    : std::optional<std::string>(base::ToLowerASCII(
                          base::TrimString(line.substr(1, close - 1), " \t")));
      continue;
    }
    // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
    size_t eq = line.find('=');
    if (!section || eq == std::string_view::npos)
      continue;
    ini.entries_.push_back({*section, base::ToLowerASCII(base::TrimString(line.substr(0, eq), " \t")),
                            std::string(base::TrimString(line.substr(eq + 1), " \t"))});
  }
  return ini;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  for (const Entry& entry : entries_) {
    if (base::EqualsCaseInsensitiveASCII(entry.section, section) &&
        base::EqualsCaseInsensitiveASCII(entry.key, key)) {
      return entry.value;
    }
  }
  return std::nullopt;
}

std::string TruncateToUtf16Units(std::string_view text, size_t max_units) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                  : (lead & 0xF8) == 0xF0   ? 4
                                                            : 1;
    // A four-byte character needs a surrogate pair. With max_units 2, "a" uses one unit and such a
    // character would make three, so the cut falls after "a".
    size_t needed = length == 4 ? 2 : 1;
    if (units + needed > max_units || pos + length > text.size())
      break;
    units += needed;
    pos += length;
  }
  return std::string(text.substr(0, pos));
}

std::string ReadIniString(const std::filesystem::path& path, std::string_view section,
                          std::string_view key, std::string_view fallback, size_t buffer_chars) {
  // One place is kept for the terminating null, so 32 allows 31 units. A size of 0 must not wrap
  // around.
  size_t max_units = buffer_chars == 0 ? 0 : buffer_chars - 1;
  std::optional<IniFile> ini = IniFile::Load(path);
  std::optional<std::string> value = ini ? ini->Get(section, key) : std::nullopt;
  return TruncateToUtf16Units(value ? *value : fallback, max_units);
}

}  // namespace platform
