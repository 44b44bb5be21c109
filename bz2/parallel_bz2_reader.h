// Reads one bzip2 stream from a file with the contract of libbzip2's
// BZ2_bzRead, decoding its blocks on a small pool of threads when the stream
// is large enough for threads to pay, on the calling thread otherwise.
//
// The blocks are found by their magic (Bz2BlockFinder), decoded one by one as
// one-block streams (DecodeBz2Block) and handed out in stream order. Only
// blocks whose CRC matched are handed out, so nothing of a damaged block is
// ever read; the stream CRC, combined from the block CRCs, is checked at the
// end marker. A candidate that proves false (the block before it does not
// decode) is skipped by decoding the block up to the next candidate. Bytes
// after the end of the stream are never handed out.
//
// Memory: blocks decoded ahead (two per thread, fewer once they pass a budget
// of 8 MiB, never fewer than one per thread and one more) and the one being
// handed out, each held as its text before bzip2's first run-length stage (at
// most the block size, 900 kB), which is expanded straight into the caller's
// buffer as it reads. However far the blocks expand (a block of zeros to
// 46 MB), the reader holds at most 10 blocks of it at 8 threads (9 MB), 6 at
// 2 threads, plus a 7.2 MB work area per decoding thread.
//
// Lives on the thread that calls Read; the pool's threads only decode. Borrows
// the file descriptor, which must stay open until the reader is destroyed.
#ifndef BZ2_PARALLEL_BZ2_READER_H_
#define BZ2_PARALLEL_BZ2_READER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "bz2/bz2_block_decoder.h"
#include "bz2/bz2_block_finder.h"
#include "bz2/bz2_run_expander.h"

class BlockJobPool;

class ParallelBz2Reader {
 public:
  // The stream starts at `offset` of `fd` and may run to the end of the file.
  ParallelBz2Reader(int fd, uint64_t offset);
  ParallelBz2Reader(const ParallelBz2Reader&) = delete;
  ParallelBz2Reader& operator=(const ParallelBz2Reader&) = delete;
  ~ParallelBz2Reader();

  // Decoding threads, at most 8; 0 decodes on the calling thread. By default
  // the number in the environment variable QV_PATCH_THREADS (for
  // benchmarks), else one per core once the stream holds a few blocks and
  // none below that. Set before the first Read.
  void set_threads(int threads) { threads_ = threads; }

  // Like BZ2_bzRead: fills up to `size` bytes and returns the count; *bzerror
  // is BZ_OK, BZ_STREAM_END when the stream ended within this read (the count
  // is what it still delivered), or an error with a count of 0. Every read
  // after the end or an error fails again.
  int Read(uint8_t* buffer, int size, int* bzerror);

  // The most bytes of decoded blocks the reader held at once (blocks decoded
  // ahead, and the one being handed out), as their buffers' sizes.
  size_t peak_held_bytes() const;

 private:
  struct Job;
  struct HeldBytes;

  // Reads the stream header and picks the thread count.
  int Start();
  // Makes the next block current, or meets the end marker (BZ_STREAM_END).
  int Advance();
  // The end marker at pos_: its CRC against the combined block CRCs.
  int CheckEnd();
  // True when the first candidate at or after pos_ is known or none can be.
  // Scans on as needed.
  const Bz2BlockFinder::Candidate* CandidateAt(uint64_t bit);
  // Scans the next piece of the file; false at its end.
  bool ScanMore();
  // Queues decode jobs for the candidates ahead, up to the in-flight limit.
  void FillPipeline();
  // Decodes [begin, end) now, on this thread.
  int DecodeNow(uint64_t begin, uint64_t end, Bz2Block* block);
  bool ReadBits(uint64_t bit, int count, uint64_t* value);

  const int fd_;
  const uint64_t offset_;
  int threads_ = -1;
  char level_ = 0;
  uint64_t stream_bits_ = 0;  // the file's length after offset_, in bits
  uint64_t max_block_bits_ = 0;
  size_t max_in_flight_ = 1;

  Bz2BlockFinder finder_;
  std::vector<Bz2BlockFinder::Candidate> found_;      // scratch for the finder
  std::deque<Bz2BlockFinder::Candidate> candidates_;  // at or after pos_
  std::vector<uint8_t> scan_buffer_;
  std::deque<std::shared_ptr<Job>> jobs_;  // block candidates, in order
  size_t queued_ = 0;                      // leading candidates_ already turned into jobs

  uint64_t pos_ = 0;  // the bit where the next block or the end marker starts
  uint32_t combined_crc_ = 0;
  Bz2Block current_;
  Bz2RunExpander expander_;  // hands out current_'s bytes
  enum class State { kNew, kReading, kEnded, kFailed } state_ = State::kNew;
  int error_ = 0;

  size_t current_held_ = 0;  // counted in held_ for current_
  // Shared with the jobs, which count their blocks as they finish them.
  std::shared_ptr<HeldBytes> held_;

  std::unique_ptr<BlockJobPool> pool_;  // none when decoding on this thread
};

#endif  // BZ2_PARALLEL_BZ2_READER_H_
