// Reads a bzip2 block's bits, most significant first, out of a byte buffer
// through a 64-bit window that is topped up eight bytes at a time. Reading
// past the buffer yields zero bits; the caller compares Position() with the
// block's end to tell that the bits ran out.
//
// Lives on the thread that decodes one block; borrows the buffer.
#ifndef BZ2_BZ2_BIT_READER_H_
#define BZ2_BZ2_BIT_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

class Bz2BitReader {
 public:
  // After Refill() at least this many bits can be peeked.
  static constexpr int kMinBitsAfterRefill = 56;

  Bz2BitReader(const uint8_t* bytes, size_t size, int first_bit) : bytes_(bytes), size_(size) {
    Refill();
    Skip(first_bit);
  }

  // Tops the window up to at least kMinBitsAfterRefill bits.
  void Refill() {
    if (next_ + 8 <= size_) {
      uint64_t word;
      memcpy(&word, bytes_ + next_, 8);
      // The bits below count_ that are already there are the same bits again.
      window_ |= __builtin_bswap64(word) >> count_;
      next_ += static_cast<size_t>((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      const uint64_t byte = next_ < size_ ? bytes_[next_] : 0;
      window_ |= byte << (56 - count_);
      ++next_;
      count_ += 8;
    }
  }

  // The next `n` bits (1..kMinBitsAfterRefill, after a Refill()) unread.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(window_ >> (64 - n)); }
  void Skip(int n) {
    window_ <<= n;
    count_ -= n;
  }
  uint32_t Read(int n) {
    const uint32_t value = Peek(n);
    Skip(n);
    return value;
  }
  // Refills first; for the few reads outside the hot loops.
  uint32_t ReadSafe(int n) {
    Refill();
    return Read(n);
  }

  // Bits consumed since bytes[0] bit 0.
  uint64_t Position() const { return static_cast<uint64_t>(next_) * 8 - count_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t next_ = 0;      // the first byte not yet in the window
  uint64_t window_ = 0;  // unread bits from the top down
  int count_ = 0;        // how many bits of window_ are unread
};

#endif  // BZ2_BZ2_BIT_READER_H_
