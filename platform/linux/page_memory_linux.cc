#include "platform/page_memory.h"

#include <sys/mman.h>

#include <cstdint>

#include "base/logging.h"

namespace platform {

void* AllocateHugePageMemory(size_t size, size_t alignment) {
  // Mapped `alignment` larger so that the memory can start on an aligned
  // boundary; the unaligned head and the tail are given back.
  void* mapped =
      mmap(nullptr, size + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    PLOG(ERROR) << "mmap " << size << " bytes";
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (const size_t tail = start + alignment - aligned)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, size, MADV_HUGEPAGE);
  return memory;
}

void FreeHugePageMemory(void* memory, size_t size) {
  if (memory)
    munmap(memory, size);
}

}  // namespace platform
