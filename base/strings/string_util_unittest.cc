/*
 * Checks the string helpers and the UTF conversions at their edges: empty pieces, numeric limits,
 * non-ASCII bytes and malformed sequences.
 */
#include "base/strings/string_util.h"

#include <gtest/gtest.h>

#include "base/strings/utf_string_conversions.h"

namespace base {
namespace {

TEST(StringUtilTest, SplitTrimAndNumbers) {
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}),
            SplitString("a..b", ".", false, SplitResult::kKeepEmpty));
  // The run of blanks and the "\r" leave pieces that are empty after trimming, and kDropEmpty
  // removes them.
  EXPECT_EQ((std::vector<std::string>{"1.2.4", "x"}),
            SplitString("  1.2.4   x \r", " ", true, SplitResult::kDropEmpty));
  EXPECT_EQ("a b", TrimString("\t\v a b\f\r\n"));
  unsigned value = 0;
  EXPECT_TRUE(StringToUint32("4294967295", &value));
  EXPECT_EQ(4294967295u, value);
  for (const char* bad : {"", "4294967296", "-1", "+1", " 1", "1a"})
    EXPECT_FALSE(StringToUint32(bad, &value)) << bad;
}

TEST(StringUtilTest, CaseMappingIsAsciiOnly) {
  // The two trailing bytes are the UTF-8 form of a non-ASCII capital letter, which must stay as it
  // is.
  EXPECT_EQ("d:!games!launcher.exe\xC3\x84", ToLowerASCII("D:!Games!LAUNCHER.exe\xC3\x84"));
  EXPECT_TRUE(EqualsCaseInsensitiveASCII("Setting", "SETTING"));
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("Setting", "Settings"));
}

TEST(UtfConversionTest, RoundTripsAndReplacesBrokenInput) {
  const std::string chinese = "\xE8\xBF\x9B\xE7\xA8\x8B\xE5\xB7\xB2\xE5\x90\xAF\xE5\x8A\xA8";  // 进程已启动
  EXPECT_EQ(u"进程已启动", UTF8ToUTF16(chinese));
  EXPECT_EQ(chinese, UTF16ToUTF8(u"进程已启动"));
  EXPECT_EQ(u"\U0001F600", UTF8ToUTF16("\xF0\x9F\x98\x80"));
  // The literal is split because "\xFFb" would be read as one longer hex escape.
  EXPECT_EQ(u"a\uFFFDb", UTF8ToUTF16("a\xFF" "b"));
  // Each of the two bytes is replaced by itself, as decoding resumes one byte after a failure.
  EXPECT_EQ(u"\uFFFD\uFFFD", UTF8ToUTF16("\xC0\x80"));  // overlong NUL
  EXPECT_EQ("\xEF\xBF\xBD", UTF16ToUTF8(std::u16string(1, char16_t(0xD800))));
  EXPECT_TRUE(IsStringUTF8(chinese));
  EXPECT_FALSE(IsStringUTF8("\xB0\xA1"));  // GBK bytes
  EXPECT_FALSE(IsStringUTF8("\xED\xA0\x80"));  // a surrogate
}

}  // namespace
}  // namespace base
