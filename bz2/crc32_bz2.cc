/*
 * Bytes enter at the top of the register, and a table lookup replaces the eight shift steps each
 * would need. GetTables builds the tables on first use; Bz2CrcUpdate then takes eight bytes a
 * round and finishes the remainder singly.
 */
#include "bz2/crc32_bz2.h"

#include <cstring>

namespace {

constexpr uint32_t kPoly = 0x04c11db7u;
constexpr int kSlices = 8;

// table[0] advances the CRC over one byte; table[k] over that byte followed
// by k zero bytes, so eight lookups advance it over eight bytes.
struct Tables {
  Tables() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t c = b << 24;
      for (int i = 0; i < 8; ++i)
        c = (c & 0x80000000u) ? (c << 1) ^ kPoly : c << 1;
      table[0][b] = c;
    }
    for (int k = 1; k < kSlices; ++k) {
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t prev = table[k - 1][b];
        // Appends one more zero byte: the top byte of `prev` is shifted out and its effect comes
        // back through table[0].
        table[k][b] = (prev << 8) ^ table[0][prev >> 24];
      }
    }
  }
  uint32_t table[kSlices][256];
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

uint32_t LoadBigEndian32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

}  // namespace

uint32_t Bz2CrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = GetTables().table;
  while (size >= kSlices) {
    const uint32_t hi = crc ^ LoadBigEndian32(data);
    const uint32_t lo = LoadBigEndian32(data + 4);
    // The first byte has seven more behind it in this round, hence t[7]; the last has none, hence
    // t[0].
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xff] ^ t[5][(hi >> 8) & 0xff] ^ t[4][hi & 0xff] ^
          t[3][lo >> 24] ^ t[2][(lo >> 16) & 0xff] ^ t[1][(lo >> 8) & 0xff] ^ t[0][lo & 0xff];
    data += kSlices;
    size -= kSlices;
  }
  while (size--)
    crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data++];
  return crc;
}
