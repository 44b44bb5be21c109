// Decodes one block of a bzip2 stream on its own, wherever its bits sit in
// the stream: reads its tables, Huffman-decodes its MTF/run symbols, undoes
// the Burrows-Wheeler transform, and checks the block's CRC over what the
// run-length coding expands to and that the block ends exactly where the bits
// end, so a false block start or a cut or damaged block fails here. It
// accepts exactly the blocks libbzip2 accepts and gives the same bytes; the
// legacy randomised blocks are handed to libbzip2 (DecodeBz2BlockWithLibbz2).
//
// The result is the block's text before the run-length stage, at most the
// block size whatever it expands to; Bz2RunExpander writes the bytes out in
// pieces. That keeps a block's memory bounded: a 900 kB block of zeros would
// otherwise take 46 MB.
//
// Stateless; safe on any thread. Threads that keep bzip2 work areas
// (EnableBz2WorkAreaCacheOnThisThread) keep its 7.2 MB work area too.
#ifndef BZ2_BZ2_BLOCK_DECODER_H_
#define BZ2_BZ2_BLOCK_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "bz2/bz2_block.h"

// `bytes` holds the block's bits starting at bit `first_bit` (0..7, most
// significant first) of bytes[0]; the block is `bits` long and `size` covers
// them. `level` is the stream's block size digit ('1'..'9'). Returns BZ_OK,
// BZ_UNEXPECTED_EOF when the block needs more bits than it was given, or
// BZ_DATA_ERROR for a damaged or malformed block (the libbzip2 path may give
// BZ_MEM_ERROR too).
int DecodeBz2Block(const uint8_t* bytes,
                   size_t size,
                   int first_bit,
                   uint64_t bits,
                   char level,
                   Bz2Block* out);

#endif  // BZ2_BZ2_BLOCK_DECODER_H_
