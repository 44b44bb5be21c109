// A large scratch buffer backed by 2 MiB pages where the kernel grants them
// (transparent huge pages on request). The bzip2 block decoder walks its
// multi-megabyte arrays in random order; with 4 KiB pages nearly every step
// also misses the TLB, which costs more than the cache miss itself.
//
// Not thread-safe; owned by one thread at a time. Its contents are
// unspecified: callers write before they read.
#ifndef BZ2_HUGE_PAGE_BUFFER_H_
#define BZ2_HUGE_PAGE_BUFFER_H_

#include <cstddef>

class HugePageBuffer {
 public:
  HugePageBuffer() = default;
  ~HugePageBuffer();
  HugePageBuffer(const HugePageBuffer&) = delete;
  HugePageBuffer& operator=(const HugePageBuffer&) = delete;

  // At least `bytes` of memory, keeping what was mapped when it is large
  // enough; null (and one log line) when the system has no memory to give.
  void* Get(size_t bytes);

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

#endif  // BZ2_HUGE_PAGE_BUFFER_H_
