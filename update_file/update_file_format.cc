/*
 * Walks length-prefixed edit records to count them, and packs dotted version text into one
 * integer.
 */
#include "update_file/update_file_format.h"

#include <cstdio>

bool CountUpdateEdits(const uint8_t* data, uint32_t size, uint64_t* records) {
  uint64_t count = 0;
  uint64_t i = 0;
  while (i < size) {
    if (size - i < kUpdateEditHeaderSize)
      return false;
    uint32_t n = LoadLE32(data + i + 4);
    // Compares n with the bytes left after the header, so i never passes size.
    if (size - i - kUpdateEditHeaderSize < n)
      return false;
    i += kUpdateEditHeaderSize + n;
    ++count;
  }
  *records = count;
  return true;
}

uint32_t PackPatchVersion(std::string_view text) {
  int first = 0, second = 0, third = 0;
  // sscanf needs a terminating null, which a string_view may lack.
  std::string copy(text);
  if (std::sscanf(copy.c_str(), "%d.%d.%d", &first, &second, &third) != 3)
    return 0x01000000;
  // "1.2.300" packs to 0x0102012C.
  return (static_cast<uint32_t>(first) & 0xFF) << 24 |
         (static_cast<uint32_t>(second) & 0xFF) << 16 | (static_cast<uint32_t>(third) & 0xFFFF);
}
