// Memory taken from the system in whole pages, for large buffers that are
// reused for a long time (the update-file decoder's work areas).
#ifndef PLATFORM_PAGE_MEMORY_H_
#define PLATFORM_PAGE_MEMORY_H_

#include <cstddef>

namespace platform {

// `size` bytes of zeroed, readable and writable memory starting at a
// multiple of `alignment` (a power of two, at least the page size), backed
// by huge pages where the system offers them: only a wish, the memory works
// as well without them. Null (one log line) when the system has no room.
void* AllocateHugePageMemory(size_t size, size_t alignment);

// Gives back memory from AllocateHugePageMemory(size, ...).
void FreeHugePageMemory(void* memory, size_t size);

}  // namespace platform

#endif  // PLATFORM_PAGE_MEMORY_H_
