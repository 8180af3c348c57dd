#include "base/collection.h"

#include <algorithm>
#include <cstring>

namespace zova {

Collection::~Collection() { CollectionFreeAllItems(); }

void Collection::CollectionFreeAt(int32_t index) {
  void* element = DynArrayAt(index);
  if (!element) return;
  FreeItem(element);
  DynArrayDelete(index);
}

void Collection::CollectionFreeAllItems() {
  for (int32_t i = Count() - 1; i >= 0; --i) FreeItem(DynArrayAt(i));
  SetCount(0);
}

bool Collection::InsertAt(int32_t, const void*) { return false; }

void* Collection::ItemOf(const void*) const { return nullptr; }

void* Collection::At(int32_t index) const {
  const void* element = DynArrayAt(index);
  return element ? ItemOf(element) : nullptr;
}

void Collection::FreeItem(void*) {}

int SearchableCollection::Compare(const void*, const void*) const { return -1; }

void SearchableCollection::GetAt(int32_t index, void* destination) const {
  if (const void* element = DynArrayAt(index)) std::memcpy(destination, element, ElementSize());
}

int32_t SearchableCollection::IndexOf(const void* value) const {
  const size_t word = std::min<size_t>(ElementSize(), sizeof(void*));
  for (int32_t i = 0; i < Count(); ++i)
    if (std::memcmp(DynArrayAt(i), value, word) == 0) return i;
  return -1;
}

bool SearchableCollection::SortedCollectionSearch(const void* key, int32_t* index) const {
  int32_t low = 0;
  int32_t high = Count();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    *index = middle;
    const int c = Compare(key, At(middle));
    if (c == 0) return true;
    if (c > 0)
      low = middle + 1;
    else
      high = middle;
  }
  *index = high;
  return false;
}

int32_t SearchableCollection::SortedCollectionInsert(const void* record) {
  int32_t index = 0;
  if (SortedCollectionSearch(record, &index) && !Duplicates()) return index;
  return InsertAt(index, record) ? index : -1;
}

}  // namespace zova
