// LocalChecker: hashes what is already on disk before anything is
// downloaded: installed files whose size matches the list, byte ranges of
// parts, and partial temporary files left by a stopped job (whose hash state
// is then carried into the resumed transfer). Requests run on every disk
// thread at once, largest first, so the cores finish together.
//
// Owned by the job thread, which polls Wait() and reads the progress
// counters; the hashing runs on the WorkerPool and stops early when `stop`
// is set.
#ifndef FERROW_SDK_LOCAL_CHECKER_H_
#define FERROW_SDK_LOCAL_CHECKER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ferrow_sdk/md5_hasher.h"

namespace ferrow_sdk {

class WorkerPool;

class LocalChecker {
 public:
  struct Request {
    std::string path;
    int64_t offset = 0;
    int64_t length = 0;
    bool keep_state = false;  // a partial file: its hash state is resumed
  };
  struct Outcome {
    bool read = false;  // all `length` bytes were read
    std::string md5;
    std::unique_ptr<Md5Hasher> state;  // after the bytes read, when kept
  };

  LocalChecker(WorkerPool* pool, const std::atomic<bool>* stop);
  LocalChecker(const LocalChecker&) = delete;
  LocalChecker& operator=(const LocalChecker&) = delete;
  ~LocalChecker();

  // Queues every request; returns at once.
  void Start(std::vector<Request> requests);
  // True once every request has ended (also when stopped).
  bool Wait(std::chrono::milliseconds timeout);

  int64_t total_bytes() const { return total_bytes_; }
  int64_t hashed_bytes() const { return hashed_bytes_.load(std::memory_order_relaxed); }
  // By request index; complete once Wait() returned true.
  const std::vector<Outcome>& outcomes() const { return outcomes_; }
  std::unique_ptr<Md5Hasher> TakeState(size_t index) { return std::move(outcomes_[index].state); }

 private:
  void Hash(size_t index);

  WorkerPool* const pool_;
  const std::atomic<bool>* const stop_;
  std::vector<Request> requests_;
  std::vector<Outcome> outcomes_;
  int64_t total_bytes_ = 0;
  std::atomic<int64_t> hashed_bytes_{0};

  std::mutex mutex_;
  std::condition_variable all_done_;
  size_t pending_ = 0;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_LOCAL_CHECKER_H_
