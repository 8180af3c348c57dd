#include "base/sorted_collection.h"

#include <cstring>

#include "base/mem.h"

namespace zova {
namespace {

void* LoadPointer(const void* element) {
  void* p;
  std::memcpy(&p, element, sizeof p);
  return p;
}

}  // namespace

SortedCollection::~SortedCollection() { CollectionFreeAllItems(); }

void SortedCollection::CollectionFreeAllItems() { CollectionFreePointers(); }

void SortedCollection::CollectionFreePointers() {
  for (int32_t i = 0; i < Count(); ++i) {
    void* p = LoadPointer(DynArrayAt(i));
    MemFreeAndNil(p);
  }
  SetCount(0);
}

bool SortedCollection::InsertAt(int32_t index, const void* record) {
  void* copy = MemDup(record, recordSize_);
  if (!copy) return false;
  if (DynArrayInsert(index, &copy)) return true;
  MemFreeAndNil(copy);
  return false;
}

void* SortedCollection::ItemOf(const void* element) const { return element ? LoadPointer(element) : nullptr; }

void SortedCollection::FreeItem(void* element) {
  void* p = LoadPointer(element);
  MemFreeAndNil(p);
  std::memcpy(element, &p, sizeof p);
}

}  // namespace zova
