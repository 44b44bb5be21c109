// Undoes bzip2's first stage, the run-length coding of a block's text: four
// equal bytes are followed by a count (0 to 255) of further copies. A block's
// text is at most the block size (900 kB), but it may stand for fifty times
// as much (a block of zeros expands to 46 MB); the expander writes it out
// piece by piece into the caller's buffers, so the expansion never has to be
// held whole.
//
// Borrows the text, which must stay unchanged until the expander is Reset or
// destroyed. Used on one thread at a time.
#ifndef BZ2_BZ2_RUN_EXPANDER_H_
#define BZ2_BZ2_RUN_EXPANDER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

class Bz2RunExpander {
 public:
  Bz2RunExpander() = default;
  Bz2RunExpander(const uint8_t* text, size_t size) { Reset(text, size); }

  // Starts over on `size` bytes of `text`.
  void Reset(const uint8_t* text, size_t size);

  // Writes up to `room` further bytes of the expansion to `out` and returns
  // the count: 0 once everything has been written (done()) or when the text
  // turned out to be broken.
  size_t Expand(uint8_t* out, size_t room);

  bool done() const { return !broken_ && pos_ == size_ && copies_ == 0; }
  // The text ended where a run's count was due; no encoder writes that.
  bool broken() const { return broken_; }

 private:
  // Where the next count lies: right after the first four equal bytes at or
  // after `from`; kNone when no such run is left.
  size_t FindCount(size_t from) const;

  static constexpr size_t kNone = SIZE_MAX;

  const uint8_t* text_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;  // the next text byte to use
  size_t count_at_ = kNone;
  uint8_t run_byte_ = 0;
  size_t copies_ = 0;  // copies of run_byte_ still to write
  bool broken_ = false;
};

// Checks that `text` is well formed and computes the CRC and the size of its
// expansion, piece by piece. False for a broken text.
bool CheckBz2Runs(const uint8_t* text, size_t size, uint32_t* crc, uint64_t* expanded_size);

// The whole expansion of `text` into `out`, for callers that want it at once
// (tests comparing decoders). False for a broken text.
bool ExpandBz2Runs(const uint8_t* text, size_t size, std::vector<uint8_t>* out);

#endif  // BZ2_BZ2_RUN_EXPANDER_H_
