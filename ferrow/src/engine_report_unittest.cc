#include "ferrow/src/engine_report.h"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

TEST(EngineReportTest, ProgressReports) {
  struct Case {
    const char* json;
    bool ok;
    double progress;
    int32_t speed;
    int64_t bytes;
    int64_t size;
    double cost;
  } cases[] = {
      {R"({"progress":0.25,"speed":1048576,"bytes":100,"size":400,"cost":2.5})", true, 0.25,
       1048576, 100, 400, 2.5},
      // Past 2^53 a double cannot hold every integer; the text can.
      {R"({"bytes":9007199254740993,"size":9223372036854775807})", true, 0, 0, 9007199254740993,
       9223372036854775807, 0},
      // Values after nested members, strings holding braces, escaped keys
      // and a byte-order mark: the right text is still found.
      {"\xEF\xBB\xBF { \"x\" : {\"a\":[1,{\"}\":\"]\"}]}, \"s\":\"\\\"}\", \"by\\u0074es\" : "
       "3000000000123 ,\"size\":1}",
       true, 0, 0, 3000000000123, 1, 0},
      // The first of two equal keys, as cJSON reads them.
      {R"({"bytes":5000000000,"bytes":7})", true, 0, 0, 5000000000, 0, 0},
      {R"({"bytes":4e9,"size":-12.7})", true, 0, 0, 4000000000, -12, 0},
      {R"({"bytes":1e300,"size":-1e300,"speed":1e20})", true, 0, 2147483647, INT64_MAX, INT64_MIN,
       0},
      {R"({"bytes":99999999999999999999999})", true, 0, 0, INT64_MAX, 0, 0},
      {R"({"progress":"0.5","speed":null,"bytes":"12","size":true})", true, 0, 0, 0, 0, 0},
      {"[1,2]", true, 0, 0, 0, 0, 0},
      {"{}", true, 0, 0, 0, 0, 0},
      {"{\"bytes\":", false},
      {"", false},
      {"progress", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ProgressReport report;
    ASSERT_EQ(c.ok, ParseProgressReport(c.json, &report));
    if (!c.ok)
      continue;
    EXPECT_EQ(c.progress, report.progress);
    EXPECT_EQ(c.speed, report.speed);
    EXPECT_EQ(c.bytes, report.bytes);
    EXPECT_EQ(c.size, report.size);
    EXPECT_EQ(c.cost, report.cost);
  }
}

TEST(EngineReportTest, FinishReports) {
  FinishReport report;
  ASSERT_TRUE(ParseFinishReport(
      R"({"filepath":"a/b.dat","error":"md5 mismatch","finished":true,"via":"disk","size":10,"bytes":4})",
      &report));
  EXPECT_EQ("a/b.dat", report.filepath);
  EXPECT_EQ("md5 mismatch", report.error);
  EXPECT_TRUE(report.finished);
  EXPECT_EQ("disk", report.via);
  EXPECT_TRUE(report.has_size && report.has_bytes);
  EXPECT_EQ(10, report.size);
  EXPECT_EQ(4, report.bytes);

  // Only a JSON true finishes; missing texts are empty; "size" and "bytes"
  // are present only as numbers.
  ASSERT_TRUE(
      ParseFinishReport(R"({"finished":"true","filepath":7,"size":"10","bytes":0})", &report));
  EXPECT_FALSE(report.finished);
  EXPECT_EQ("", report.filepath);
  EXPECT_EQ("", report.error);
  EXPECT_FALSE(report.has_size);
  EXPECT_TRUE(report.has_bytes);
  EXPECT_FALSE(ParseFinishReport("{\"filepath\":\"x", &report));
}

}  // namespace
}  // namespace ferrow
