#include "bz2/bz2_run_expander.h"

#include <algorithm>
#include <cstring>

#include "bz2/crc32_bz2.h"

void Bz2RunExpander::Reset(const uint8_t* text, size_t size) {
  text_ = text;
  size_ = size;
  pos_ = 0;
  copies_ = 0;
  broken_ = false;
  count_at_ = FindCount(0);
}

size_t Bz2RunExpander::Expand(uint8_t* out, size_t room) {
  size_t written = 0;
  while (written < room) {
    if (copies_) {
      const size_t n = std::min(copies_, room - written);
      memset(out + written, run_byte_, n);
      copies_ -= n;
      written += n;
      continue;
    }
    if (pos_ == count_at_) {
      if (pos_ == size_) {
        broken_ = true;
        break;
      }
      run_byte_ = text_[pos_ - 1];
      copies_ = text_[pos_];
      count_at_ = FindCount(++pos_);
      continue;
    }
    if (pos_ == size_)
      break;
    // Plain bytes up to the next count.
    const size_t n = std::min(std::min(count_at_, size_) - pos_, room - written);
    memcpy(out + written, text_ + pos_, n);
    pos_ += n;
    written += n;
  }
  return written;
}

size_t Bz2RunExpander::FindCount(size_t from) const {
  // A run starts afresh after a count. Six windows at a time: byte k of
  // `diff` is zero where text[j + k] equals text[j + k + 1], so three zero
  // bytes from k on are four equal bytes from j + k.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t j = from;
  for (; j + 9 <= size_; j += 6) {
    uint64_t a, b;
    memcpy(&a, text_ + j, 8);
    memcpy(&b, text_ + j + 1, 8);
    const uint64_t diff = a ^ b;
    const uint64_t equal = ~(((diff & kLow7) + kLow7) | diff) & kHigh;
    if (const uint64_t run = equal & (equal >> 8) & (equal >> 16))
      return j + static_cast<size_t>(__builtin_ctzll(run)) / 8 + 4;
  }
  // The last bytes: compared from the window's end, an unequal pair lets
  // the window jump past it.
  while (j + 4 <= size_) {
    if (text_[j + 3] != text_[j + 2])
      j += 3;
    else if (text_[j + 2] != text_[j + 1])
      j += 2;
    else if (text_[j + 1] != text_[j])
      j += 1;
    else
      return j + 4;
  }
  return kNone;
}

bool CheckBz2Runs(const uint8_t* text, size_t size, uint32_t* crc, uint64_t* expanded_size) {
  Bz2RunExpander expander(text, size);
  uint8_t piece[32 << 10];
  uint32_t running = kBz2CrcStart;
  uint64_t total = 0;
  while (size_t n = expander.Expand(piece, sizeof(piece))) {
    running = Bz2CrcUpdate(running, piece, n);
    total += n;
  }
  *crc = Bz2CrcFinish(running);
  *expanded_size = total;
  return expander.done();
}

bool ExpandBz2Runs(const uint8_t* text, size_t size, std::vector<uint8_t>* out) {
  Bz2RunExpander expander(text, size);
  out->clear();
  uint8_t piece[32 << 10];
  while (size_t n = expander.Expand(piece, sizeof(piece)))
    out->insert(out->end(), piece, piece + n);
  return expander.done();
}
