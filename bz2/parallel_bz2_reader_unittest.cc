#include "bz2/parallel_bz2_reader.h"

#include <bzlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "bz2/bz2_block_finder.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

// The stream sits behind a header, as in an update file.
constexpr size_t kPrefix = 12;
constexpr size_t kReadSize = 70001;

std::vector<Bz2BlockFinder::Candidate> Find(const std::string& stream) {
  Bz2BlockFinder finder;
  std::vector<Bz2BlockFinder::Candidate> found;
  // Odd pieces, so that magics straddle them.
  for (size_t at = 0; at < stream.size(); at += 4099) {
    const size_t n = std::min<size_t>(4099, stream.size() - at);
    finder.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + at, n, &found);
  }
  return found;
}

struct Result {
  std::string data;
  int rc = BZ_OK;
};

class ParallelBz2ReaderTest : public ::testing::Test {
 protected:
  Result ReadAll(const std::string& stream, int threads) {
    const auto path = temp_.path() / "stream";
    qv_test::WriteTestFile(path, std::string(kPrefix, 'h') + stream);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    Result result;
    {
      ParallelBz2Reader reader(fd, kPrefix);
      reader.set_threads(threads);
      std::string piece(kReadSize, '\0');
      for (;;) {
        int n = reader.Read(reinterpret_cast<uint8_t*>(piece.data()),
                            static_cast<int>(piece.size()), &result.rc);
        result.data.append(piece, 0, n);
        if (result.rc != BZ_OK)
          break;
      }
      // Nothing more after the end or an error.
      int again = BZ_OK;
      EXPECT_EQ(reader.Read(reinterpret_cast<uint8_t*>(piece.data()), 1, &again), 0);
      EXPECT_NE(again, BZ_OK);
    }
    close(fd);
    return result;
  }

  qv_test::ScopedTempDir temp_;
};

TEST(Bz2BlockFinderTest, FindsMagicsAtEveryBitOffset) {
  for (int shift = 0; shift < 8; ++shift) {
    // Zero bits, the block magic at bit 40 + shift, zero bits, the end magic.
    std::string bytes(40, '\0');
    const uint64_t at = 40 + shift, end_at = 200 + shift;
    for (auto [pos, magic] :
         {std::pair{at, Bz2BlockFinder::kBlockMagic}, {end_at, Bz2BlockFinder::kEndMagic}}) {
      for (int i = 0; i < 48; ++i) {
        if (magic >> (47 - i) & 1)
          bytes[(pos + i) / 8] |= static_cast<char>(0x80 >> ((pos + i) % 8));
      }
    }
    const auto found = Find(bytes);
    ASSERT_EQ(found.size(), 2u) << shift;
    EXPECT_EQ(found[0].bit, at);
    EXPECT_FALSE(found[0].end);
    EXPECT_EQ(found[1].bit, end_at);
    EXPECT_TRUE(found[1].end);
  }
}

// Every stream is read on the calling thread and on two threads; damage
// must never let a byte of the damaged block through.
TEST_F(ParallelBz2ReaderTest, Streams) {
  const std::string data = qv_test::NoiseBytes(450000, 7);  // five blocks at level 1
  const std::string stream = qv_test::Bz2Compress(data, 1);
  const auto blocks = Find(stream);
  ASSERT_EQ(blocks.size(), 6u);  // five blocks and the end
  const std::string tricky = qv_test::NoiseBytes(450000, 9, qv_test::Bz2FalseMagicAlphabet());
  const std::string tricky_stream = qv_test::Bz2Compress(tricky, 1);
  ASSERT_GT(Find(tricky_stream).size(), 6u) << "the fixture lost its false magics";

  // Flips one bit in the middle of block `i`.
  const auto flip_in_block = [&blocks](std::string s, size_t i) {
    const uint64_t bit = (blocks[i].bit + blocks[i + 1].bit) / 2;
    s[bit / 8] ^= static_cast<char>(0x80 >> (bit % 8));
    return s;
  };
  // A level-1 block holds 99981 bytes of this data.
  constexpr size_t kBlock = 99981;
  struct Case {
    const char* title;
    std::string stream;
    const std::string& data;
    size_t good;  // bytes of intact blocks before the damage
    int rc;
  } cases[] = {
      {"intact", stream, data, data.size(), BZ_STREAM_END},
      {"bytes after the end are never read", stream + qv_test::Bz2Compress("more", 9) + "junk",
       data, data.size(), BZ_STREAM_END},
      {"false magics inside the blocks", tricky_stream, tricky, tricky.size(), BZ_STREAM_END},
      {"an empty stream", qv_test::Bz2Compress("", 9), data, 0, BZ_STREAM_END},
      {"a flipped bit in the third block", flip_in_block(stream, 2), data, 2 * kBlock,
       BZ_DATA_ERROR},
      {"a flipped bit in the first block", flip_in_block(stream, 0), data, 0, BZ_DATA_ERROR},
      {"cut inside the fourth block", stream.substr(0, (blocks[3].bit + blocks[4].bit) / 16), data,
       3 * kBlock, BZ_UNEXPECTED_EOF},
      {"cut inside the end marker", stream.substr(0, stream.size() - 3), data, data.size(),
       BZ_UNEXPECTED_EOF},
      {"a wrong stream CRC", stream.substr(0, stream.size() - 2) + "\xff\xff", data, data.size(),
       BZ_DATA_ERROR},
      {"not bzip2", "BZx9 and so on", data, 0, BZ_DATA_ERROR_MAGIC},
      {"nothing", "", data, 0, BZ_UNEXPECTED_EOF},
      {"a header and no block", "BZh9", data, 0, BZ_UNEXPECTED_EOF},
      {"junk after the header", "BZh9" + std::string(200, 'x'), data, 0, BZ_DATA_ERROR},
  };
  for (const Case& c : cases) {
    for (int threads : {0, 2}) {
      SCOPED_TRACE(std::string(c.title) + ", threads " + std::to_string(threads));
      Result r = ReadAll(c.stream, threads);
      EXPECT_EQ(r.rc, c.rc);
      // Like BZ2_bzRead, the read that fails returns nothing, so up to one
      // read's worth of good bytes may be missing after damage.
      ASSERT_LE(r.data.size(), c.good);
      if (c.rc == BZ_STREAM_END)
        EXPECT_EQ(r.data.size(), c.good);
      else
        EXPECT_LT(c.good - r.data.size(), kReadSize);
      EXPECT_TRUE(std::string_view(r.data) == std::string_view(c.data).substr(0, r.data.size()));
    }
  }
}

// A bzip2 stream of `zeros` zero bytes behind a little noise, compressed
// piece by piece so the test never holds the zeros whole. bzip2's first
// run-length stage shrinks them so far that a 900 kB block stands for 46 MB.
std::string ZeroHeavyStream(const std::string& noise, size_t zeros) {
  bz_stream strm = {};
  EXPECT_EQ(BZ2_bzCompressInit(&strm, 9, 0, 0), BZ_OK);
  const std::string piece(1 << 20, '\0');
  std::string out(1 << 16, '\0');
  size_t produced = 0;
  const auto run = [&](const std::string& in, size_t size, int action) {
    strm.next_in = const_cast<char*>(in.data());
    strm.avail_in = static_cast<unsigned>(size);
    for (;;) {
      if (out.size() - produced < 4096)
        out.resize(out.size() * 2);
      strm.next_out = out.data() + produced;
      strm.avail_out = static_cast<unsigned>(out.size() - produced);
      const int rc = BZ2_bzCompress(&strm, action);
      produced = out.size() - strm.avail_out;
      if (rc == BZ_STREAM_END || (action == BZ_RUN && strm.avail_in == 0))
        return;
      ASSERT_TRUE(rc == BZ_RUN_OK || rc == BZ_FINISH_OK) << rc;
    }
  };
  run(noise, noise.size(), BZ_RUN);
  for (size_t left = zeros; left > 0;) {
    const size_t n = std::min(left, piece.size());
    run(piece, n, BZ_RUN);
    left -= n;
  }
  run(piece, 0, BZ_FINISH);
  BZ2_bzCompressEnd(&strm);
  out.resize(produced);
  return out;
}

// Blocks that expand hundredfold (bzip2's run-length stage turns a 900 kB
// block of zeros into 46 MB) must not make the reader hold them expanded: what
// it keeps decoded ahead stays a few block sizes, at every thread count.
TEST_F(ParallelBz2ReaderTest, ZeroHeavyBlocksAreHeldInBoundedMemory) {
  constexpr size_t kZeros = 128u << 20;
  const std::string noise = qv_test::NoiseBytes(200000, 5);
  const std::string stream = ZeroHeavyStream(noise, kZeros);
  const std::vector<uint8_t> zeros(1 << 20, 0);
  const auto path = temp_.path() / "zeros";
  qv_test::WriteTestFile(path, std::string(kPrefix, 'h') + stream);
  for (int threads : {0, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ParallelBz2Reader reader(fd, kPrefix);
    reader.set_threads(threads);
    std::vector<uint8_t> piece(zeros.size());
    int rc = BZ_OK;
    ASSERT_EQ(reader.Read(piece.data(), static_cast<int>(noise.size()), &rc),
              static_cast<int>(noise.size()));
    EXPECT_EQ(0, memcmp(piece.data(), noise.data(), noise.size()));
    size_t total = 0, wrong = 0;
    while (rc == BZ_OK) {
      const int n = reader.Read(piece.data(), static_cast<int>(piece.size()), &rc);
      wrong += memcmp(piece.data(), zeros.data(), static_cast<size_t>(n)) != 0;
      total += static_cast<size_t>(n);
    }
    close(fd);
    EXPECT_EQ(rc, BZ_STREAM_END);
    EXPECT_EQ(total, kZeros);
    EXPECT_EQ(wrong, 0u) << "pieces that are not all zeros";
    // The blocks decoded ahead (at most 9 at 8 threads) and the one being
    // handed out, each at most 900 kB before the run-length stage.
    EXPECT_LE(reader.peak_held_bytes(), 10u * 900000);
  }
}

}  // namespace
