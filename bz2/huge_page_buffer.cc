#include "bz2/huge_page_buffer.h"

#include <sys/mman.h>

#include <cstdint>

#include "base/logging.h"

namespace {
constexpr size_t kHugePage = 2u << 20;
}  // namespace

HugePageBuffer::~HugePageBuffer() {
  if (data_)
    munmap(data_, size_);
}

void* HugePageBuffer::Get(size_t bytes) {
  if (bytes <= size_)
    return data_;
  if (data_)
    munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  // Mapped one huge page larger so that the buffer can start on a huge page
  // boundary; the unaligned head and the tail are given back.
  const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* mapped =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    PLOG(ERROR) << "mmap " << size << " bytes";
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (const size_t tail = start + kHugePage - aligned)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  data_ = reinterpret_cast<void*>(aligned);
  size_ = size;
  // Only a wish: without huge pages the buffer works as well, only slower.
  madvise(data_, size_, MADV_HUGEPAGE);
  return data_;
}
