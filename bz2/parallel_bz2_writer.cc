#include "bz2/parallel_bz2_writer.h"

#include <bzlib.h>

#include "base/logging.h"
#include "bz2/block_job_pool.h"
#include "bz2/bz2_block.h"
#include "bz2/bz2_block_finder.h"
#include "bz2/bz2_work_area_cache.h"

namespace {

constexpr int kMaxThreads = 8;
constexpr size_t kFlushSize = 1u << 20;
constexpr int kHeaderBytes = 4;
constexpr int kCrcBits = 32;

// Bytes a run of `run` equal bytes takes in bzip2's first run-length coding
// (runs of four or more become four bytes and a count).
size_t RunCost(int run) {
  return run < 4 ? static_cast<size_t>(run) : 5;
}

}  // namespace

// One piece of input, compressed as a one-block stream.
struct ParallelBz2Writer::Job : BlockJobPool::Job {
  void Run() override {
    stream.resize(input.size() + input.size() / 100 + 600);
    bz_stream strm = {};
    UseBz2WorkAreaCache(&strm);
    if (BZ2_bzCompressInit(&strm, level, /*verbosity=*/0, /*workFactor=*/0) != BZ_OK)
      return;
    strm.next_in = input.data();
    strm.avail_in = static_cast<unsigned>(input.size());
    strm.next_out = reinterpret_cast<char*>(stream.data());
    strm.avail_out = static_cast<unsigned>(stream.size());
    const int rc = BZ2_bzCompress(&strm, BZ_FINISH);
    const unsigned size = static_cast<unsigned>(stream.size()) - strm.avail_out;
    BZ2_bzCompressEnd(&strm);
    if (rc != BZ_STREAM_END)
      return;
    stream.resize(size);
    input = std::string();
    // The end marker sits before 0 to 7 zero bits of padding and carries the
    // stream CRC, which for a single block is the block's CRC.
    const uint64_t total = static_cast<uint64_t>(size) * 8;
    constexpr int kTrailerBits = Bz2BlockFinder::kMagicBits + kCrcBits;
    if (total < kHeaderBytes * 8 + kTrailerBits + Bz2BlockFinder::kMagicBits + kCrcBits)
      return;
    crc = static_cast<uint32_t>(
        LoadBits(stream.data(), kHeaderBytes * 8 + Bz2BlockFinder::kMagicBits, kCrcBits));
    for (int pad = 0; pad < 8; ++pad) {
      const uint64_t end = total - pad - kTrailerBits;
      if (LoadBits(stream.data(), end, Bz2BlockFinder::kMagicBits) == Bz2BlockFinder::kEndMagic &&
          LoadBits(stream.data(), end + Bz2BlockFinder::kMagicBits, kCrcBits) == crc &&
          (pad == 0 || LoadBits(stream.data(), total - pad, pad) == 0)) {
        block_bits = end - kHeaderBytes * 8;
        ok = true;
        return;
      }
    }
  }

  int level = 9;
  std::string input;
  // Results, read once the job has run.
  bool ok = false;
  std::vector<uint8_t> stream;  // the one-block stream
  uint64_t block_bits = 0;      // the block's length, from byte kHeaderBytes on
  uint32_t crc = 0;
  bool posted = false;
};

ParallelBz2Writer::ParallelBz2Writer(FILE* file, int block_size_100k)
    : file_(file),
      level_(block_size_100k),
      // bzip2 ends a block 19 bytes short of its size; one more keeps the
      // last run of a piece inside it.
      block_limit_(static_cast<size_t>(block_size_100k) * 100000 - 20),
      threads_(BlockJobPool::ThreadsForCores(kMaxThreads)) {
  const uint8_t header[kHeaderBytes] = {'B', 'Z', 'h', static_cast<uint8_t>('0' + level_)};
  PutBytes(header, sizeof(header));
}

ParallelBz2Writer::~ParallelBz2Writer() = default;

bool ParallelBz2Writer::Write(const char* data, size_t size) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t start = 0;
  for (size_t i = 0; i < size && !failed_; ++i) {
    const int b = bytes[i];
    const bool extends = b == run_byte_ && run_ < 255;
    const size_t coded = extends ? coded_ + RunCost(run_ + 1) : coded_ + RunCost(run_) + 1;
    if (coded > block_limit_) {
      piece_.append(data + start, i - start);
      start = i;
      Dispatch(/*last=*/false);
      --i;  // the byte starts the next piece
      continue;
    }
    if (extends) {
      ++run_;
    } else {
      coded_ += RunCost(run_);
      run_byte_ = b;
      run_ = 1;
    }
  }
  piece_.append(data + start, size - start);
  return !failed_;
}

bool ParallelBz2Writer::Finish() {
  if (!piece_.empty())
    Dispatch(/*last=*/true);
  Drain(0);
  PutBits(Bz2BlockFinder::kEndMagic, Bz2BlockFinder::kMagicBits);
  PutBits(combined_crc_, kCrcBits);
  if (bit_count_)
    PutBits(0, 8 - bit_count_);
  FlushOutput();
  if (!failed_ && fflush(file_) != 0)
    failed_ = true;
  return !failed_;
}

void ParallelBz2Writer::Dispatch(bool last) {
  auto job = std::make_shared<Job>();
  job->level = level_;
  job->input = std::move(piece_);
  piece_ = std::string();
  coded_ = 0;
  run_byte_ = -1;
  run_ = 0;
  if (!(last && jobs_.empty()) && threads_ > 0) {
    if (!pool_) {
      pool_ = std::make_unique<BlockJobPool>(threads_);
      // Two blocks per thread keep every thread busy while one is written.
      max_in_flight_ = 2 * static_cast<size_t>(threads_) + 1;
    }
    job->posted = true;
    pool_->Post(job);
  }
  jobs_.push_back(std::move(job));
  Drain(max_in_flight_ - 1);
}

void ParallelBz2Writer::Drain(size_t keep) {
  while (jobs_.size() > keep) {
    std::shared_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (job->posted)
      pool_->Wait(job);
    else
      job->Run();
    if (!job->ok) {
      if (!failed_)
        LOG(WARNING) << "bzip2 could not compress a block";
      failed_ = true;
    }
    if (failed_)
      continue;
    combined_crc_ = ((combined_crc_ << 1) | (combined_crc_ >> 31)) ^ job->crc;
    const uint8_t* block = job->stream.data() + kHeaderBytes;
    PutBytes(block, job->block_bits / 8);
    const int rest = static_cast<int>(job->block_bits % 8);
    if (rest)
      PutBits(LoadBits(block, job->block_bits - rest, rest), rest);
  }
}

void ParallelBz2Writer::PutBits(uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    bits_ = (bits_ << 1) | ((value >> i) & 1);
    if (++bit_count_ == 8) {
      out_.push_back(static_cast<uint8_t>(bits_));
      bits_ = 0;
      bit_count_ = 0;
    }
  }
}

void ParallelBz2Writer::PutBytes(const uint8_t* bytes, size_t size) {
  if (bit_count_ == 0) {
    out_.insert(out_.end(), bytes, bytes + size);
  } else {
    // Each byte completes the pending bits to a whole byte and leaves its
    // own low bits pending.
    const int shift = bit_count_;
    for (size_t i = 0; i < size; ++i) {
      const uint32_t word = (bits_ << 8) | bytes[i];
      out_.push_back(static_cast<uint8_t>(word >> shift));
      bits_ = word & ((1u << shift) - 1);
    }
  }
  if (out_.size() >= kFlushSize)
    FlushOutput();
}

void ParallelBz2Writer::FlushOutput() {
  if (!failed_ && !out_.empty() && fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
    PLOG(WARNING) << "write bzip2 stream";
    failed_ = true;
  }
  out_.clear();
}
