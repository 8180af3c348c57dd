/*
 * Appends values to the packed argument record, which moves from its inline buffer to a heap
 * block, at least doubled at each growth, once 256 bytes are not enough.
 */
#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/mem.h"

namespace zova {

void ArgRecord::release() { MemFreeAndNil(heap_); }

uint8_t* ArgRecord::reserve(size_t n) {
  if (!ok_) return nullptr;
  if (capacity_ - size_ < n) {
    const size_t wanted = std::max(capacity_ * 2, size_ + n);
    void* grown = heap_;
    if (wanted < size_ || !MemRealloc(grown, wanted)) {
      ok_ = false;
      return nullptr;
    }
    // Only the first growth copies by hand: heap_ was null, so MemRealloc had no old block and the
    // bytes still sit in inline_.
    if (!heap_) std::memcpy(grown, inline_, size_);
    heap_ = static_cast<uint8_t*>(grown);
    capacity_ = wanted;
  }
  uint8_t* p = (heap_ ? heap_ : inline_) + size_;
  size_ += n;
  return p;
}

ArgRecord& ArgRecord::slot(uint64_t v, size_t size) {
  if (uint8_t* p = grow(size)) {
    std::memset(p, 0, size);
    for (size_t i = 0; i < std::min<size_t>(size, 8); ++i) p[i] = uint8_t(v >> (8 * i));
  }
  return *this;
}

ArgRecord& ArgRecord::bytes(const void* src, size_t n, size_t slotSize) {
  // Rounds up to whole slots: 6 bytes with 8-byte slots take 8.
  const size_t slotted = slotSize ? (n + slotSize - 1) / slotSize * slotSize : n;
  if (uint8_t* p = grow(slotted)) {
    std::memcpy(p, src, n);
    std::memset(p + n, 0, slotted - n);
  }
  return *this;
}

ArgRecord& ArgRecord::pad(size_t n) { return slot(0, n); }

}  // namespace zova
