#pragma once
// Heap blocks whose usable address is 4096-aligned (DMA tables, parity work,
// the read-ahead buffer), and cache-line aligned blocks (the sector cache).
// The alignment also matters for speed: a host read into memory that is not
// cache-line aligned runs several times slower on some processors.
#include <cstddef>
#include <new>

namespace zova {

constexpr size_t kPageBytes = 4096;

// Stores the raw block through raw and returns the first aligned address in
// it; null (and a null raw block) when memory ran out.
void* PageAlignedAlloc(void** raw, size_t size);
// Frees the raw block and clears both variables.
void PageAlignedFree(void** raw, void** aligned);

constexpr size_t kCacheLineBytes = 64;

// A block of its own that starts on a cache line (copies between such blocks
// and the page-aligned buffers then run at full speed, and small blocks waste
// little); null when memory ran out. Freed only by LineBlockFree, which
// clears the variable.
void* LineBlockAlloc(size_t size);
template <typename T>
void LineBlockFree(T*& block) {
  if (block != nullptr) ::operator delete(static_cast<void*>(block), std::align_val_t(kCacheLineBytes));
  block = nullptr;
}

// For containers whose storage must be page-aligned.
template <typename T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kPageBytes))); }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(kPageBytes)); }
  template <typename U>
  bool operator==(const PageAllocator<U>&) const {
    return true;
  }
};

}  // namespace zova
