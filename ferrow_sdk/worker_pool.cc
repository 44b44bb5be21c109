/*
 * Runs posted tasks on a fixed set of threads that share one mutex-guarded FIFO; tasks are taken
 * in posting order but may finish in another.
 */
#include "ferrow_sdk/worker_pool.h"

#include <algorithm>

#include "platform/current_process.h"

namespace ferrow_sdk {

WorkerPool::WorkerPool(int thread_count) {
  if (thread_count < 1)
    thread_count = 1;
  for (int i = 0; i < thread_count; ++i)
    threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

int WorkerPool::DefaultThreadCount() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores ? static_cast<int>(std::min(cores, 16u)) : 2;
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Run() {
  platform::SetCurrentThreadName("FerrowDisk");
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      // Testing the queue rather than quit_ makes a thread drain what is left before it exits.
      if (tasks_.empty())
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so other threads can take tasks meanwhile and a task may itself call
    // Post.
    task();
  }
}

}  // namespace ferrow_sdk
