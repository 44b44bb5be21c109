// Keeps the work areas libbzip2 allocates for every block (several MiB: the
// decoder's and the block sorter's arrays) for the next block on the same
// thread, so a thread that handles block after block does not map, fault in
// and give back that memory each time. Only threads that enabled it keep
// anything (the block pool's threads, which end with their reader or
// writer); elsewhere the memory goes back at once.
#ifndef BZ2_BZ2_WORK_AREA_CACHE_H_
#define BZ2_BZ2_WORK_AREA_CACHE_H_

#include <bzlib.h>

#include "bz2/huge_page_buffer.h"

// Keeps freed work areas on the calling thread until it ends.
void EnableBz2WorkAreaCacheOnThisThread();

// The own block decoder's work area (8 bytes per block byte) kept on this
// thread, or null when the thread keeps nothing.
HugePageBuffer* KeptBz2DecoderArea();

// Makes `strm` allocate through the cache; call before its Init.
void UseBz2WorkAreaCache(bz_stream* strm);

#endif  // BZ2_BZ2_WORK_AREA_CACHE_H_
