#include "volume/item_ref_list.h"

#include <cstring>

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

ItemRefLookupRecord LookupOf(VfsItemId id, int32_t slot) {
  ItemRefLookupRecord lookup;
  lookup.wideKey = Normalised(id);
  lookup.wideSlot = slot;
  lookup.narrowKey = NarrowKey(id);
  lookup.narrowSlot = slot;
  return lookup;
}

}  // namespace

const VfsEntryRecord* ItemRefElementRecord(ItemRefList& list, uint8_t* element) {
  ItemRefLookupRecord lookup = LookupOf(ItemRefElementId(list, element), Word(element, SlotWord(list)));
  const VfsEntryRecord* record = ItemRefFetchRecord(list, lookup, ItemRefRequest::Forced);
  if (record) SetWord(element, SlotWord(list), list.Wide() ? lookup.wideSlot : lookup.narrowSlot);
  return record;
}

}  // namespace zova
