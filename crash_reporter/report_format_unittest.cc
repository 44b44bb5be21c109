/*
 * Checks that names stay inside their quotes, that boundaries are valid and do not repeat, and
 * that the header line parser takes back what the writer made and refuses near misses.
 */
#include "crash_reporter/report_format.h"

#include <set>

#include "gtest/gtest.h"

namespace brakwell {
namespace {

TEST(ReportFormatTest, HeaderValuesCannotBreakOutOfTheirQuotes) {
  // Replacement goes byte by byte, so CR LF becomes two underscores. The explicit length 5 keeps
  // the embedded NUL and the "x" after it, where a plain literal would end at "nul".
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"qv_ferrow.log", "qv_ferrow.log"},
      {"", "_"},
      {"a\"; name=\"appkey", "a_; name=_appkey"},
      {"line\r\nContent-Type: text/html", "line__Content-Type: text/html"},
      {"back\\slash", "back_slash"},
      {std::string("nul\0x", 5), "nul_x"},
      {"日志.txt", "日志.txt"},  // UTF-8 names pass unchanged
      {std::string(300, 'a'), std::string(200, 'a')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SanitizeHeaderValue(c.in), c.out) << c.in;
}

TEST(ReportFormatTest, BoundariesAreFreshAndValid) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string boundary = MakeBoundary();
    EXPECT_TRUE(IsValidBoundary(boundary)) << boundary;
    EXPECT_TRUE(seen.insert(boundary).second) << boundary;
  }
}

TEST(ReportFormatTest, EntryHeaderLineRoundTripsAndRefusesForeignLines) {
  std::string boundary = MakeBoundary();
  std::string line = EntryHeaderLine(boundary);
  ASSERT_EQ(line.back(), '\n');
  std::string parsed;
  // The parser expects the line without its end; a "\n" left on would fail the boundary's
  // character check.
  ASSERT_TRUE(ParseEntryHeaderLine(std::string_view(line).substr(0, line.size() - 1), &parsed));
  EXPECT_EQ(parsed, boundary);

  // The rows fail on the magic, the length or a character: "short" has 5 characters where 16 are
  // needed, and the last row carries a stray "\r".
  const char* refused[] = {
      "",
      "QVCR1 ",
      "QVCR2 ----BrakwellReportabcdefghij",
      "QVCR1 short",
      "QVCR1 ----BrakwellReport abcdefghij",           // blank inside
      "QVCR1 ----BrakwellReport\"; x=abcdefghijklmn",  // quote
      "QVCR1 ----BrakwellReportabcdefghij\r",
  };
  for (const char* text : refused)
    EXPECT_FALSE(ParseEntryHeaderLine(text, &parsed)) << text;
  // One character over the limit of 70, all of them allowed, so only the length can refuse it.
  EXPECT_FALSE(ParseEntryHeaderLine("QVCR1 " + std::string(71, 'a'), &parsed));
}

}  // namespace
}  // namespace brakwell
