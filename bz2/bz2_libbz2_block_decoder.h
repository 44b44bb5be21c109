// Decodes one block of a bzip2 stream through libbzip2: the block's bits,
// taken from wherever they sit in the stream, are re-aligned behind a stream
// header and followed by an end-of-stream marker that carries the block's
// own CRC as the stream CRC, and libbzip2 decodes that one-block stream.
// Slower than DecodeBz2Block's own decoder; it remains for the blocks that
// one leaves to libbzip2 (the legacy randomised blocks) and as the reference
// the own decoder is checked against. libbzip2 hands out the expanded bytes;
// they are coded back, a small piece at a time, into the run-length text that
// Bz2Block carries (as bzip2's encoder writes it, so never longer than the
// block's own text), which keeps a block of runs from lying expanded in memory.
//
// Stateless; safe on any thread.
#ifndef BZ2_BZ2_LIBBZ2_BLOCK_DECODER_H_
#define BZ2_BZ2_LIBBZ2_BLOCK_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "bz2/bz2_block.h"

// Same arguments and results as DecodeBz2Block (the text may differ from the
// block's own where the encoder split runs otherwise; it expands the same).
int DecodeBz2BlockWithLibbz2(const uint8_t* bytes,
                             size_t size,
                             int first_bit,
                             uint64_t bits,
                             char level,
                             Bz2Block* out);

#endif  // BZ2_BZ2_LIBBZ2_BLOCK_DECODER_H_
