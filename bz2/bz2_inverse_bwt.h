// Undoing the Burrows-Wheeler transform of a bzip2 block, the stage before
// the initial run-length coding (Bz2RunExpander).
//
// The transform is undone from both ends at once: a forward walk yields the
// first half of the text and a backward walk the second half. Each step of a
// walk waits for a load from a multi-megabyte array; two independent walks
// keep two loads in flight and nearly halve the time.
//
// Stateless; works on the caller's arrays; safe on any thread.
#ifndef BZ2_BZ2_INVERSE_BWT_H_
#define BZ2_BZ2_INVERSE_BWT_H_

#include <cstddef>
#include <cstdint>

// `links` holds the transformed block, one byte in the low 8 bits of each of
// its `size` entries (the rest zero); `counts` how often each byte occurs.
// Adds to every entry, above its byte, the position that follows it in the
// original order, and fills `back_links` (`size` entries) with the position
// that precedes it, above its byte.
void LinkBwtBlock(uint32_t* links, uint32_t* back_links, size_t size, const uint32_t counts[256]);

// Writes the `size` bytes of text the linked block spells from `start` (the
// block's origin pointer, below `size`) to `text`.
void UnBwt(const uint32_t* links,
           const uint32_t* back_links,
           size_t size,
           uint32_t start,
           uint8_t* text);

#endif  // BZ2_BZ2_INVERSE_BWT_H_
