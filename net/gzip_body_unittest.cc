#include "net/gzip_body.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace net {
namespace {

std::string Gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(GzipBodyTest, WholeStreamsOnly) {
  std::string big;
  for (int i = 0; big.size() < 200000; ++i)
    big += "<File name=\"data/" + std::to_string(i) + ".pak\" size=\"1\"/>\n";
  const std::string exact(32768, 'x');
  struct Case {
    std::string name;
    std::string body;
    GunzipResult result;
    std::string text;
  } cases[] = {
      {"small", Gzip("1.2.4 x\n"), GunzipResult::kOk, "1.2.4 x\n"},
      {"many steps", Gzip(big), GunzipResult::kOk, big},
      {"exactly one step", Gzip(exact), GunzipResult::kOk, exact},
      {"empty stream", Gzip(""), GunzipResult::kOk, ""},
      {"empty body", "", GunzipResult::kInflateFailed, ""},
      {"plain text", "1.2.4 x\n", GunzipResult::kInflateFailed, ""},
      {"cut short", Gzip(big).substr(0, 5000), GunzipResult::kInflateFailed, ""},
      {"no trailer", Gzip("abc").substr(0, Gzip("abc").size() - 4), GunzipResult::kInflateFailed, ""},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged", error;
    EXPECT_EQ(c.result, GunzipBody(c.body, &out, &error)) << c.name;
    if (c.result == GunzipResult::kOk)
      EXPECT_EQ(c.text, out) << c.name;
    else
      EXPECT_EQ("unchanged", out) << c.name;
  }
}

}  // namespace
}  // namespace net
