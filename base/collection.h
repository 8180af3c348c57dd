#pragma once
// Collections: a DynArray whose items are freed one by one through FreeItem,
// and the searchable kind that adds an order (Compare), search and ordered
// insertion. Derived types override single operations.
//
// A base destructor cannot reach an override: a type that overrides
// CollectionFreeAllItems or FreeItem calls CollectionFreeAllItems from its own
// destructor.
#include <cstdint>

#include "base/dyn_array.h"

namespace zova {

class Collection : public DynArray {
 public:
  Collection(int32_t capacity, uint32_t elementSize, uint32_t growthStep)
      : DynArray(capacity, elementSize, growthStep) {}
  ~Collection() override;

  // FreeItem on the element, then the element is deleted.
  virtual void CollectionFreeAt(int32_t index);
  // FreeItem on every element, last first; the count becomes 0.
  virtual void CollectionFreeAllItems();
  virtual bool InsertAt(int32_t index, const void* record);
  // The item an element (given by its address) stands for.
  virtual void* ItemOf(const void* element) const;
  virtual void* At(int32_t index) const;  // null out of range
  virtual void FreeItem(void* element);
};

class SearchableCollection : public Collection {
 public:
  SearchableCollection(int32_t capacity, uint32_t elementSize, uint32_t growthStep)
      : Collection(capacity, elementSize, growthStep) {}

  bool Duplicates() const { return duplicates_; }
  void SetDuplicates(bool allowed) { duplicates_ = allowed; }

  // Negative, 0 or positive as the key orders before, with or after the item.
  virtual int Compare(const void* key, const void* item) const;
  // Copies the element's bytes; nothing for an index out of range.
  virtual void GetAt(int32_t index, void* destination) const;
  // The first element whose leading word equals the one at value, else -1.
  // The word is pointer-wide (the items are usually pointers), or the whole
  // element when that is smaller.
  virtual int32_t IndexOf(const void* value) const;
  // Binary search by Compare; *index gets the match or the insertion point.
  virtual bool SortedCollectionSearch(const void* key, int32_t* index) const;
  // Inserts in order (InsertAt); with an equal item present and duplicates
  // not allowed, that item's index and nothing inserted. -1 on failure.
  virtual int32_t SortedCollectionInsert(const void* record);

 private:
  bool duplicates_ = false;
};

}  // namespace zova
