// The CRC bzip2 puts on every block: CRC-32 with the polynomial 0x04c11db7
// taken most significant bit first (no reflection), starting from all ones
// and inverted at the end. Computed eight bytes at a time through tables
// built once per process.
//
// Stateless apart from the constant tables; safe on any thread.
#ifndef BZ2_CRC32_BZ2_H_
#define BZ2_CRC32_BZ2_H_

#include <cstddef>
#include <cstdint>

// The running value before the first byte.
constexpr uint32_t kBz2CrcStart = 0xffffffffu;

// Continues `crc` (a running value, not yet inverted) over `size` bytes.
uint32_t Bz2CrcUpdate(uint32_t crc, const uint8_t* data, size_t size);

// The finished CRC of a running value.
inline uint32_t Bz2CrcFinish(uint32_t crc) {
  return ~crc;
}

// The CRC of `size` bytes in one go.
inline uint32_t Bz2Crc(const uint8_t* data, size_t size) {
  return Bz2CrcFinish(Bz2CrcUpdate(kBz2CrcStart, data, size));
}

#endif  // BZ2_CRC32_BZ2_H_
