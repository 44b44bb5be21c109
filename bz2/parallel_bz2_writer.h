// Writes one bzip2 stream, compressing its blocks on a few threads: the input
// is cut where bzip2 would end a block, each piece is compressed on its own
// as a one-block stream, and the blocks' bits are laid end to end behind one
// stream header, followed by one end marker with the CRC combined from the
// block CRCs. The result is an ordinary single stream that any bzip2 reader
// takes, decoded to the same bytes.
//
// Used on one thread; the pool's threads only compress. Borrows the file,
// which the caller closes after Finish. Memory: a few blocks per thread.
#ifndef BZ2_PARALLEL_BZ2_WRITER_H_
#define BZ2_PARALLEL_BZ2_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class BlockJobPool;

class ParallelBz2Writer {
 public:
  // `block_size_100k` is bzip2's block size, 1 to 9. Compresses on one
  // thread per core (none on a single core) unless set_threads says otherwise.
  ParallelBz2Writer(FILE* file, int block_size_100k);
  ParallelBz2Writer(const ParallelBz2Writer&) = delete;
  ParallelBz2Writer& operator=(const ParallelBz2Writer&) = delete;
  ~ParallelBz2Writer();

  void set_threads(int threads) { threads_ = threads; }

  // False once anything failed (compression or writing the file).
  bool Write(const char* data, size_t size);
  // Writes what is left and the end marker and flushes the file.
  bool Finish();

 private:
  struct Job;

  // Hands the current piece to a job; `last` compresses it on this thread
  // when it is the only one.
  void Dispatch(bool last);
  // Writes finished blocks, in order, until at most `keep` are in flight.
  void Drain(size_t keep);
  void PutBits(uint64_t value, int count);
  void PutBytes(const uint8_t* bytes, size_t size);
  void FlushOutput();

  FILE* const file_;
  const int level_;
  const size_t block_limit_;  // bytes of bzip2's first run-length coding per block
  int threads_;
  size_t max_in_flight_ = 1;

  // The piece being gathered and its size after the run-length coding that
  // bzip2 applies before filling a block.
  std::string piece_;
  size_t coded_ = 0;  // completed runs
  int run_byte_ = -1;
  int run_ = 0;

  std::deque<std::shared_ptr<Job>> jobs_;
  std::unique_ptr<BlockJobPool> pool_;
  uint32_t combined_crc_ = 0;

  std::vector<uint8_t> out_;  // whole bytes not yet written to the file
  uint32_t bits_ = 0;         // the last few bits, not yet a whole byte
  int bit_count_ = 0;
  bool failed_ = false;
};

#endif  // BZ2_PARALLEL_BZ2_WRITER_H_
