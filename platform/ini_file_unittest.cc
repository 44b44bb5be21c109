/*
 * Looks up a table of names in one text that mixes awkward line forms, then checks cutting by
 * UTF-16 units, both directly and through a file on disk.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

TEST(IniFileTest, LookupSemantics) {
  // The byte-order mark stands before the first comment, "orphan" precedes any section, and
  // [Setting] comes back in lower case with one more key.
  const std::string text =
      "\xEF\xBB\xBF"
      "; comment\r\n"
      "orphan=1\r\n"
      "[Setting]\r\n"
      "  Version =  1.2.3  \r\n"
      "UpdateURL=http://a/list.txt\n"
      "version=9.9.9\n"
      "novalue\n"
      "Empty=\n"
      "[setting]\n"
      "UpdateURL2=http://second-section\n"
      "[ Other ]\n"
      "Version=other\n";
  IniFile ini = IniFile::Parse(text);
  struct Case {
    const char* section;
    const char* key;
    // Optional, so that a key with an empty value ("Empty") stays distinct from a line that
    // defines no key ("novalue").
    std::optional<std::string> value;
  } cases[] = {
      {"Setting", "Version", "1.2.3"},            // trimmed, first match wins
      {"SETTING", "version", "1.2.3"},            // names without case
      {"Setting", "UpdateURL", "http://a/list.txt"},
      {"Setting", "UpdateURL2", "http://second-section"},  // a repeated section still counts
      {"Setting", "Empty", ""},
      {"Setting", "novalue", std::nullopt},
      {"Setting", "orphan", std::nullopt},
      {"Other", "Version", "other"},
      {"Missing", "Version", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(c.value, ini.Get(c.section, c.key));
  }
}

TEST(IniFileTest, BufferTruncationCountsWideCharacters) {
  EXPECT_EQ("abc", TruncateToUtf16Units("abcdef", 3));
  // Each character here is three bytes but one unit, so a limit of 2 keeps six bytes.
  EXPECT_EQ("\xE4\xB8\xAD\xE6\x96\x87", TruncateToUtf16Units("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 2));
  // A character outside the BMP takes two units and is never split.
  EXPECT_EQ("a", TruncateToUtf16Units("a\xF0\x9F\x98\x80", 2));
  EXPECT_EQ("", TruncateToUtf16Units("abc", 0));

  // The process id keeps test runs at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("qv_ini_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "update.ini") << "[Setting]\nVersion=" << std::string(40, '7') << "\n";
  // The file holds 40 digits; a buffer of 32 leaves room for 31 beside the terminator.
  EXPECT_EQ(std::string(31, '7'), ReadIniString(dir / "update.ini", "Setting", "Version", "", 32));
  EXPECT_EQ("dflt", ReadIniString(dir / "missing.ini", "Setting", "Version", "dflt", 32));
  EXPECT_FALSE(IniFile::Load(dir / "missing.ini"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform
