/*
 * Runs GunzipBody over a table of whole, damaged and oversized bodies and compares the result code
 * and the text.
 */
#include "net/gzip_body.h"

#include <gtest/gtest.h>

#include "tests/support/test_util.h"

namespace net {
namespace {

using qv_test::Gzip;

TEST(GzipBodyTest, WholeStreamsOnly) {
  // Just over 200000 bytes need seven steps of 32768, as six hold 196608.
  std::string big;
  for (int i = 0; big.size() < 200000; ++i)
    big += "<File name=\"data/" + std::to_string(i) + ".pak\" size=\"1\"/>\n";
  // Fills the step buffer to its last byte, so the stream's end may arrive in a further call that
  // produces nothing.
  const std::string exact(32768, 'x');
  const std::string bomb = Gzip(std::string(size_t{16} << 20, '\0'));
  constexpr size_t kNoCap = size_t{64} << 20;
  // "no trailer" drops 4 of gzip's 8 trailer bytes: the text is complete, but its length field is
  // gone, so it must still fail.
  struct Case {
    std::string name;
    std::string body;
    GunzipResult result;
    std::string text;
    // At 64 MiB the default is above every text here, so the cap matters just in rows that name
    // their own.
    size_t max_output = kNoCap;
  } cases[] = {
      {"small", Gzip("1.2.4 x\n"), GunzipResult::kOk, "1.2.4 x\n"},
      {"many steps", Gzip(big), GunzipResult::kOk, big},
      {"exactly one step", Gzip(exact), GunzipResult::kOk, exact},
      {"empty stream", Gzip(""), GunzipResult::kOk, ""},
      {"empty body", "", GunzipResult::kInflateFailed, ""},
      {"plain text", "1.2.4 x\n", GunzipResult::kInflateFailed, ""},
      {"cut short", Gzip(big).substr(0, 5000), GunzipResult::kInflateFailed, ""},
      {"no trailer", Gzip("abc").substr(0, Gzip("abc").size() - 4), GunzipResult::kInflateFailed,
       ""},
      // The cap holds for the decoded text, whatever the compressed size.
      {"exactly the cap", Gzip(big), GunzipResult::kOk, big, big.size()},
      {"one byte over the cap", Gzip(big), GunzipResult::kTooLarge, "", big.size() - 1},
      {"a small body claiming 16 MiB", bomb, GunzipResult::kTooLarge, "", size_t{1} << 20},
  };
  for (const Case& c : cases) {
    // The marker text shows whether a failed call touched the output.
    std::string out = "unchanged", error;
    EXPECT_EQ(c.result, GunzipBody(c.body, c.max_output, &out, &error)) << c.name;
    if (c.result == GunzipResult::kOk)
      EXPECT_EQ(c.text, out) << c.name;
    else
      EXPECT_EQ("unchanged", out) << c.name;
  }
}

}  // namespace
}  // namespace net
