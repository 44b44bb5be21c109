/*
 * Joins the bytes covering the range into one word, shifts off the bits past its end and masks
 * those before it.
 */
#include "bz2/bz2_block.h"

uint64_t LoadBits(const uint8_t* bytes, uint64_t first_bit, int count) {
  uint64_t value = 0;
  const uint64_t end = first_bit + count;
  const uint64_t first_byte = first_bit / 8, last_byte = (end + 7) / 8;
  for (uint64_t i = first_byte; i < last_byte; ++i)
    value = (value << 8) | bytes[i];
  value >>= last_byte * 8 - end;
  return count == 64 ? value : value & ((1ull << count) - 1);
}
