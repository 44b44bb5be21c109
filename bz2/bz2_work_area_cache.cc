/*
 * Gives libbzip2 an allocator that reuses freed areas through a thread-local list. Allocate takes
 * an area of the same size out of the list or calls malloc, and Free puts it back while there is
 * room. On a thread that has not enabled the cache, both fall through to malloc and free.
 */
#include "bz2/bz2_work_area_cache.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A block asks for a handful of areas; a few more cover both directions.
constexpr size_t kMaxKept = 8;
// Each area carries its size in front, since libbzip2 frees by address only.
constexpr size_t kHeader = 16;

struct Kept {
  ~Kept() {
    for (void* area : areas)
      free(area);
  }
  std::vector<void*> areas;  // with their headers
  HugePageBuffer decoder_area;
};

thread_local std::unique_ptr<Kept> t_kept;

size_t SizeOf(void* area) {
  return *static_cast<size_t*>(area);
}

void* Allocate(void*, int count, int size) {
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(size);
  if (t_kept) {
    std::vector<void*>& areas = t_kept->areas;
    for (size_t i = 0; i < areas.size(); ++i) {
      // Only an exact size matches, so the header stays correct without rewriting.
      if (SizeOf(areas[i]) == bytes) {
        void* area = areas[i];
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
        return static_cast<char*>(area) + kHeader;
      }
    }
  }
  void* area = malloc(kHeader + bytes);
  if (!area)
    return nullptr;
  *static_cast<size_t*>(area) = bytes;
  return static_cast<char*>(area) + kHeader;
}

void Free(void*, void* address) {
  if (!address)
    return;
  void* area = static_cast<char*>(address) - kHeader;
  // An area allocated before the cache was enabled can be kept too, since it carries the same
  // header.
  if (t_kept && t_kept->areas.size() < kMaxKept) {
    t_kept->areas.push_back(area);
    return;
  }
  free(area);
}

}  // namespace

void EnableBz2WorkAreaCacheOnThisThread() {
  if (!t_kept)
    t_kept = std::make_unique<Kept>();
}

// The buffer belongs to the thread's cache and dies with it.
HugePageBuffer* KeptBz2DecoderArea() {
  return t_kept ? &t_kept->decoder_area : nullptr;
}

void UseBz2WorkAreaCache(bz_stream* strm) {
  strm->bzalloc = Allocate;
  strm->bzfree = Free;
  strm->opaque = nullptr;
}
