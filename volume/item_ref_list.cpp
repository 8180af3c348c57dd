#include "volume/item_ref_list.h"

#include <cstring>

#include "volume/row_compare.h"
#include "volume/volume_settings.h"

namespace zova {

namespace {

constexpr int32_t kWideKeySize = 8;
constexpr int32_t kNarrowKeySize = 4;

int32_t Word(const uint8_t* p, int32_t i) {
  int32_t v;
  std::memcpy(&v, p + size_t(i) * sizeof(int32_t), sizeof v);
  return v;
}

void SetWord(uint8_t* p, int32_t i, int32_t v) { std::memcpy(p + size_t(i) * sizeof(int32_t), &v, sizeof v); }

int32_t SlotWord(const ItemRefList& list) { return list.Wide() ? 2 : 1; }

VfsItemId NodeKeyId(int32_t key) { return VfsItemId{int32_t(uint32_t(key) & ~kItemRefNodeKey), kVfsIterNodeItem}; }

VfsItemId Normalised(VfsItemId id) {
  if (VfsItemIsNode(id)) id.entry = kVfsIterNodeItem;
  return id;
}

int32_t NarrowKey(VfsItemId id) {
  return VfsItemIsNode(id) ? int32_t(uint32_t(id.node) | kItemRefNodeKey) : id.entry;
}

bool WideMissesCounted(const ItemRefList& list) { return list.misses <= VolSettings().fileCacheSize; }

// Whether a cached record belongs to the list, and under which key.
bool BelongsToList(const ItemRefList& list, VfsItemId id, bool withNodes) {
  if (list.Wide()) return !VfsItemIsNode(id) || withNodes;
  if (!VfsItemIsNode(id)) return id.node == list.listedNode;
  const VfsTree& tree = *list.volume;
  return id.node == list.listedNode || (tree.InRange(id.node) && tree.Node(id.node).parent == list.listedNode);
}

}  // namespace

VfsItemId ItemRefKeyOf(const ItemRefList& list, const ItemRefLookupRecord& lookup) {
  if (list.Wide()) return Normalised(lookup.wideKey);
  if (uint32_t(lookup.narrowKey) & kItemRefNodeKey) return NodeKeyId(lookup.narrowKey);
  return VfsItemId{list.listedNode, lookup.narrowKey};
}

ItemRefList::ItemRefList(VfsTree* tree) : volume(tree) { ItemRefListReset(*this, false); }

void ItemRefListReset(ItemRefList& list, bool wide) {
  list.rows.SegArrayInit();
  list.rows.SetElementSize(wide ? kItemRefWideSize : kItemRefNarrowSize);
  ItemRefIndexReset(list);
}

void ItemRefElement(const ItemRefList& list, VfsItemId id, int32_t slot, uint8_t* element) {
  if (list.Wide()) {
    id = Normalised(id);
    SetWord(element, 0, id.node);
    SetWord(element, 1, id.entry);
  } else {
    SetWord(element, 0, NarrowKey(id));
  }
  SetWord(element, SlotWord(list), slot);
}

VfsItemId ItemRefElementId(const ItemRefList& list, const uint8_t* element) {
  if (list.Wide()) return VfsItemId{Word(element, 0), Word(element, 1)};
  const int32_t key = Word(element, 0);
  if (uint32_t(key) & kItemRefNodeKey) return NodeKeyId(key);
  return VfsItemId{list.listedNode, key};
}

VfsItemId ItemRefListGet(const ItemRefList& list, int32_t row) {
  const uint8_t* element = list.rows.SegArrayAt(row);
  return element ? ItemRefElementId(list, element) : VfsItemId{-1, kVfsNodeItem};
}

int32_t ItemRefListFind(const ItemRefList& list, VfsItemId id) {
  if (!list.Wide() && !VfsItemIsNode(id) && id.node != list.listedNode) return -1;
  uint8_t key[kItemRefWideSize];
  ItemRefElement(list, id, 0, key);
  return list.rows.SegArrayFindBytes(key, list.Wide() ? kWideKeySize : kNarrowKeySize);
}

void ItemRefIndexReset(ItemRefList& list) {
  list.keyIndex.SegArrayInit();
  list.keyIndex.SetElementSize(list.rows.ElementSize());
  list.hits = 0;
  list.misses = 0;
}

void ItemRefIndexFree(ItemRefList& list) {
  list.keyIndex.SegArrayFree();
  list.hits = 0;
  list.misses = 0;
}

void ItemRefIndexBuild(ItemRefList& list, bool withNodes) {
  ItemRefIndexReset(list);
  const int32_t keySize = list.Wide() ? kWideKeySize : kNarrowKeySize;
  list.volume->Cache().ItemCacheForEach([&](const VfsEntryRecord& record, int32_t slot) {
    if (!BelongsToList(list, record.id, withNodes)) return false;
    uint8_t element[kItemRefWideSize];
    ItemRefElement(list, record.id, slot, element);
    const SegSearchResult found = list.keyIndex.SegArraySearch(element, keySize);
    if (found.element) return true;  // a second record of the key: forgotten
    list.keyIndex.SegArrayInsert(found.pos, element, nullptr, 0);
    return false;
  });
}

void ItemRefLookup(ItemRefList& list, ItemRefLookupRecord& lookup) {
  int32_t& slot = list.Wide() ? lookup.wideSlot : lookup.narrowSlot;
  slot = 0;
  if (list.keyIndex.Count() == 0) return;
  uint8_t key[kItemRefWideSize];
  ItemRefElement(list, ItemRefKeyOf(list, lookup), 0, key);
  const SegSearchResult found = list.keyIndex.SegArraySearch(key, list.Wide() ? kWideKeySize : kNarrowKeySize);
  if (!found.element) {
    if (!list.Wide() || WideMissesCounted(list)) ++list.misses;
    return;
  }
  slot = Word(found.element, SlotWord(list));
  // An index that answered as many hits as it holds has served its purpose.
  if (++list.hits >= list.keyIndex.Count()) ItemRefIndexFree(list);
}

void ItemRefLookupNode(ItemRefList& list, int32_t node, ItemRefLookupRecord& lookup) {
  lookup.wideKey = VfsItemId{node, kVfsIterNodeItem};
  lookup.narrowKey = int32_t(uint32_t(node) | kItemRefNodeKey);
  ItemRefLookup(list, lookup);
}

void ItemRefLookupItem(ItemRefList& list, int32_t node, int32_t entry, ItemRefLookupRecord& lookup) {
  if (entry < 0) {
    ItemRefLookupNode(list, node, lookup);
    return;
  }
  lookup.wideKey = VfsItemId{node, entry};
  lookup.narrowKey = entry;
  ItemRefLookup(list, lookup);
}

ItemRefLookupRecord* ItemRefLookupWide(ItemRefList& list, VfsItemId id, ItemRefLookupRecord& lookup) {
  if (!list.Wide()) return nullptr;
  lookup.wideKey = Normalised(id);
  lookup.wideSlot = 0;
  if (WideMissesCounted(list)) ItemRefLookup(list, lookup);
  return &lookup;
}

namespace {

// The cache request of a row: its key, hint, extra value and flags.
struct RowRequest {
  VfsItemId key;
  int32_t* slot;
  intptr_t extra;
  bool force;
  bool complete;
};

RowRequest RequestOf(ItemRefList& list, ItemRefLookupRecord& lookup, ItemRefRequest request) {
  int32_t& slot = list.Wide() ? lookup.wideSlot : lookup.narrowSlot;
  if (slot == 0 && request != ItemRefRequest::Plain) ItemRefLookup(list, lookup);
  const bool force = request != ItemRefRequest::Plain;
  return RowRequest{ItemRefKeyOf(list, lookup), &slot,
                    list.passExtra && request != ItemRefRequest::CompleteBare ? list.extra : 0, force,
                    force && request != ItemRefRequest::Forced};
}

}  // namespace

bool ItemRefFetch(ItemRefList& list, ItemRefLookupRecord& lookup, ItemRefRequest request, void* out, int32_t size) {
  if (list.volume->entriesUnavailable || size <= 0) return false;
  const RowRequest r = RequestOf(list, lookup, request);
  return list.volume->Cache().ItemCacheFetch(r.key, *r.slot, r.extra, out, size, r.force, r.complete) == size;
}

const VfsEntryRecord* ItemRefFetchRecord(ItemRefList& list, ItemRefLookupRecord& lookup, ItemRefRequest request) {
  if (list.volume->entriesUnavailable) return nullptr;
  const RowRequest r = RequestOf(list, lookup, request);
  return list.volume->Cache().ItemCacheFetchRecord(r.key, *r.slot, r.extra, r.force, r.complete);
}

namespace {

// One sorted insertion: the new row against probed rows, fetching records
// only when the row groups are equal.
class SortedInserter {
 public:
  SortedInserter(SegArray& array, const uint8_t* element, ItemRefList& list, int32_t column)
      : array_(array), list_(list), column_(column), id_(ItemRefElementId(list, element)) {
    std::memcpy(element_, element, size_t(array.ElementSize()));
    recordSize_ = list.volume->EntryRecordSize();
  }

  bool Run();

 private:
  int Compare(SegPos p);
  bool FetchNew();
  const VfsEntryRecord* ProbedRecord(SegPos p);
  bool InsertAt(SegPos p);

  SegArray& array_;
  ItemRefList& list_;
  int32_t column_;
  VfsItemId id_;
  uint8_t element_[kItemRefWideSize] = {};
  int32_t recordSize_;
  bool newFetched_ = false;
  bool newOk_ = false;
};

ItemRefLookupRecord LookupOf(VfsItemId id, int32_t slot) {
  ItemRefLookupRecord lookup;
  lookup.wideKey = Normalised(id);
  lookup.wideSlot = slot;
  lookup.narrowKey = NarrowKey(id);
  lookup.narrowSlot = slot;
  return lookup;
}

bool SortedInserter::FetchNew() {
  if (newFetched_) return newOk_;
  newFetched_ = true;
  list_.newRecord.resize(size_t(recordSize_));
  ItemRefLookupRecord lookup = LookupOf(id_, Word(element_, SlotWord(list_)));
  newOk_ = ItemRefFetch(list_, lookup, ItemRefRequest::Forced, list_.newRecord.data(), recordSize_);
  if (newOk_) SetWord(element_, SlotWord(list_), list_.Wide() ? lookup.wideSlot : lookup.narrowSlot);
  return newOk_;
}

const VfsEntryRecord* SortedInserter::ProbedRecord(SegPos p) {
  if (const uint8_t* side = array_.SideRecordAt(p)) return reinterpret_cast<const VfsEntryRecord*>(side);
  uint8_t* probed = array_.ElementAt(p);
  ItemRefLookupRecord lookup = LookupOf(ItemRefElementId(list_, probed), Word(probed, SlotWord(list_)));
  const VfsEntryRecord* record = ItemRefFetchRecord(list_, lookup, ItemRefRequest::Forced);
  if (!record) return nullptr;
  SetWord(probed, SlotWord(list_), list_.Wide() ? lookup.wideSlot : lookup.narrowSlot);
  // The first record fetched in a block stays: that is the block's last row,
  // which every later search of the block probes first.
  if (!array_.HasSideRecord(p.block)) array_.SetSideRecord(p, record, recordSize_);
  return record;
}

// The new row against the row at p: >0 behind it, <0 before it.
int SortedInserter::Compare(SegPos p) {
  const VfsItemId probed = ItemRefElementId(list_, array_.ElementAt(p));
  if (const int r = VfsRowGroupCompare(*list_.volume, id_, probed)) return r;
  if (column_ == kRowColumnNone) return 1;
  const VfsEntryRecord* other = FetchNew() ? ProbedRecord(p) : nullptr;
  if (!other) return -1;
  return list_.volume->CompareRows(*reinterpret_cast<const VfsEntryRecord*>(list_.newRecord.data()), *other, column_,
                                   list_.descending);
}

bool SortedInserter::InsertAt(SegPos p) {
  const void* side = newOk_ ? list_.newRecord.data() : nullptr;
  return array_.SegArrayInsert(p, element_, side, side ? recordSize_ : 0);
}

bool SortedInserter::Run() {
  if (array_.Count() == 0) return InsertAt(array_.End());
  // Rows mostly come in order: one look at the last row settles an append.
  const SegPos last = array_.Last();
  const int vsLast = Compare(last);
  if (vsLast > 0) return InsertAt(array_.End());
  if (vsLast == 0) return InsertAt(last);
  int32_t lo = 0;
  int32_t hi = array_.BlocksInUse() - 1;  // the last block's last row is known to follow
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const SegPos end{mid, array_.BlockUsed(mid) - 1};
    const int r = Compare(end);
    if (r == 0) return InsertAt(end);
    if (r > 0) lo = mid + 1;
    else hi = mid;
  }
  int32_t first = 0;
  int32_t rest = array_.BlockUsed(lo) - 1;  // the block's last row follows
  while (first < rest) {
    const int32_t mid = (first + rest) / 2;
    const int r = Compare(SegPos{lo, mid});
    if (r == 0) return InsertAt(SegPos{lo, mid});
    if (r > 0) first = mid + 1;
    else rest = mid;
  }
  return InsertAt(SegPos{lo, first});
}

}  // namespace

bool SegArraySortedInsert(SegArray& array, const uint8_t* element, ItemRefList& list, int32_t column) {
  if (array.ElementSize() != list.rows.ElementSize()) return false;
  return SortedInserter(array, element, list, column).Run();
}

}  // namespace zova
