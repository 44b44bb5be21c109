/*
 * A counting sort pairs each position in the block with its sorted row, and both directions of
 * that pairing are stored so the text can be walked from either end.
 */
#include "bz2/bz2_inverse_bwt.h"

void LinkBwtBlock(uint32_t* links, uint32_t* back_links, size_t size, const uint32_t counts[256]) {
  uint32_t next[256];
  uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += counts[b];
  }
  for (size_t i = 0; i < size; ++i) {
    const uint32_t byte = links[i] & 0xff;
    // Equal bytes take rows in order of position. `counts` must match the bytes exactly, or j
    // leaves its byte's range.
    const uint32_t j = next[byte]++;
    links[j] |= static_cast<uint32_t>(i) << 8;
    back_links[i] = j << 8 | byte;
  }
}

void UnBwt(const uint32_t* links,
           const uint32_t* back_links,
           size_t size,
           uint32_t start,
           uint8_t* text) {
  // The row `start` holds the whole text: its successor starts the text and
  // its own byte ends it.
  const size_t half = size / 2;
  uint32_t forward = links[start] >> 8;
  uint32_t backward = start;
  uint8_t* front = text;
  uint8_t* back = text + size;
  for (size_t k = 0; k < half; ++k) {
    const uint32_t f = links[forward];
    const uint32_t b = back_links[backward];
    *front++ = static_cast<uint8_t>(f);
    *--back = static_cast<uint8_t>(b);
    forward = f >> 8;
    backward = b >> 8;
  }
  // With size 5, each walk writes two bytes and text[2] is left.
  if (size % 2)
    *front = static_cast<uint8_t>(links[forward]);
}
