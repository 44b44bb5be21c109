#include "utils/update_file_format.h"

bool CountUpdateEdits(const uint8_t* data, uint32_t size, uint64_t* records) {
  uint64_t count = 0;
  uint64_t i = 0;
  while (i < size) {
    if (size - i < kUpdateEditHeaderSize)
      return false;
    uint32_t n = LoadLE32(data + i + 4);
    if (size - i - kUpdateEditHeaderSize < n)
      return false;
    i += kUpdateEditHeaderSize + n;
    ++count;
  }
  *records = count;
  return true;
}
