// One decoded bzip2 block, as both block decoders hand it out (the own one,
// DecodeBz2Block, and the libbzip2 one it leaves the legacy blocks to,
// DecodeBz2BlockWithLibbz2), and the bit access both use on a block's bits.
// Kept apart from either decoder so that each depends only on this and the
// own decoder alone knows of the libbzip2 one.
#ifndef BZ2_BZ2_BLOCK_H_
#define BZ2_BZ2_BLOCK_H_

#include <cstdint>
#include <vector>

struct Bz2Block {
  // The decoded text before bzip2's first run-length stage (at most the
  // block size); Bz2RunExpander turns it into the block's bytes.
  std::vector<uint8_t> text;
  uint32_t crc = 0;  // the block CRC, which the expanded bytes matched
};

// Bits [first_bit, first_bit + count) of `bytes`, count <= 57, most
// significant first. The caller makes sure they lie inside the buffer.
uint64_t LoadBits(const uint8_t* bytes, uint64_t first_bit, int count);

#endif  // BZ2_BZ2_BLOCK_H_
