/*
 * Table-driven checks of version parsing, of both comparisons and of the patch list filter built
 * on them. Each table row is one case, and the failure message names its input, so a new rule
 * usually needs just another row. The expected values also pin down how malformed entries behave.
 */
#include "install/dotted_version.h"

#include <gtest/gtest.h>

#include "install/install_state.h"

namespace {

TEST(DottedVersionTest, Parsing) {
  struct Case {
    const char* text;
    const char* parsed;  // "" when invalid
  } cases[] = {
      {"1.2.3", "1.2.3"},         {"0", "0"},       {"1.02.3", "1.2.3"},
      {"4294967295.0", "4294967295.0"},
      {"01.2.3", ""},             {"1..2", ""},     {"1.2.", ""},
      {".1", ""},                 {"", ""},         {"1.2.3a", ""},
      {"-1.2", ""},               {"+1.2", ""},     {" 1.2", ""},
      {"4294967296", ""},         {"1.2.*", ""},
  };
  // Parsing and printing are checked together: an invalid version prints as "", and "1.02.3" comes
  // back as "1.2.3" because only the first piece must be free of leading zeros.
  for (const Case& c : cases)
    EXPECT_EQ(c.parsed, DottedVersion::Parse(c.text).ToString()) << c.text;
}

TEST(DottedVersionTest, Comparisons) {
  struct Case {
    const char* installed;
    const char* other;
    bool wildcard;
    int expected;
  } cases[] = {
      {"1.2", "1.2.0.0", false, 0},   {"1.2.0.1", "1.2", false, 1},
      {"1.2", "1.2.0.1", false, -1},  {"1.10", "1.9", false, 1},
      {"1.2.3", "junk", false, 1},    // an invalid entry never compares greater
      {"0.0", "junk", false, 0},
      {"1.2.3", "1.2.4", true, -1},   {"1.2.3", "1.2.3.0", true, 0},
      {"1.2.3", "1.2.*", true, 0},    {"1.1.9", "1.2.*", true, -1},
      {"4.5", "4.*", true, 0},        {"5.0", "4.*", true, 1},
      {"1.3", "1.2.*", true, 1},      {"1.2", "1.x.*", true, 0},  // prefix read before "x": 1
      {"1.0", "1.5.x.*", true, -1},
  };
  for (const Case& c : cases) {
    DottedVersion installed = DottedVersion::Parse(c.installed);
    // The flag picks the method, not the form of the entry: "1.2.4" with wildcard set covers the
    // fallback for entries without ".*".
    int result = c.wildcard ? installed.CompareToWildcardString(c.other)
                            : installed.CompareTo(DottedVersion::Parse(c.other));
    EXPECT_EQ(c.expected, result) << c.installed << " vs " << c.other;
  }
}

TEST(PatchListTest, LineAndFieldRules) {
  const DottedVersion installed = DottedVersion::Parse("1.2.3");
  struct Case {
    const char* body;
    std::vector<std::string> pending;
  } cases[] = {
      {"1.2.4 x", {"1.2.4"}},
      {"1.2.3.0 x", {}},
      {"1.2.* x", {}},
      {"1.2.4", {}},                       // one field
      {"1.2.4 x y", {}},                   // three fields
      {"1.2.4# x", {}},                    // number sign anywhere in the first field
      {"#1.2.4 x", {}},
      {"1.2.4\tx", {}},                    // a tab does not separate fields
      {"   1.2.4    x   ", {"1.2.4"}},
      {"1.2.4 x\r\n1.2.5 y\r\n\r\n1.3.0 z\n\n1.2.2 w\r1.2.6 v", {"1.2.4", "1.2.5", "1.3.0", "1.2.6"}},
      {"1.2.5 a\n1.2.4 b\n1.2.5 c", {"1.2.5", "1.2.4", "1.2.5"}},  // list order, duplicates kept
      {"01.2.4 x\n1.02.4 y", {"1.02.4"}},
      {"<html><title>404</title></html>", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.pending, ParsePendingPatchVersions(c.body, installed)) << c.body;
  // The same entry that matched 1.2.3 above is pending for 1.1.9, which lies below its prefix.
  EXPECT_EQ((std::vector<std::string>{"1.2.*"}),
            ParsePendingPatchVersions("1.2.* x", DottedVersion::Parse("1.1.9")));
}

}  // namespace
