// One of a bzip2 block's Huffman tables (up to six per block): built from the
// code lengths the block carries, it turns bits into MTF/run symbols. Codes
// are canonical (shorter first, then by symbol). A lookup on the next
// kFastBits bits decodes the short codes that make up nearly all of a block
// in one step; longer codes walk the per-length limits. Bit patterns that
// are no code (a table whose lengths leave gaps) are refused, and lengths
// that over-fill the code space decode the way libbzip2 decodes them, so
// both accept exactly the same blocks.
//
// Lives on the thread that decodes one block.
#ifndef BZ2_BZ2_HUFFMAN_TABLE_H_
#define BZ2_BZ2_HUFFMAN_TABLE_H_

#include <cstdint>

#include "bz2/bz2_bit_reader.h"

class Bz2HuffmanTable {
 public:
  static constexpr int kMaxSymbols = 258;
  static constexpr int kMaxCodeLength = 20;

  // `lengths` holds `symbols` (2..kMaxSymbols) code lengths, each
  // 1..kMaxCodeLength.
  void Build(const uint8_t* lengths, int symbols);

  // The next symbol, or -1 for bits that are no code. Needs at least
  // kMaxCodeLength bits in the reader's window (Refill() first).
  int Decode(Bz2BitReader* bits) const {
    const uint16_t entry = fast_[bits->Peek(kFastBits)];
    if (entry >> kLengthShift) {
      bits->Skip(entry >> kLengthShift);
      return entry & kSymbolMask;
    }
    return DecodeSlow(bits);
  }

 private:
  static constexpr int kFastBits = 10;
  static constexpr int kLengthShift = 9;
  static constexpr uint16_t kSymbolMask = (1 << kLengthShift) - 1;

  int DecodeSlow(Bz2BitReader* bits) const;

  // Symbol | length << kLengthShift for every kFastBits-bit prefix that
  // holds a whole code; 0 where the code is longer or none.
  uint16_t fast_[1 << kFastBits];
  int min_length_ = 1;
  // Per length: the largest code of that length (-1 for none) and what to
  // add to a code of that length to index sorted_.
  int32_t limit_[kMaxCodeLength + 1];
  int32_t offset_[kMaxCodeLength + 1];
  uint16_t sorted_[kMaxSymbols];  // symbols by length, then by value
};

#endif  // BZ2_BZ2_HUFFMAN_TABLE_H_
