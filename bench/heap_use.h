#pragma once
// Counts the heap bytes the process holds and their peak since the last
// reset, so that a benchmark can report what an operation needs at most and
// what it keeps. Include it in exactly one file of a benchmark binary: it
// replaces malloc, calloc, realloc, the aligned allocations, free and the
// global operator new and delete.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

namespace zova::bench {

inline std::atomic<int64_t> g_heapLive{0};
inline std::atomic<int64_t> g_heapPeak{0};

inline void NoteHeap(int64_t delta) {
  const int64_t live = g_heapLive.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (live > peak && !g_heapPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

inline int64_t HeapLive() { return g_heapLive.load(std::memory_order_relaxed); }
inline int64_t HeapPeak() { return g_heapPeak.load(std::memory_order_relaxed); }
// The peak starts again from what is held now.
inline void HeapPeakReset() { g_heapPeak.store(HeapLive(), std::memory_order_relaxed); }

inline void* Noted(void* p) {
  if (p) NoteHeap(int64_t(malloc_usable_size(p)));
  return p;
}

}  // namespace zova::bench

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t alignment, size_t n);
void __libc_free(void* p);

void* malloc(size_t n) { return zova::bench::Noted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return zova::bench::Noted(__libc_calloc(n, size)); }
void* realloc(void* p, size_t n) {
  const int64_t old = p ? int64_t(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, n);
  if (q || n == 0) zova::bench::NoteHeap(-old);  // with n 0 the block was freed
  return zova::bench::Noted(q);
}
void* memalign(size_t alignment, size_t n) { return zova::bench::Noted(__libc_memalign(alignment, n)); }
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) {
  if (p) zova::bench::NoteHeap(-int64_t(malloc_usable_size(p)));
  __libc_free(p);
}
}

void* operator new(size_t n) {
  if (void* p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
