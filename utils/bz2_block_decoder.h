// Decodes one block of a bzip2 stream on its own: the block's bits, taken from
// wherever they sit in the stream, are re-aligned behind a stream header and
// followed by an end-of-stream marker that carries the block's own CRC as the
// stream CRC, and libbzip2 decodes that one-block stream. It checks the
// block's CRC and that the block ends exactly where the bits end, so a false
// block start or a cut or damaged block fails here.
//
// Stateless; safe on any thread.
#ifndef UTILS_BZ2_BLOCK_DECODER_H_
#define UTILS_BZ2_BLOCK_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

struct Bz2Block {
  std::vector<uint8_t> data;  // the decoded bytes
  uint32_t crc = 0;           // the block CRC, which the data matched
};

// `bytes` holds the block's bits starting at bit `first_bit` (0..7, most
// significant first) of bytes[0]; the block is `bits` long and `size` covers
// them. `level` is the stream's block size digit ('1'..'9'). Returns BZ_OK,
// BZ_UNEXPECTED_EOF when the block needs more bits than it was given, or the
// libbzip2 error that stopped it (BZ_DATA_ERROR, BZ_MEM_ERROR, ...).
int DecodeBz2Block(const uint8_t* bytes,
                   size_t size,
                   int first_bit,
                   uint64_t bits,
                   char level,
                   Bz2Block* out);

// Bits [first_bit, first_bit + count) of `bytes`, count <= 57, most
// significant first. The caller makes sure they lie inside the buffer.
uint64_t LoadBits(const uint8_t* bytes, uint64_t first_bit, int count);

#endif  // UTILS_BZ2_BLOCK_DECODER_H_
