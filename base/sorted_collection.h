#pragma once
// A sorted collection of heap copies of fixed-size records, held by pointer
// in the order of Compare, which derived types supply.
#include <cstdint>

#include "base/collection.h"

namespace zova {

class SortedCollection : public SearchableCollection {
 public:
  SortedCollection(int32_t capacity, uint32_t recordSize, uint32_t growthStep)
      : SearchableCollection(capacity, kPointerElementSize, growthStep), recordSize_(recordSize) {}
  ~SortedCollection() override;

  uint32_t RecordSize() const { return recordSize_; }

  void CollectionFreeAllItems() override;
  // Inserts a copy of the record (RecordSize bytes) at the index.
  bool InsertAt(int32_t index, const void* record) override;
  // The record pointer stored in the element (At gives it by index).
  void* ItemOf(const void* element) const override;
  void FreeItem(void* element) override;

  // Frees every non-null record pointer; the count becomes 0.
  void CollectionFreePointers();

 private:
  uint32_t recordSize_;
};

}  // namespace zova
