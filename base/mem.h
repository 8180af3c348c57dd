#pragma once
// Heap wrappers: failure is a null result, never an exception or an exit.
#include <cstddef>
#include <cstdint>

namespace zova {

void* MemAlloc(size_t n);      // not cleared; 0 bytes gives null
void* MemAllocZero(size_t n);  // cleared
// Not cleared, on a page boundary: a buffer that devices read into, which
// the copies into it and out of it pass faster whole cache lines at a time.
void* MemAllocPages(size_t n);
void MemFree(void* p);
// Frees the block the variable holds (null is ignored) and sets it to null.
template <class T>
void MemFreeAndNil(T*& p) {
  MemFree(const_cast<void*>(static_cast<const void*>(p)));
  p = nullptr;
}
// Size 0 frees and nils (true); a null variable gets a new block; otherwise
// the block is resized, contents kept. False only when memory ran out.
bool MemRealloc(void*& p, size_t n);
void* MemDup(const void* src, size_t n);

bool MemEqual(const void* a, const void* b, size_t n);
bool MemAnyNonZero(const void* p, size_t n);
bool DWordsAnyDiffer(const uint32_t* values, size_t n, uint32_t value);

}  // namespace zova
