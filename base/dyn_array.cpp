#include "base/dyn_array.h"

#include <cstring>

#include "base/mem.h"

namespace zova {
namespace {

// Blocks keep to 32-bit sizes, as every allocation of the program does.
constexpr uint64_t kMaxBlockBytes = UINT32_MAX;

// An element size of 0 has no block of any capacity.
bool BlockBytes(int32_t capacity, uint32_t elementSize, size_t* bytes) {
  const uint64_t n = uint64_t(capacity) * elementSize;
  if (capacity < 0 || elementSize == 0 || n > kMaxBlockBytes) return false;
  *bytes = size_t(n);
  return true;
}

}  // namespace

DynArray::DynArray(int32_t capacity, uint32_t elementSize, uint32_t growthStep)
    : elementSize_(elementSize), growthStep_(growthStep > 0 ? growthStep : 1) {
  size_t bytes = 0;
  if (!BlockBytes(capacity, elementSize, &bytes)) return;
  if (capacity > 0) {
    data_ = static_cast<uint8_t*>(MemAlloc(bytes));
    if (!data_) return;
  }
  capacity_ = capacity;
  constructed_ = true;
}

DynArray::~DynArray() { MemFreeAndNil(data_); }

bool DynArray::DynArraySetCapacity(int32_t capacity) {
  if (capacity < count_) capacity = count_;
  if (capacity == capacity_) return true;
  size_t bytes = 0;
  void* block = data_;
  if (!BlockBytes(capacity, elementSize_, &bytes) || !MemRealloc(block, bytes)) return capacity_ >= capacity;
  data_ = static_cast<uint8_t*>(block);
  capacity_ = capacity;
  return true;
}

bool DynArray::DynArrayInsert(int32_t index, const void* element) {
  if (index < 0 || index > count_) return false;
  const auto* src = static_cast<const uint8_t*>(element);
  // An element of this very array must be found again after the block moves.
  const bool inside = data_ && src >= data_ && src < ElementAddress(count_);
  const size_t offset = inside ? size_t(src - data_) : 0;
  if (count_ == capacity_) {
    if (growthStep_ > uint32_t(INT32_MAX - capacity_)) return false;
    if (!DynArraySetCapacity(capacity_ + int32_t(growthStep_))) return false;
  }
  uint8_t* at = ElementAddress(index);
  std::memmove(at + elementSize_, at, size_t(count_ - index) * elementSize_);
  if (inside) src = data_ + offset + (offset >= size_t(at - data_) ? elementSize_ : 0);
  std::memcpy(at, src, elementSize_);
  ++count_;
  return true;
}

void DynArray::DynArrayDelete(int32_t index) {
  if (index < 0 || index >= count_) return;
  uint8_t* at = ElementAddress(index);
  std::memmove(at, at + elementSize_, size_t(count_ - index - 1) * elementSize_);
  --count_;
}

void* DynArray::DynArrayAt(int32_t index) const {
  return index >= 0 && index < count_ ? ElementAddress(index) : nullptr;
}

}  // namespace zova
