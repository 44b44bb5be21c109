/*
 * A grow-only buffer: a request beyond the current size replaces the mapping, and the earlier
 * contents are lost.
 */
#include "bz2/huge_page_buffer.h"

#include <cstdint>

#include "base/logging.h"
#include "platform/page_memory.h"

namespace {
constexpr size_t kHugePage = 2u << 20;
}  // namespace

HugePageBuffer::~HugePageBuffer() {
  platform::FreeHugePageMemory(data_, size_);
}

void* HugePageBuffer::Get(size_t bytes) {
  if (bytes <= size_)
    return data_;
  platform::FreeHugePageMemory(data_, size_);
  data_ = nullptr;
  // With size_ at zero, a failed allocation leaves an empty buffer and the next nonzero request
  // tries again.
  size_ = 0;
  // Whole huge pages, starting on a huge page boundary.
  const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  data_ = platform::AllocateHugePageMemory(size, kHugePage);
  if (data_)
    size_ = size;
  return data_;
}
