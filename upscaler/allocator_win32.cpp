// On Windows, the C runtime's aligned allocations (OpenCV's: every picture and every network buffer) come from mimalloc.
//
// The runtime's heap gives a freed block larger than about half a megabyte back to the system and maps fresh
// zeroed pages for the next one; the network asks for tens of megabytes of work buffers in every layer of every
// tile, and under Wine mapping and touching fresh pages is what made it several times slower than on Linux.
// mimalloc keeps freed memory for the next request. The static libraries call _aligned_malloc through the import
// table's pointer (__imp__aligned_malloc): defining those pointers here makes the linker take them instead of
// msvcrt's, so no library needs changing. Linked into each program, not the library, so that it is always used.
#include <mimalloc.h>

#include <cstddef>

extern "C" {

static void* mirelo_aligned_malloc(size_t size, size_t alignment) { return mi_malloc_aligned(size, alignment); }
static void mirelo_aligned_free(void* p) { mi_free(p); }
static void* mirelo_aligned_realloc(void* p, size_t size, size_t alignment) {
  return mi_realloc_aligned(p, size, alignment);
}

void* (*__imp__aligned_malloc)(size_t, size_t) = mirelo_aligned_malloc;
void (*__imp__aligned_free)(void*) = mirelo_aligned_free;
void* (*__imp__aligned_realloc)(void*, size_t, size_t) = mirelo_aligned_realloc;
}
