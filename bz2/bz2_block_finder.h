// Finds where the blocks of a bzip2 stream may start: the 48-bit block magic
// and the 48-bit end-of-stream magic, at any bit position. Compressed data can
// hold the same bits by chance, so every position found is only a candidate;
// the decoder tells the real ones from the false ones.
//
// Fed the stream's bytes in order, in pieces of any size; keeps only the last
// few bytes. One instance per stream, used on one thread.
#ifndef BZ2_BZ2_BLOCK_FINDER_H_
#define BZ2_BZ2_BLOCK_FINDER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

class Bz2BlockFinder {
 public:
  static constexpr uint64_t kBlockMagic = 0x314159265359ull;
  static constexpr uint64_t kEndMagic = 0x177245385090ull;
  static constexpr int kMagicBits = 48;

  struct Candidate {
    uint64_t bit;  // from the start of the stream, most significant bit first
    bool end;      // the end-of-stream magic rather than a block magic
  };

  // Scans the next `size` bytes and appends the candidates whose last bit
  // lies in them to `out`, in increasing order.
  void Feed(const uint8_t* data, size_t size, std::vector<Candidate>* out);

  uint64_t bytes_fed() const { return bytes_fed_; }

 private:
  uint64_t window_ = 0;  // the last eight bytes fed, the newest lowest
  uint64_t bytes_fed_ = 0;
};

#endif  // BZ2_BZ2_BLOCK_FINDER_H_
