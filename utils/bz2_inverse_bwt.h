// The last two stages of decoding a bzip2 block: undoing the Burrows-Wheeler
// transform and the initial run-length coding (four equal bytes followed by
// a count of further copies).
//
// Stateless; works on the caller's arrays; safe on any thread.
#ifndef UTILS_BZ2_INVERSE_BWT_H_
#define UTILS_BZ2_INVERSE_BWT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// `links` holds the transformed block, one byte in the low 8 bits of each of
// its `size` entries (the rest zero); `counts` how often each byte occurs.
// Adds to every entry, above its byte, the position that follows it in the
// original order.
void LinkBwtBlock(uint32_t* links, size_t size, const uint32_t counts[256]);

// Walks the linked block from `start` (the block's origin pointer, below
// `size`) and writes the bytes it spells with the runs expanded to `out`
// (replacing what it held). False when the block ends inside a run's count.
bool UnBwtAndRuns(const uint32_t* links, size_t size, uint32_t start, std::vector<uint8_t>* out);

#endif  // UTILS_BZ2_INVERSE_BWT_H_
