#pragma once
// Counts every allocation of the process, so a benchmark can fail a timed
// loop that allocates. Include it in exactly one file of a benchmark binary:
// it replaces malloc, calloc, realloc and the global operator new.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace zova::bench {

inline std::atomic<uint64_t> g_allocations{0};

inline uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace zova::bench

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void __libc_free(void* p);

void* malloc(size_t n) {
  zova::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  zova::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  zova::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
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
