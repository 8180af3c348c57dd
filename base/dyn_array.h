#pragma once
// A growable array of fixed-size elements in one block. Every growth is
// checked: a size that would overflow or memory that runs out is a false
// result, and the array stays as it was.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace zova {

// The element size of containers whose items are pointers.
constexpr uint32_t kPointerElementSize = sizeof(void*);

class DynArray {
 public:
  // Allocates the block for a capacity above 0. When that fails (or the
  // capacity is negative or too large, or the element size 0) the object is
  // not usable: Constructed() is false, and NewContainer gives null for it.
  // A growth step of 0 counts as 1.
  DynArray(int32_t capacity, uint32_t elementSize, uint32_t growthStep);
  virtual ~DynArray();
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;

  bool Constructed() const { return constructed_; }

  // Never below the count. A failed allocation keeps the old block; the
  // result is then true only when the old capacity already suffices.
  virtual bool DynArraySetCapacity(int32_t capacity);

  // Index 0..count; the elements from the index on move up by one. The
  // element may lie inside this array.
  bool DynArrayInsert(int32_t index, const void* element);
  void DynArrayDelete(int32_t index);    // nothing for an index out of range
  void* DynArrayAt(int32_t index) const;  // null out of range

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  uint32_t ElementSize() const { return elementSize_; }
  uint32_t GrowthStep() const { return growthStep_; }
  const void* Data() const { return data_; }

 protected:
  void SetCount(int32_t count) { count_ = count; }

 private:
  uint8_t* ElementAddress(int32_t index) const { return data_ + size_t(index) * elementSize_; }

  uint32_t elementSize_ = 0;
  uint32_t growthStep_ = 0;
  int32_t count_ = 0;
  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  bool constructed_ = false;
};

// Makes a container of any of the family's types, or of a type derived from
// one; null when memory ran out for the object or for its initial block.
template <class T, class... Args>
std::unique_ptr<T> NewContainer(Args&&... args) {
  std::unique_ptr<T> p(new (std::nothrow) T(std::forward<Args>(args)...));
  if (p && !p->Constructed()) p.reset();
  return p;
}

}  // namespace zova
