#include "bz2/parallel_bz2_reader.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "bz2/block_job_pool.h"
#include "platform/file.h"

namespace {

constexpr int kHeaderBits = 32;  // "BZh" and the block size digit
constexpr int kCrcBits = 32;
constexpr size_t kScanPiece = 1u << 20;
// A block that does not decode up to the next candidate is tried up to this
// many candidates further. Encoders leave a false magic inside a block about
// once in 2^48 bits, so more than one in a row means damage.
constexpr int kMaxFalseCandidates = 16;
constexpr int kMaxThreads = 8;
// Decoded bytes the reader may hold ahead of its caller, in blocks of their
// text before the run-length stage (at most the block size each).
constexpr uint64_t kAheadBudget = 8u << 20;

// Bits [begin, end) of the stream at `offset` of `fd`, decoded as one block.
int DecodeRange(int fd,
                uint64_t offset,
                char level,
                uint64_t begin,
                uint64_t end,
                Bz2Block* block) {
  const uint64_t first = begin / 8, last = (end + 7) / 8;
  std::vector<uint8_t> bytes(last - first);
  int64_t got = platform::ReadDescriptorAt(fd, static_cast<int64_t>(offset + first), bytes.data(),
                                           bytes.size());
  if (got != static_cast<int64_t>(bytes.size())) {
    if (got < 0)
      PLOG(WARNING) << "read bzip2 stream";
    return BZ_UNEXPECTED_EOF;
  }
  return DecodeBz2Block(bytes.data(), bytes.size(), static_cast<int>(begin % 8), end - begin, level,
                        block);
}

// What a decoded block holds in memory.
size_t HeldBy(const Bz2Block& block) {
  return block.text.capacity();
}

// QV_PATCH_THREADS, or -1 when it is not a number.
int ThreadsFromEnvironment() {
  const char* value = getenv("QV_PATCH_THREADS");
  unsigned threads = 0;
  if (!value || !base::StringToUint32(value, &threads))
    return -1;
  return static_cast<int>(std::min<unsigned>(threads, kMaxThreads));
}

}  // namespace

// Bytes of decoded blocks alive at once; counted by the pool threads as they
// finish blocks and by the reader as it lets them go.
struct ParallelBz2Reader::HeldBytes {
  void Add(size_t n) {
    const size_t now = now_.fetch_add(n) + n;
    size_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
  }
  void Remove(size_t n) { now_.fetch_sub(n); }
  size_t peak() const { return peak_.load(); }

 private:
  std::atomic<size_t> now_{0};
  std::atomic<size_t> peak_{0};
};

// One candidate block: the bits from its magic to the next candidate.
struct ParallelBz2Reader::Job : BlockJobPool::Job {
  ~Job() override {
    if (counted)
      held->Remove(counted);
  }
  void Run() override {
    rc = DecodeRange(fd, offset, level, begin, end, &block);
    counted = HeldBy(block);
    held->Add(counted);
  }

  int fd = -1;
  uint64_t offset = 0;
  char level = 0;
  uint64_t begin = 0;
  uint64_t end = 0;
  bool posted = false;
  std::shared_ptr<HeldBytes> held;
  // Results, read once the job has run.
  int rc = BZ_OK;
  Bz2Block block;
  size_t counted = 0;  // block's bytes, counted in `held` while the job has them
};

ParallelBz2Reader::ParallelBz2Reader(int fd, uint64_t offset)
    : fd_(fd), offset_(offset), held_(std::make_shared<HeldBytes>()) {}

ParallelBz2Reader::~ParallelBz2Reader() = default;

size_t ParallelBz2Reader::peak_held_bytes() const {
  return held_->peak();
}

int ParallelBz2Reader::Read(uint8_t* buffer, int size, int* bzerror) {
  if (state_ == State::kFailed) {
    *bzerror = error_;
    return 0;
  }
  if (state_ == State::kEnded) {
    *bzerror = BZ_SEQUENCE_ERROR;
    return 0;
  }
  if (!buffer || size <= 0) {
    *bzerror = size == 0 ? BZ_OK : BZ_PARAM_ERROR;
    return 0;
  }
  int delivered = 0;
  int rc = BZ_OK;
  for (;;) {
    delivered += static_cast<int>(
        expander_.Expand(buffer + delivered, static_cast<size_t>(size - delivered)));
    if (expander_.broken()) {
      rc = BZ_DATA_ERROR;  // never after the block's check; kept from looping
      break;
    }
    if (!expander_.done())
      break;  // the buffer is full
    // The block is used up. Like libbzip2, meet an end marker that follows
    // right away within this read, even when the buffer is already full.
    if (delivered == size && state_ != State::kNew) {
      const Bz2BlockFinder::Candidate* next = CandidateAt(pos_);
      if (!next || !next->end)
        break;
    }
    rc = Advance();
    if (rc != BZ_OK)
      break;
  }
  if (rc == BZ_STREAM_END) {
    state_ = State::kEnded;
  } else if (rc != BZ_OK) {
    state_ = State::kFailed;
    error_ = rc;
    delivered = 0;
  }
  *bzerror = rc;
  return delivered;
}

int ParallelBz2Reader::Start() {
  uint8_t header[4];
  if (platform::ReadDescriptorAt(fd_, static_cast<int64_t>(offset_), header, sizeof(header)) !=
      sizeof(header))
    return BZ_UNEXPECTED_EOF;
  if (memcmp(header, "BZh", 3) != 0 || header[3] < '1' || header[3] > '9')
    return BZ_DATA_ERROR_MAGIC;
  const int64_t file_size = platform::GetDescriptorLength(fd_);
  if (file_size < 0)
    return BZ_IO_ERROR;
  level_ = static_cast<char>(header[3]);
  const uint64_t block_size = static_cast<uint64_t>(level_ - '0') * 100000;
  const uint64_t stream_bytes = static_cast<uint64_t>(file_size) - offset_;
  stream_bits_ = stream_bytes * 8;
  // Huffman codes are at most 20 bits long, a block holds at most
  // `block_size` of them plus its tables.
  max_block_bits_ = block_size * 21 + (64u << 13);
  // Threads pay once there are a few blocks to share out.
  if (threads_ < 0)
    threads_ = ThreadsFromEnvironment();
  if (threads_ < 0)
    threads_ = stream_bytes >= 3 * block_size ? BlockJobPool::ThreadsForCores(kMaxThreads) : 0;
  threads_ = std::min(threads_, kMaxThreads);
  if (threads_ > 0)
    pool_ = std::make_unique<BlockJobPool>(threads_);
  // Two blocks per thread keep every thread busy while the reader takes one;
  // with many threads, the budget of decoded bytes ahead leaves one each.
  const size_t threads = static_cast<size_t>(threads_);
  max_in_flight_ =
      threads ? std::clamp<size_t>(kAheadBudget / block_size, threads + 1, 2 * threads + 1) : 1;
  pos_ = kHeaderBits;
  state_ = State::kReading;
  return BZ_OK;
}

int ParallelBz2Reader::Advance() {
  if (state_ == State::kNew) {
    int rc = Start();
    if (rc != BZ_OK)
      return rc;
  }
  const Bz2BlockFinder::Candidate* at = CandidateAt(pos_);
  if (!at)
    return pos_ + Bz2BlockFinder::kMagicBits > stream_bits_ ? BZ_UNEXPECTED_EOF : BZ_DATA_ERROR;
  if (at->end)
    return CheckEnd();

  FillPipeline();
  if (jobs_.empty() || jobs_.front()->begin != pos_) {
    LOG(ERROR) << "bzip2 block at bit " << pos_ << " was not queued";
    return BZ_DATA_ERROR;
  }
  std::shared_ptr<Job> job = jobs_.front();
  jobs_.pop_front();
  if (job->posted)
    pool_->Wait(job);
  else
    job->Run();

  uint64_t end = job->end;
  int rc = job->rc;
  Bz2Block block = std::move(job->block);
  size_t counted = job->counted;
  job->counted = 0;
  job.reset();
  // A block that does not decode up to the next candidate may have a false
  // magic inside: try up to the candidates after it.
  const int first_rc = rc;
  for (int tries = 0; rc != BZ_OK && rc != BZ_MEM_ERROR && tries < kMaxFalseCandidates; ++tries) {
    // The first candidate after `end`, scanning on as far as a block can reach.
    const Bz2BlockFinder::Candidate* next = nullptr;
    for (size_t i = 0;;) {
      while (i < candidates_.size() && candidates_[i].bit <= end)
        ++i;
      if (i < candidates_.size()) {
        next = &candidates_[i];
        break;
      }
      if (finder_.bytes_fed() * 8 >= pos_ + max_block_bits_ + Bz2BlockFinder::kMagicBits ||
          !ScanMore())
        break;
    }
    if (!next || next->bit - pos_ > max_block_bits_)
      break;
    end = next->bit;
    held_->Remove(counted);
    rc = DecodeNow(pos_, end, &block);
    counted = HeldBy(block);
    held_->Add(counted);
  }
  if (rc != BZ_OK) {
    held_->Remove(counted);
    LOG(WARNING) << "bzip2 block at bit " << pos_ << " does not decode (" << first_rc << ")";
    return first_rc;
  }
  combined_crc_ = ((combined_crc_ << 1) | (combined_crc_ >> 31)) ^ block.crc;
  held_->Remove(current_held_);
  current_held_ = counted;
  current_ = std::move(block);
  expander_.Reset(current_.text.data(), current_.text.size());
  pos_ = end;
  while (!jobs_.empty() && jobs_.front()->begin < pos_)
    jobs_.pop_front();
  return BZ_OK;
}

int ParallelBz2Reader::CheckEnd() {
  uint64_t crc = 0;
  if (!ReadBits(pos_ + Bz2BlockFinder::kMagicBits, kCrcBits, &crc))
    return BZ_UNEXPECTED_EOF;
  if (crc != combined_crc_) {
    LOG(WARNING) << "bzip2 stream CRC does not match its blocks";
    return BZ_DATA_ERROR;
  }
  return BZ_STREAM_END;
}

const Bz2BlockFinder::Candidate* ParallelBz2Reader::CandidateAt(uint64_t bit) {
  while (finder_.bytes_fed() * 8 < bit + Bz2BlockFinder::kMagicBits && ScanMore()) {
  }
  while (!candidates_.empty() && candidates_.front().bit < bit) {
    candidates_.pop_front();
    if (queued_)
      --queued_;
  }
  return !candidates_.empty() && candidates_.front().bit == bit ? &candidates_.front() : nullptr;
}

bool ParallelBz2Reader::ScanMore() {
  scan_buffer_.resize(kScanPiece);
  const uint64_t at = finder_.bytes_fed();
  const int64_t got = platform::ReadDescriptorAt(fd_, static_cast<int64_t>(offset_ + at),
                                                 scan_buffer_.data(), scan_buffer_.size());
  if (got <= 0) {
    if (got < 0)
      PLOG(WARNING) << "read bzip2 stream";
    return false;
  }
  found_.clear();
  finder_.Feed(scan_buffer_.data(), static_cast<size_t>(got), &found_);
  for (const Bz2BlockFinder::Candidate& c : found_) {
    if (c.bit >= pos_)
      candidates_.push_back(c);
  }
  return true;
}

void ParallelBz2Reader::FillPipeline() {
  while (jobs_.size() < max_in_flight_) {
    // Looking ahead stops after as many blocks as may be in flight, so
    // whatever follows the stream costs little.
    const uint64_t horizon = pos_ + max_in_flight_ * max_block_bits_;
    while (queued_ >= candidates_.size()) {
      if (finder_.bytes_fed() * 8 > horizon || !ScanMore())
        return;
    }
    const Bz2BlockFinder::Candidate c = candidates_[queued_];
    if (c.end) {
      ++queued_;
      continue;
    }
    // The block runs to the next candidate, or as far as a block can reach.
    const uint64_t limit = std::min(c.bit + max_block_bits_, stream_bits_);
    while (queued_ + 1 >= candidates_.size() &&
           finder_.bytes_fed() * 8 < limit + Bz2BlockFinder::kMagicBits && ScanMore()) {
    }
    auto job = std::make_shared<Job>();
    job->held = held_;
    job->fd = fd_;
    job->offset = offset_;
    job->level = level_;
    job->begin = c.bit;
    job->end =
        queued_ + 1 < candidates_.size() ? std::min(candidates_[queued_ + 1].bit, limit) : limit;
    ++queued_;
    jobs_.push_back(job);
    if (pool_) {
      job->posted = true;
      pool_->Post(job);
    }
  }
}

int ParallelBz2Reader::DecodeNow(uint64_t begin, uint64_t end, Bz2Block* block) {
  return DecodeRange(fd_, offset_, level_, begin, end, block);
}

bool ParallelBz2Reader::ReadBits(uint64_t bit, int count, uint64_t* value) {
  if (bit + count > stream_bits_)
    return false;
  uint8_t bytes[9];
  const uint64_t first = bit / 8;
  const size_t size = (bit + count + 7) / 8 - first;
  if (platform::ReadDescriptorAt(fd_, static_cast<int64_t>(offset_ + first), bytes, size) !=
      static_cast<int64_t>(size))
    return false;
  *value = LoadBits(bytes, bit % 8, count);
  return true;
}
