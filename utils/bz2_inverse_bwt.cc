#include "utils/bz2_inverse_bwt.h"

#include <algorithm>
#include <cstring>

void LinkBwtBlock(uint32_t* links, uint32_t* back_links, size_t size, const uint32_t counts[256]) {
  uint32_t next[256];
  uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += counts[b];
  }
  for (size_t i = 0; i < size; ++i) {
    const uint32_t byte = links[i] & 0xff;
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
  if (size % 2)
    *front = static_cast<uint8_t>(links[forward]);
}

bool ExpandBz2Runs(const uint8_t* text, size_t size, std::vector<uint8_t>* out) {
  // Every byte of text gives at least one byte; only run counts give more,
  // and the buffer grows for them.
  out->resize(size);
  uint8_t* base = out->data();
  uint8_t* o = base;
  size_t capacity = size;
  const uint8_t* end = text + size;
  int last = -1;  // the byte of the current run, -1 after a run's count
  int run = 0;
  while (text < end) {
    const int byte = *text++;
    *o++ = static_cast<uint8_t>(byte);
    if (byte != last) {
      last = byte;
      run = 1;
      continue;
    }
    if (++run < 4)
      continue;
    // Four equal bytes: the next one counts further copies.
    if (text == end)
      return false;
    const size_t copies = *text++;
    const size_t used = static_cast<size_t>(o - base);
    const size_t left = static_cast<size_t>(end - text);
    if (capacity - used < copies + left) {
      capacity = std::max(capacity * 2, used + copies + left);
      out->resize(capacity);
      base = out->data();
      o = base + used;
    }
    memset(o, byte, copies);
    o += copies;
    last = -1;
  }
  out->resize(static_cast<size_t>(o - base));
  return true;
}
