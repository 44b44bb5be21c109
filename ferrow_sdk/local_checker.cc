/*
 * Hashes a batch of file ranges with MD5 on the worker pool and records one outcome per request.
 * Start() fills the request and outcome arrays and posts one task per index. A task writes only
 * its own outcome slot, so the arrays need no lock; the mutex guards just the count of unfinished
 * tasks. Wait() and the destructor block on that count.
 */
#include "ferrow_sdk/local_checker.h"

#include <algorithm>
#include <numeric>

#include "ferrow_sdk/worker_pool.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace ferrow_sdk {

namespace {
// Small enough for the chunk to be hashed while it is still in the cache.
constexpr size_t kReadSize = 128 * 1024;
}  // namespace

LocalChecker::LocalChecker(WorkerPool* pool, const std::atomic<bool>* stop)
    : pool_(pool), stop_(stop) {}

LocalChecker::~LocalChecker() {
  // Tasks hold `this`: they must all have ended.
  std::unique_lock<std::mutex> lock(mutex_);
  all_done_.wait(lock, [this] { return pending_ == 0; });
}

void LocalChecker::Start(std::vector<Request> requests) {
  requests_ = std::move(requests);
  // Sized before the first Post(): tasks hold references into both vectors, so neither may be
  // resized while they run.
  outcomes_.resize(requests_.size());
  for (const Request& request : requests_)
    total_bytes_ += request.length;
  std::vector<size_t> order(requests_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts indices, not requests, so outcomes keep the caller's numbering: lengths 5, 90, 40 run in
  // the order 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return requests_[a].length > requests_[b].length;
  });
  {
    // The full count is set before posting; otherwise an early task would decrement a count that
    // does not include it.
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = order.size();
  }
  for (size_t index : order)
    pool_->Post([this, index] { Hash(index); });
}

bool LocalChecker::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return all_done_.wait_for(lock, timeout, [this] { return pending_ == 0; });
}

void LocalChecker::Hash(size_t index) {
  const Request& request = requests_[index];
  Outcome& outcome = outcomes_[index];
  // A stopped task skips the work but still reaches the countdown below, without which Wait()
  // would never return true.
  if (!stop_->load(std::memory_order_relaxed)) {
    // Most requests only need the digest; a context per request would cost
    // more memory than the whole list for a large game.
    Md5Hasher hasher;
    thread_local std::unique_ptr<char[]> buffer(new char[kReadSize]);
    platform::File file(platform::PathFromUtf8(request.path),
                        platform::File::kRead | platform::File::kNoFollow);
    if (file.IsValid()) {
      file.HintSequentialRead(request.offset, request.length);
      int64_t at = request.offset;
      int64_t left = request.length;
      while (left > 0 && !stop_->load(std::memory_order_relaxed)) {
        int64_t n =
            file.ReadAt(at, buffer.get(), static_cast<size_t>(std::min<int64_t>(left, kReadSize)));
        if (n <= 0)
          break;
        hasher.Update(buffer.get(), static_cast<size_t>(n));
        at += n;
        left -= n;
        hashed_bytes_.fetch_add(n, std::memory_order_relaxed);
      }
      file.Close();
      // A short file or a read error leaves `left` above 0, so `read` stays false and no digest is
      // stored.
      if (left == 0) {
        outcome.read = true;
        outcome.md5 = hasher.HexDigest();
        if (request.keep_state)
          outcome.state = std::make_unique<Md5Hasher>(hasher);
      }
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (--pending_ == 0)
    all_done_.notify_all();
}

}  // namespace ferrow_sdk
