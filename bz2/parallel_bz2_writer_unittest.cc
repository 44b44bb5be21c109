#include "bz2/parallel_bz2_writer.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

// `data` written in pieces of `piece` bytes at `level` on `threads` threads;
// what the file holds afterwards.
std::string WriteStream(const std::string& data, int level, int threads, size_t piece) {
  qv_test::ScopedTempDir temp;
  const auto path = temp.path() / "out.bz2";
  FILE* file = fopen(path.c_str(), "wbe");
  EXPECT_TRUE(file);
  {
    ParallelBz2Writer writer(file, level);
    writer.set_threads(threads);
    for (size_t at = 0; at < data.size(); at += piece)
      EXPECT_TRUE(writer.Write(data.data() + at, std::min(piece, data.size() - at)));
    EXPECT_TRUE(writer.Finish());
  }
  fclose(file);
  return qv_test::ReadTestFile(path);
}

// libbzip2 reading `stream` as one stream: the bytes, or an error text.
std::string Decode(const std::string& stream, size_t expected_size) {
  unsigned size = static_cast<unsigned>(expected_size + 1);
  std::string out(size, '\0');
  int rc = BZ2_bzBuffToBuffDecompress(out.data(), &size, const_cast<char*>(stream.data()),
                                      static_cast<unsigned>(stream.size()), 0, 0);
  if (rc != BZ_OK)
    return "bzip2 error " + std::to_string(rc);
  out.resize(size);
  return out;
}

// Whatever the input, the output is one ordinary stream of the same bytes.
// Runs of four equal bytes grow under bzip2's first run-length coding, which
// the cutting into blocks must allow for.
TEST(ParallelBz2WriterTest, OneStreamOfTheSameBytes) {
  std::string runs_of_four;
  while (runs_of_four.size() < 500000)
    runs_of_four += "aaaab";
  std::string long_runs;
  for (int i = 0; long_runs.size() < 700000; ++i)
    long_runs += std::string(1 + (i * 37) % 600, static_cast<char>('a' + i % 3));
  const struct {
    const char* title;
    std::string data;
    int level;
  } cases[] = {
      {"nothing", "", 9},
      {"a few bytes", "hello", 9},
      {"five blocks of noise", qv_test::NoiseBytes(450000, 4), 1},
      {"runs of four", runs_of_four, 1},
      {"long runs", long_runs, 1},
      {"zeros", std::string(3u << 20, '\0'), 1},
  };
  for (const auto& c : cases) {
    for (int threads : {0, 2}) {
      SCOPED_TRACE(std::string(c.title) + ", threads " + std::to_string(threads));
      const std::string stream = WriteStream(c.data, c.level, threads, 65537);
      EXPECT_EQ(stream.substr(0, 4), std::string("BZh") + static_cast<char>('0' + c.level));
      EXPECT_TRUE(Decode(stream, c.data.size()) == c.data);
    }
  }
}

}  // namespace
