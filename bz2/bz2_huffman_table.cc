#include "bz2/bz2_huffman_table.h"

void Bz2HuffmanTable::Build(const uint8_t* lengths, int symbols) {
  int count[kMaxCodeLength + 2] = {};
  for (int i = 0; i < symbols; ++i)
    ++count[lengths[i]];
  min_length_ = 1;
  while (!count[min_length_])
    ++min_length_;

  // Canonical codes: each length starts where the shorter ones left off,
  // doubled. A length without codes gets a limit below its first code, so
  // the walk goes on past it.
  int32_t code = 0;
  int before = 0;  // symbols with shorter codes
  int next_sorted[kMaxCodeLength + 1];
  for (int len = 0; len <= kMaxCodeLength; ++len) {
    limit_[len] = -1;
    offset_[len] = 0;
  }
  for (int len = min_length_; len <= kMaxCodeLength; ++len) {
    limit_[len] = code + count[len] - 1;
    offset_[len] = before - code;
    next_sorted[len] = before;
    before += count[len];
    code = (code + count[len]) << 1;
  }
  for (int i = 0; i < symbols; ++i)
    sorted_[next_sorted[lengths[i]]++] = static_cast<uint16_t>(i);

  for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
    fast_[prefix] = 0;
    for (int len = min_length_; len <= kFastBits; ++len) {
      const int32_t value = static_cast<int32_t>(prefix >> (kFastBits - len));
      if (value <= limit_[len]) {
        fast_[prefix] = static_cast<uint16_t>(sorted_[value + offset_[len]] | len << kLengthShift);
        break;
      }
    }
  }
}

int Bz2HuffmanTable::DecodeSlow(Bz2BitReader* bits) const {
  for (int len = min_length_; len <= kMaxCodeLength; ++len) {
    const int32_t value = static_cast<int32_t>(bits->Peek(len));
    if (value <= limit_[len]) {
      bits->Skip(len);
      return sorted_[value + offset_[len]];
    }
  }
  return -1;
}
