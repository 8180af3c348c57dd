/*
 * Wraps the C heap and adds a few memory comparisons and scans. The blocks come from malloc,
 * calloc, aligned_alloc or realloc, so MemFree can release any of them.
 */
#include "base/mem.h"

#include <cstdlib>
#include <cstring>

namespace zova {

void* MemAlloc(size_t n) { return n == 0 ? nullptr : std::malloc(n); }

void* MemAllocZero(size_t n) { return n == 0 ? nullptr : std::calloc(1, n); }

void* MemAllocPages(size_t n) {
  constexpr size_t kPage = 4096;
  // Keeps the rounding below from overflowing. aligned_alloc wants a multiple of the alignment, so
  // 5000 bytes become 8192.
  if (n == 0 || n > SIZE_MAX - kPage) return nullptr;
  return std::aligned_alloc(kPage, (n + kPage - 1) / kPage * kPage);
}

void MemFree(void* p) { std::free(p); }

bool MemRealloc(void*& p, size_t n) {
  if (n == 0) {
    MemFreeAndNil(p);
    return true;
  }
  void* q = std::realloc(p, n);
  // A failed realloc leaves the old block alive, and p still owns it.
  if (!q) return false;
  p = q;
  return true;
}

void* MemDup(const void* src, size_t n) {
  void* p = MemAlloc(n);
  if (p) std::memcpy(p, src, n);
  return p;
}

bool MemEqual(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

bool MemAnyNonZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return true;
  return false;
}

bool DWordsAnyDiffer(const uint32_t* values, size_t n, uint32_t value) {
  for (size_t i = 0; i < n; ++i)
    if (values[i] != value) return true;
  return false;
}

}  // namespace zova
