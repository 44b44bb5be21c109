/*
 * Runs GbkToUtf8 over valid, empty and broken input, checking both the result and the output
 * string.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextEncodingTest, GbkToUtf8) {
  struct Case {
    const char* name;
    std::string gbk;
    bool ok;
    std::string utf8;
  } cases[] = {
      {"ASCII", "update.ini", true, "update.ini"},
      {"Chinese", "\xD3\xCE\xCF\xB7/\xB8\xFC\xD0\xC2.dat", true, "游戏/更新.dat"},
      {"empty", "", true, ""},
      {"cut in the middle of a character", "\xD3\xCE\xCF", false, ""},
      {"not GBK", "\xFF\xFF", false, ""},
  };
  for (const Case& c : cases) {
    // A failed conversion must leave this text in place, while empty input succeeds and replaces
    // it with an empty string.
    std::string out = "untouched";
    EXPECT_EQ(GbkToUtf8(c.gbk, &out), c.ok) << c.name;
    EXPECT_EQ(out, c.ok ? c.utf8 : "untouched") << c.name;
  }
}

}  // namespace
}  // namespace platform
