// BufferPool: a fixed number of fixed-size buffers that carry downloaded
// bytes from the transfer thread to the disk threads. Its size bounds the
// engine's memory however fast the network is compared with the disk: when
// every buffer is in flight the transfer thread waits, which stops reading
// the sockets and lets TCP slow the servers down.
//
// Thread-safe.
#ifndef FERROW_SDK_BUFFER_POOL_H_
#define FERROW_SDK_BUFFER_POOL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrow_sdk {

class BufferPool {
 public:
  struct Buffer {
    std::unique_ptr<char[]> data;
    size_t used = 0;
  };

  BufferPool(size_t count, size_t buffer_size);
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;
  ~BufferPool();

  size_t buffer_size() const { return buffer_size_; }

  // A free buffer (emptied), waiting while none is free; null once `stop`
  // is set (checked at least every `poll`).
  Buffer* Acquire(const std::atomic<bool>& stop, std::chrono::milliseconds poll);
  void Release(Buffer* buffer);

 private:
  const size_t buffer_size_;
  std::vector<std::unique_ptr<Buffer>> storage_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Buffer*> free_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_BUFFER_POOL_H_
