// WorkerPool: the engine's disk threads. Hashing during the local check and
// the writing + hashing of downloaded data run here, one task per thread at
// a time, so both cores work while the transfer thread keeps the sockets
// busy.
//
// Owned by one DownloadJob; Post() from any thread. The destructor runs the
// tasks already posted, then joins the threads.
#ifndef FERROW_SDK_WORKER_POOL_H_
#define FERROW_SDK_WORKER_POOL_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrow_sdk {

class WorkerPool {
 public:
  explicit WorkerPool(int thread_count);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  void Post(std::function<void()> task);
  int thread_count() const { return static_cast<int>(threads_.size()); }

  // One thread per core (at least one).
  static int DefaultThreadCount();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_WORKER_POOL_H_
