#include "bz2/bz2_block_finder.h"

#include <array>

namespace {

constexpr uint64_t kMask48 = (1ull << 48) - 1;

// A magic whose last bit is bit `e` (0 = most significant) of the newest byte
// has its bits 16..38 - e in the two bytes before the previous one, which
// fixes those 16 bits. One table entry per 16-bit value: bit e set when a
// magic ending at e is possible; the low byte for the block magic, the high
// byte for the end magic. Most bytes are dismissed with one lookup.
struct PrefilterTable {
  std::array<uint16_t, 65536> entry{};
  PrefilterTable() {
    for (int e = 0; e < 8; ++e) {
      entry[(Bz2BlockFinder::kBlockMagic >> (9 + e)) & 0xFFFF] |= 1u << e;
      entry[(Bz2BlockFinder::kEndMagic >> (9 + e)) & 0xFFFF] |= 0x100u << e;
    }
  }
};

const PrefilterTable& Prefilter() {
  static const PrefilterTable table;
  return table;
}

}  // namespace

void Bz2BlockFinder::Feed(const uint8_t* data, size_t size, std::vector<Candidate>* out) {
  const std::array<uint16_t, 65536>& table = Prefilter().entry;
  uint64_t window = window_;
  for (size_t i = 0; i < size; ++i) {
    window = (window << 8) | data[i];
    const uint16_t hits = table[(window >> 16) & 0xFFFF];
    if (!hits)
      continue;
    // The newest byte's index is bytes_fed_ + i; a magic ending at bit e of
    // it starts 47 bits earlier.
    const uint64_t last_bit_base = (bytes_fed_ + i) * 8;
    for (int e = 0; e < 8; ++e) {
      if (!(hits & (0x101u << e)) || last_bit_base + e < kMagicBits - 1)
        continue;
      const uint64_t bits = (window >> (7 - e)) & kMask48;
      if (bits == kBlockMagic || bits == kEndMagic)
        out->push_back({last_bit_base + e - (kMagicBits - 1), bits == kEndMagic});
    }
  }
  window_ = window;
  bytes_fed_ += size;
}
