#pragma once
// A panel's row list: item references in the panel's order on a segmented
// array, and a sorted key index that remembers which entry-cache slot holds a
// row's record. Wide lists (search results, rows from many folders) hold
// {item id, slot}; narrow lists (one folder) hold {key, slot}, the key being
// an entry index of the listed folder or a node number with bit 31 set.
#include <cstdint>

#include "volume/segmented_array.h"
#include "volume/vfs_tree.h"

namespace zova {

constexpr int32_t kItemRefWideSize = 12;
constexpr int32_t kItemRefNarrowSize = 8;
constexpr uint32_t kItemRefNodeKey = 0x80000000u;

// Request kinds of a row's record: 0 plain (cached or read when allowed),
// 3 forced, partial records accepted; 1, 2 and 4 forced and complete (4
// without the list's extra value).
enum class ItemRefRequest : int32_t { Plain = 0, Complete = 1, CompleteAlt = 2, Forced = 3, CompleteBare = 4 };

struct ItemRefLookupRecord {
  VfsItemId wideKey;
  int32_t wideSlot = 0;  // 0: not known to be cached
  int32_t narrowKey = 0;
  int32_t narrowSlot = 0;
};

class ItemRefList {
 public:
  explicit ItemRefList(VfsTree* volume);
  ItemRefList(const ItemRefList&) = delete;
  ItemRefList& operator=(const ItemRefList&) = delete;

  bool Wide() const { return rows.ElementSize() == kItemRefWideSize; }

  VfsTree* volume;
  SegArray rows;
  int32_t listedNode = -1;  // of a narrow list
  bool descending = false;  // the panel's sort direction
  intptr_t extra = 0;
  bool passExtra = false;  // hand extra to the entry reads
  SegArray keyIndex;
  int32_t hits = 0;
  int32_t misses = 0;
};

void ItemRefListReset(ItemRefList& list, bool wide);
// The row's item; an invalid id ({-1, -1}) for a row out of range.
VfsItemId ItemRefListGet(const ItemRefList& list, int32_t row);
int32_t ItemRefListFind(const ItemRefList& list, VfsItemId id);
// The row element of an item in this list's form.
void ItemRefElement(const ItemRefList& list, VfsItemId id, int32_t slot, uint8_t* element);
VfsItemId ItemRefElementId(const ItemRefList& list, const uint8_t* element);

void ItemRefIndexReset(ItemRefList& list);
void ItemRefIndexFree(ItemRefList& list);
// Rebuilds the key index from the records in the entry cache that belong to
// the list; a second cached record of one key is forgotten.
void ItemRefIndexBuild(ItemRefList& list, bool withNodes);
void ItemRefLookupNode(ItemRefList& list, int32_t node, ItemRefLookupRecord& lookup);
void ItemRefLookupItem(ItemRefList& list, int32_t node, int32_t entry, ItemRefLookupRecord& lookup);
void ItemRefLookup(ItemRefList& list, ItemRefLookupRecord& lookup);
// The item a lookup record stands for in this list's form.
VfsItemId ItemRefKeyOf(const ItemRefList& list, const ItemRefLookupRecord& lookup);
// Wide lists only; null for a narrow one.
ItemRefLookupRecord* ItemRefLookupWide(ItemRefList& list, VfsItemId id, ItemRefLookupRecord& lookup);
// The row's record through the entry cache; false while the volume's entries
// are unavailable or when fewer than size bytes came.
bool ItemRefFetch(ItemRefList& list, ItemRefLookupRecord& lookup, ItemRefRequest request, void* out, int32_t size);
// As ItemRefFetch, handing out the cached record itself (valid until its
// slot is reused), or null.
const VfsEntryRecord* ItemRefFetchRecord(ItemRefList& list, ItemRefLookupRecord& lookup, ItemRefRequest request);

// The element's record for ordering rows (forced, partial records
// accepted), or null; the element keeps the record's slot as its hint.
const VfsEntryRecord* ItemRefElementRecord(ItemRefList& list, uint8_t* element);

// Inserts the element in the list's order: row groups first, then, for a
// record column, the row order of CompareRows. Each row's record is read
// once, when the order first needs it; its sort key then stays with the row
// until the array is compacted. kRowColumnNone keeps the group order only,
// new rows behind their equals.
bool SegArraySortedInsert(SegArray& array, const uint8_t* element, ItemRefList& list, int32_t column);
// Puts all rows of the list into the order SegArraySortedInsert keeps, all
// at once: for building or re-sorting a whole listing in n log n, where
// inserting rows one by one moves up to a block of rows each time. Rows
// that carry their key (ItemRefListAppendKeyed) are not read again, the
// others once. The rows come out compacted; false, with the rows as they
// were, when memory ran out.
bool ItemRefListSort(ItemRefList& list, int32_t column);
// Appends the element unsorted, carrying the record's sort key for the
// column and the list's direction, for a later ItemRefListSort.
bool ItemRefListAppendKeyed(ItemRefList& list, const uint8_t* element, const VfsEntryRecord& record, int32_t column);

}  // namespace zova
