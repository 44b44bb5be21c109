/*
 * Checks the block decoder against libbzip2 by running the same bits through both in
 * DecodeBothWays. The blocks come from two sources. Real streams are compressed, cut into bit
 * ranges by BlocksOf and decoded intact, with a flipped bit or with a moved end. Crafted blocks
 * start as a BlockSpec, which WriteBlock turns into bits with its own transform and symbol coding,
 * so one field can be broken while the others stay valid. Blocks that must decode are also
 * compared with the data they were made from, which catches a mistake both decoders share.
 */
#include "bz2/bz2_block_decoder.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "bz2/bz2_block_finder.h"
#include "bz2/bz2_libbz2_block_decoder.h"
#include "bz2/bz2_run_expander.h"
#include "bz2/crc32_bz2.h"
#include "tests/support/test_util.h"

namespace {

// The own decoder's return code and expanded bytes; DecodeBothWays has by then compared the bytes
// with the reference's.
struct Decoded {
  int rc = BZ_OK;
  std::string data;
};

// Decodes bits [begin, end) of `bytes` with the own decoder and with libbzip2
// and expects both to agree on success and on the bytes.
Decoded DecodeBothWays(const std::string& bytes, uint64_t begin, uint64_t end, char level) {
  // The slice starts at the byte holding the first bit, so only begin % 8 is left as the offset.
  // It runs one byte past the block where the stream has one, so the decoders must stop by the bit
  // count and not by the buffer's end.
  const uint64_t first = begin / 8, last = std::min<uint64_t>((end + 7) / 8 + 1, bytes.size());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + first;
  Bz2Block own, reference;
  const int rc =
      DecodeBz2Block(p, last - first, static_cast<int>(begin % 8), end - begin, level, &own);
  const int reference_rc = DecodeBz2BlockWithLibbz2(p, last - first, static_cast<int>(begin % 8),
                                                    end - begin, level, &reference);
  // Only success is compared: the two may refuse the same block with different codes.
  EXPECT_EQ(rc == BZ_OK, reference_rc == BZ_OK) << "own " << rc << ", libbzip2 " << reference_rc;
  // Failures leave no text; the texts may split runs differently, the bytes
  // they expand to are the same.
  std::vector<uint8_t> own_bytes, reference_bytes;
  EXPECT_TRUE(ExpandBz2Runs(own.text.data(), own.text.size(), &own_bytes));
  EXPECT_TRUE(ExpandBz2Runs(reference.text.data(), reference.text.size(), &reference_bytes));
  EXPECT_TRUE(own_bytes == reference_bytes) << own_bytes.size() << " vs " << reference_bytes.size();
  if (rc == BZ_OK) {
    EXPECT_EQ(own.crc, reference.crc);
    // A block's text is never longer than the block.
    EXPECT_LE(own.text.size(), static_cast<size_t>(level - '0') * 100000);
    EXPECT_LE(reference.text.size(), static_cast<size_t>(level - '0') * 100000);
  }
  return {rc, std::string(own_bytes.begin(), own_bytes.end())};
}

// The [begin, end) bits of every block of a stream.
std::vector<std::pair<uint64_t, uint64_t>> BlocksOf(const std::string& stream) {
  Bz2BlockFinder finder;
  std::vector<Bz2BlockFinder::Candidate> found;
  finder.Feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &found);
  std::vector<std::pair<uint64_t, uint64_t>> blocks;
  // A block ends where the next candidate of either kind starts, so the last candidate only closes
  // the one before it. Candidates aren't filtered: a magic that occurs by chance inside a block
  // would split it here.
  for (size_t i = 0; i + 1 < found.size(); ++i) {
    if (!found[i].end)
      blocks.emplace_back(found[i].bit, found[i + 1].bit);
  }
  return blocks;
}

// Appends bits most significant first.
class BitSink {
 public:
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      // A new byte starts as zero, so the unused low bits of the last one stay zero. Put(5, 3) on
      // an empty sink gives the byte 0xA0 and a bit count of 3.
      if (bits_ % 8 == 0)
        bytes_.push_back('\0');
      if (value >> i & 1)
        bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (bits_ % 8)));
      ++bits_;
    }
  }
  const std::string& bytes() const { return bytes_; }
  uint64_t bits() const { return bits_; }

 private:
  std::string bytes_;
  uint64_t bits_ = 0;
};

// The bytes a run-coded block stands for (four equal bytes and a count).
std::string ExpandRuns(const std::string& s) {
  std::string out;
  // i stays on the run's first byte while j moves ahead, past the count too if there is one.
  // "abcdddd" and a byte 7 give "abc" and eleven d's. Four equal bytes at the very end have no
  // count and stand for just themselves.
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && j - i < 4 && s[j] == s[i])
      ++j;
    out.append(j - i, s[i]);
    if (j - i == 4 && j < s.size())
      out.append(static_cast<uint8_t>(s[j++]), s[i]);
    i = j;
  }
  return out;
}

// The Burrows-Wheeler transform of `s` (rotations sorted by doubling): the
// last column and where the unrotated text went.
std::pair<std::string, uint32_t> Transform(const std::string& s) {
  const size_t n = s.size();
  std::vector<size_t> order(n), rank(n), next(n);
  std::iota(order.begin(), order.end(), 0);
  for (size_t i = 0; i < n; ++i)
    rank[i] = static_cast<uint8_t>(s[i]);
  // Each round sorts by the first 2k bytes of the rotations, using the ranks for the first k bytes
  // as keys. It stops once all ranks differ. Rotations of a periodic text, such as 100000 equal
  // bytes, never do, so k >= n ends those.
  for (size_t k = 1;; k *= 2) {
    const auto key = [&](size_t i) { return std::pair(rank[i], rank[(i + k) % n]); };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    // Equal keys share a rank and a larger key adds one. key still reads the old ranks here, so
    // the new ones must go to a separate vector until the loop is done.
    for (size_t i = 0; i < n; ++i)
      next[order[i]] = i == 0 ? 0 : next[order[i - 1]] + (key(order[i - 1]) < key(order[i]));
    rank = next;
    if (n == 0 || rank[order[n - 1]] == n - 1 || k >= n)
      break;
  }
  std::string last(n, '\0');
  uint32_t orig = 0;
  // The last column holds the byte before each rotation's start. For "aba" the sorted rotations
  // are "aab", "aba" and "baa", which gives "baa" with the unrotated text in row 1.
  for (size_t i = 0; i < n; ++i) {
    last[i] = s[(order[i] + n - 1) % n];
    if (order[i] == 0)
      orig = static_cast<uint32_t>(i);
  }
  return {last, orig};
}

// A block written field by field from its run-coded text, with knobs to
// break each field.
struct BlockSpec {
  std::string text;  // the run-coded bytes (before the transform)
  // WriteBlock doesn't use this; the test hands it to the decoders, where it sets the block size
  // limit.
  char level = '9';
  int64_t orig_ptr = -1;  // -1: where the transform put it
  int groups = 2;
  int selectors = -1;  // -1: as many as the symbols need
  // The move-to-front position written for every selector, not a table number.
  int selector_value = 0;
  int first_length = -1;  // -1: the length every symbol gets
  // Changes the symbols (RUNA 0, RUNB 1, MTF position + 1, EOB last).
  std::function<void(std::vector<int>*, int eob)> edit;
  // Zero bits after the end-of-block symbol that still count as part of the block.
  int trailing_bits = 0;
};

// The bits of the block `spec` describes.
BitSink WriteBlock(const BlockSpec& spec) {
  const auto [last, orig] = Transform(spec.text);
  bool used[256] = {};
  for (char c : spec.text)
    used[static_cast<uint8_t>(c)] = true;
  // Ascending byte order, because that is how the decoder rebuilds its list from the byte maps.
  std::vector<uint8_t> mtf;
  for (int b = 0; b < 256; ++b) {
    if (used[b])
      mtf.push_back(static_cast<uint8_t>(b));
  }
  // Position 0 is carried by the run digits, so n byte values use symbols 2 to n for the other
  // positions and n + 1 for the end of block.
  const int eob = static_cast<int>(mtf.size()) + 1;
  std::vector<int> symbols;
  uint64_t zeros = 0;
  // A run of 5 becomes RUNA, RUNB: 1 * 1 + 2 * 2.
  const auto flush_zeros = [&] {
    // Bijective base 2, least significant digit first.
    for (uint64_t r = zeros; r > 0; r = (r - 1) / 2)
      symbols.push_back(static_cast<int>((r - 1) & 1));
    zeros = 0;
  };
  for (char c : last) {
    const auto at = std::find(mtf.begin(), mtf.end(), static_cast<uint8_t>(c));
    const int index = static_cast<int>(at - mtf.begin());
    if (index == 0) {
      ++zeros;
      continue;
    }
    flush_zeros();
    symbols.push_back(index + 1);
    // Moves the byte found to the front and shifts those before it up by one, the same step the
    // decoder makes after reading the symbol.
    std::rotate(mtf.begin(), at, at + 1);
  }
  // The text may end inside a run, which has to come out before the end-of-block symbol.
  flush_zeros();
  symbols.push_back(eob);
  // Edits come before the selector count and the code writing, so both follow the edited symbols.
  // The CRC, origin pointer and byte maps still describe spec.text.
  if (spec.edit)
    spec.edit(&symbols, eob);

  BitSink out;
  out.Put(Bz2BlockFinder::kBlockMagic, 48);
  const std::string expanded = ExpandRuns(spec.text);
  out.Put(Bz2Crc(reinterpret_cast<const uint8_t*>(expanded.data()), expanded.size()), 32);
  out.Put(0, 1);  // not randomised
  out.Put(spec.orig_ptr >= 0 ? static_cast<uint64_t>(spec.orig_ptr) : orig, 24);
  // Byte 'a' (97) is in range 6 at position 1, so it sets 0x0200 here and 0x4000 in that range's
  // map.
  uint32_t ranges = 0;
  for (int b = 0; b < 256; ++b)
    ranges |= used[b] ? 0x8000u >> (b / 16) : 0;
  out.Put(ranges, 16);
  for (int r = 0; r < 16; ++r) {
    if (!(ranges & (0x8000u >> r)))
      continue;
    uint32_t map = 0;
    for (int i = 0; i < 16; ++i)
      map |= used[r * 16 + i] ? 0x8000u >> i : 0;
    out.Put(map, 16);
  }
  out.Put(static_cast<uint64_t>(spec.groups), 3);
  const int selectors =
      spec.selectors >= 0 ? spec.selectors : static_cast<int>((symbols.size() + 49) / 50);
  out.Put(static_cast<uint64_t>(selectors), 15);
  for (int i = 0; i < selectors; ++i) {
    // With two groups, position 1 picks table 1, then table 0, and so on, as each pick moves to
    // the front. All tables end up with the same lengths, so the choice doesn't change how symbols
    // are coded.
    for (int j = 0; j < spec.selector_value; ++j)
      out.Put(1, 1);
    out.Put(0, 1);
  }
  // Every symbol gets the same length: the shortest that gives each a code.
  const int alphabet = eob + 1;
  // With equal lengths, the canonical code of a symbol is the symbol's own number, which is why
  // the symbols are written below as plain numbers of this width. Five symbols take 3 bits, and 5
  // to 7 are then no codes.
  int length = 1;
  while ((1 << length) < alphabet)
    ++length;
  for (int t = 0; t < spec.groups; ++t) {
    const int first = t == 0 && spec.first_length >= 0 ? spec.first_length : length;
    out.Put(static_cast<uint64_t>(first), 5);
    // current carries over from symbol to symbol, so only the first one needs steps: bits 10 add
    // one to the length, 11 take one off and 0 accepts it. A first length of 20 is walked down
    // this way, while 0 or 21 is out of range before any step.
    for (int s = 0, current = first; s < alphabet; ++s) {
      for (; current < length; ++current)
        out.Put(2, 2);
      for (; current > length; --current)
        out.Put(3, 2);
      out.Put(0, 1);
    }
  }
  for (int sym : symbols)
    out.Put(static_cast<uint64_t>(sym), length);
  out.Put(0, spec.trailing_bits);
  return out;
}

// A run of `n` copies of the symbols' first byte, in RUNA/RUNB digits.
std::vector<int> RunDigits(uint64_t n) {
  std::vector<int> digits;
  for (uint64_t r = n; r > 0; r = (r - 1) / 2)
    digits.push_back(static_cast<int>((r - 1) & 1));
  return digits;
}

TEST(Bz2BlockDecoderTest, AgreesWithLibbz2OnRealStreams) {
  // Neighbouring runs use different letters, so they don't merge. Four bytes and a count cover at
  // most 259, so the longer runs need several counts.
  std::string runs;  // runs of every length around the run coder's limits
  for (int n = 1; n <= 600; ++n)
    runs.append(static_cast<size_t>(n), static_cast<char>('a' + n % 26));
  // 7 and 256 share no factor, so each 256 steps visit every byte value once.
  std::string all_bytes;
  for (int i = 0; i < 4000; ++i)
    all_bytes.push_back(static_cast<char>(i * 7 % 256));
  std::string run_at_end = qv_test::NoiseBytes(99000, 3);
  run_at_end.append(981, 'q');
  const struct {
    const char* title;
    std::string data;
    int level;
  } cases[] = {
      {"noise, level 1", qv_test::NoiseBytes(250000, 1), 1},
      {"noise, level 9", qv_test::NoiseBytes(1000000, 2), 9},
      {"text-like", qv_test::NoiseBytes(400000, 4, "the quick brown fox\n"), 1},
      {"runs of every length", runs, 9},
      {"runs of every length, level 1", runs + runs, 1},
      {"one byte value only", std::string(1000000, 'z'), 1},
      {"all 256 byte values", all_bytes, 9},
      {"one byte", "x", 9},
      {"four equal bytes", "yyyy", 9},
      {"five equal bytes", "yyyyy", 9},
      {"a run across the block end", run_at_end + run_at_end, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string stream = qv_test::Bz2Compress(c.data, c.level);
    const auto blocks = BlocksOf(stream);
    // Without this, a stream in which no block was found would skip the loop below.
    ASSERT_FALSE(blocks.empty());
    std::string all;
    for (auto [begin, end] : blocks) {
      const Decoded decoded = DecodeBothWays(stream, begin, end, static_cast<char>('0' + c.level));
      EXPECT_EQ(decoded.rc, BZ_OK);
      all += decoded.data;
    }
    // Blocks joined in order must give back the input, so agreement between the decoders isn't
    // enough.
    EXPECT_TRUE(all == c.data);
  }
}

TEST(Bz2BlockDecoderTest, DamagedBlocksFailAsInLibbz2) {
  const std::string data = qv_test::NoiseBytes(150000, 11, "abcdefgh ") + std::string(5000, 'r');
  const std::string stream = qv_test::Bz2Compress(data, 1);
  const auto blocks = BlocksOf(stream);
  ASSERT_EQ(blocks.size(), 2u);
  const auto [begin, end] = blocks[0];
  // Works on a copy, so each case carries exactly one wrong bit.
  const auto flipped = [&](uint64_t bit) {
    std::string s = stream;
    s[bit / 8] ^= static_cast<char>(0x80 >> (bit % 8));
    return s;
  };
  // Counted from the block's start, the magic takes bits 0 to 47, the CRC 48 to 79, the randomised
  // bit 80, the origin pointer 81 to 104 and the map of used ranges 105 to 120. The later cases
  // leave the bits alone and only move the stated end.
  const struct {
    const char* title;
    std::string stream;
    uint64_t end;
  } cases[] = {
      {"magic", flipped(begin + 3), end},
      {"CRC", flipped(begin + 60), end},
      {"randomised bit", flipped(begin + 80), end},
      {"origin pointer", flipped(begin + 90), end},
      {"byte map", flipped(begin + 110), end},
      {"group count", flipped(begin + 145), end},
      {"tables", flipped(begin + 400), end},
      {"early symbols", flipped(begin + 1500), end},
      {"middle", flipped((begin + end) / 2), end},
      {"last bit", flipped(end - 1), end},
      {"one bit short", stream, end - 1},
      {"a byte short", stream, end - 8},
      {"half", stream, (begin + end) / 2},
      {"one bit more", stream, end + 1},
      {"the next block's bits too", stream, blocks[1].second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_NE(DecodeBothWays(c.stream, begin, c.end, '1').rc, BZ_OK);
  }
  // A shorter block than the stream says is out of bits.
  Bz2Block block;
  // The buffer still holds the rest of the stream and only the bit count is halved. The symbol
  // loop gives up at the first group that starts past that end, and the position check turns this
  // into BZ_UNEXPECTED_EOF.
  EXPECT_EQ(DecodeBz2Block(reinterpret_cast<const uint8_t*>(stream.data()) + begin / 8,
                           stream.size() - begin / 8, static_cast<int>(begin % 8),
                           (end - begin) / 2, '1', &block),
            BZ_UNEXPECTED_EOF);
  EXPECT_TRUE(block.text.empty());
}

// Blocks written field by field, each breaking one rule of the format.
TEST(Bz2BlockDecoderTest, CraftedBlocksAsInLibbz2) {
  // The fifth z is read as a count: 'z' is 122, so the run expands to 126 z's, and the byte 3
  // after it is plain text.
  const std::string text =
      "the block of a crafted stream, with a run: zzzzz" + std::string(1, '\3');
  // Drops the text's own symbols for a single run of n. The largest n used, 2^21 - 1, is 21 RUNA
  // digits, which the decoder's digit limit still lets through; the run is then refused for being
  // longer than the block.
  const auto replace_runs = [](uint64_t n) {
    return [n](std::vector<int>* symbols, int eob) {
      *symbols = RunDigits(n);
      symbols->push_back(eob);
    };
  };
  // Without runs, the text expands to itself and fills a level 1 block exactly; one more byte is
  // too many.
  std::string level1_max(100000, '\0');
  for (size_t i = 0; i < level1_max.size(); ++i)
    level1_max[i] = static_cast<char>(i % 251);  // no four equal bytes in a row
  // ok is the result both decoders must give. The origin pointer 900011 is the first value above
  // the early limit of block size plus 10 at level 9.
  struct Case {
    const char* title;
    BlockSpec spec;
    bool ok;
  } cases[] = {
      {"intact", {text}, true},
      {"one byte", {"a"}, true},
      {"ends with a run and its count", {"abcdddd" + std::string(1, '\x07')}, true},
      {"ends with a run and no count", {"abcdddd"}, false},
      {"ends with a count of zero", {"abcdddd" + std::string(1, '\0')}, true},
      {"origin pointer at the block size",
       {.text = text, .orig_ptr = static_cast<int64_t>(text.size())},
       false},
      {"origin pointer past the limit", {.text = text, .orig_ptr = 900011}, false},
      {"no byte values", {.text = "", .orig_ptr = 0}, false},
      {"one group", {.text = text, .groups = 1}, false},
      {"seven groups", {.text = text, .groups = 7}, false},
      {"six groups", {.text = text, .groups = 6}, true},
      {"no selectors", {.text = text, .selectors = 0}, false},
      {"a selector past the groups", {.text = text, .selector_value = 2}, false},
      {"the last group selected", {.text = text, .selector_value = 1}, true},
      {"18002 selectors", {.text = text, .selectors = 18002}, true},
      {"18003 selectors", {.text = text, .selectors = 18003}, true},
      {"32767 selectors", {.text = text, .selectors = 32767}, true},
      {"code length 0", {.text = text, .first_length = 0}, false},
      {"code length 21", {.text = text, .first_length = 21}, false},
      {"code length 20", {.text = text, .first_length = 20}, true},
      {"too few selectors for the symbols",
       {.text = std::string(60, 'x') + "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
        .selectors = 1},
       false},
      {"end of block before the origin pointer",
       {.text = text,
        .edit =
            [](std::vector<int>* symbols, int eob) {
              // Three symbols stand for at most 14 bytes (2 + 4 + 8 from three RUNB digits), and
              // the origin pointer of this text lies beyond that.
              symbols->resize(3);
              symbols->push_back(eob);
            }},
       false},
      {"bits after the end of block", {.text = text, .trailing_bits = 1}, false},
      {"a run of the block size", {.text = std::string(100000, 'a'), .level = '1'}, true},
      {"a run past the block size",
       {.text = std::string(100000, 'a'), .level = '1', .edit = replace_runs(100001)},
       false},
      {"a run of 21 digits", {.text = "ab", .edit = replace_runs((1u << 21) - 1)}, false},
      {"a block of the block size", {.text = level1_max, .level = '1'}, true},
      {"a block past the block size", {.text = level1_max + "!", .level = '1'}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const BitSink block = WriteBlock(c.spec);
    const Decoded decoded = DecodeBothWays(block.bytes(), 0, block.bits(), c.spec.level);
    EXPECT_EQ(decoded.rc == BZ_OK, c.ok) << decoded.rc;
    if (c.ok) {
      EXPECT_TRUE(decoded.data == ExpandRuns(c.spec.text));
    }
    // The same block at an odd bit offset.
    BitSink shifted;
    // Three bits in front move every field off its byte boundary. The return code must then be
    // exactly the same, not just success or failure.
    shifted.Put(5, 3);
    for (size_t i = 0; i < block.bits(); ++i)
      shifted.Put(static_cast<uint8_t>(block.bytes()[i / 8]) >> (7 - i % 8), 1);
    EXPECT_EQ(DecodeBothWays(shifted.bytes(), 3, shifted.bits(), c.spec.level).rc, decoded.rc);
  }
}

}  // namespace
