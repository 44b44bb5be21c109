#include "utils/bz2_inverse_bwt.h"

#include <algorithm>
#include <cstring>

void LinkBwtBlock(uint32_t* links, size_t size, const uint32_t counts[256]) {
  uint32_t next[256];
  uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += counts[b];
  }
  for (size_t i = 0; i < size; ++i)
    links[next[links[i] & 0xff]++] |= static_cast<uint32_t>(i) << 8;
}

bool UnBwtAndRuns(const uint32_t* links, size_t size, uint32_t start, std::vector<uint8_t>* out) {
  // Every byte of the block gives at least one byte; only run counts give
  // more, and the buffer grows for them.
  out->resize(size);
  uint8_t* base = out->data();
  uint8_t* o = base;
  size_t capacity = size;
  size_t left = size;
  uint32_t at = links[start] >> 8;
  int last = -1;  // the byte of the current run, -1 after a run's count
  int run = 0;
  while (left) {
    const uint32_t entry = links[at];
    at = entry >> 8;
    --left;
    const int byte = entry & 0xff;
    *o++ = static_cast<uint8_t>(byte);
    if (byte != last) {
      last = byte;
      run = 1;
      continue;
    }
    if (++run < 4)
      continue;
    // Four equal bytes: the next one counts further copies.
    if (!left)
      return false;
    const uint32_t count_entry = links[at];
    at = count_entry >> 8;
    --left;
    const size_t copies = count_entry & 0xff;
    const size_t used = static_cast<size_t>(o - base);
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
