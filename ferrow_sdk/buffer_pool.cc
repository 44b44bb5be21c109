#include "ferrow_sdk/buffer_pool.h"

namespace ferrow_sdk {

BufferPool::BufferPool(size_t count, size_t buffer_size) : buffer_size_(buffer_size) {
  for (size_t i = 0; i < count; ++i) {
    auto buffer = std::make_unique<Buffer>();
    free_.push_back(buffer.get());
    storage_.push_back(std::move(buffer));
  }
}

BufferPool::~BufferPool() = default;

BufferPool::Buffer* BufferPool::Acquire(const std::atomic<bool>& stop,
                                        std::chrono::milliseconds poll) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (free_.empty()) {
    if (stop.load(std::memory_order_relaxed))
      return nullptr;
    freed_.wait_for(lock, poll);
  }
  if (stop.load(std::memory_order_relaxed))
    return nullptr;
  Buffer* buffer = free_.back();
  free_.pop_back();
  lock.unlock();
  // Memory is taken on first use only, and left unfilled so that the pages
  // a small file never reaches are never touched: small jobs stay small.
  if (!buffer->data)
    buffer->data = std::make_unique_for_overwrite<char[]>(buffer_size_);
  buffer->used = 0;
  return buffer;
}

void BufferPool::Release(Buffer* buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(buffer);
  }
  freed_.notify_one();
}

}  // namespace ferrow_sdk
