#include "bz2/block_job_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/logging.h"
#include "base/thread.h"
#include "bz2/bz2_work_area_cache.h"

// What the pool threads share with the owner; kept alive by their tasks.
struct BlockJobPool::Shared {
  std::mutex mutex;
  std::condition_variable done;
  bool cancelled = false;
};

BlockJobPool::BlockJobPool(int threads) : shared_(std::make_shared<Shared>()) {
  for (int i = 0; i < threads; ++i) {
    auto thread = std::make_unique<base::Thread>("Bz2Block");
    CHECK(thread->Start()) << "cannot start a bzip2 block thread";
    threads_.push_back(std::move(thread));
  }
}

BlockJobPool::~BlockJobPool() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->cancelled = true;
  }
  threads_.clear();  // each thread skips what it still has queued and ends
}

int BlockJobPool::ThreadsForCores(int limit) {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? static_cast<int>(std::min<unsigned>(cores, limit)) : 0;
}

void BlockJobPool::Post(std::shared_ptr<Job> job) {
  CHECK(!threads_.empty());
  // Blocks cost about the same, so taking turns shares them out evenly.
  threads_[next_++ % threads_.size()]->task_runner()->PostTask([shared = shared_, job] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->cancelled)
        return;
    }
    EnableBz2WorkAreaCacheOnThisThread();
    job->Run();
    std::lock_guard<std::mutex> lock(shared->mutex);
    job->done_ = true;
    shared->done.notify_all();
  });
}

void BlockJobPool::Wait(const std::shared_ptr<Job>& job) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->done.wait(lock, [&job] { return job->done_; });
}
