/*
 * Gets aligned blocks in two ways: page alignment by allocating a page more and rounding up,
 * cache-line alignment by the aligned operator new.
 */
#include "device/page_buffer.h"

#include <cstdint>

#include "base/mem.h"

namespace zova {

void* PageAlignedAlloc(void** raw, size_t size) {
  *raw = size > SIZE_MAX - kPageBytes ? nullptr : MemAlloc(size + kPageBytes);
  if (*raw == nullptr) return nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(*raw);
  // The extra page covers the rounding: raw address 12345010h gives 12346000h.
  return reinterpret_cast<void*>((address + kPageBytes - 1) & ~uintptr_t(kPageBytes - 1));
}

void PageAlignedFree(void** raw, void** aligned) {
  MemFreeAndNil(*raw);
  *aligned = nullptr;
}

void* LineBlockAlloc(size_t size) { return ::operator new(size, std::align_val_t(kCacheLineBytes), std::nothrow); }

}  // namespace zova
