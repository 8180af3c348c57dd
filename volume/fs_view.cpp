/*
 * Answers which item of a file-system view owns a cluster, and where in the item's file that
 * cluster lies. A lookup goes from the cluster map to an owner key, from the key through keyMap
 * and itemNumbers to a node or an item within it, and on request through the file's streams to an
 * extent. The item and stream methods of FsView itself answer no, so that last step needs a
 * derived view. While mapBuilt is clear, the map counts as absent.
 */
#include "volume/fs_view.h"

#include <algorithm>

#include "volume/cluster_map_hooks.h"
#include "volume/file_ref.h"
#include "volume/reader.h"
#include "volume/vfs_node_text.h"

namespace zova {

namespace {

constexpr int32_t kPathPartMinRoom = 40;

}  // namespace

int64_t ItemNumberTable::At(int32_t index) const {
  if (index < 0 || index >= Capacity()) return 0;
  // The high part is a signed 16-bit number, so the two halves give back values of up to 48 bits,
  // negative ones included.
  const int64_t high = high_.empty() ? 0 : int64_t(high_[size_t(index)]);
  return int64_t(low_[size_t(index)]) | (high << 32);
}

bool ItemNumberTable::Set(int32_t index, int64_t value) {
  if (index < 0) return false;
  if (index >= Capacity()) {
    // Grows to the next multiple of kStep; with a step of 100, index 250 would give (2 + 1) * 100
    // = 300.
    const size_t capacity = (size_t(index) / kStep + 1) * kStep;
    low_.resize(capacity);
    if (!high_.empty()) high_.resize(capacity);
  }
  const int16_t high = int16_t(value >> 32);
  // The high halves take memory only from the first value that needs one; entries already set get
  // a high half of 0.
  if (high != 0 && high_.empty()) high_.resize(low_.size());
  low_[size_t(index)] = uint32_t(value);
  if (!high_.empty()) high_[size_t(index)] = high;
  return true;
}

void ItemNumberTable::Clear() {
  low_.clear();
  high_.clear();
}

FsView::FsView(const VfsTreeSource& source, int32_t entryRecordSize) : VfsTree(source, entryRecordSize) {
  if (!reader) return;
  clusterAreaStart = reader->DisplayStartLba();
  firstCluster = reader->RegionOrigin();
  clusterSize = int32_t(reader->runSource.unitSize);
}

FsView::~FsView() { FsViewFreeClusterMap(*this); }

bool FsView::FsViewOpenItemRecord(VfsItemId, uint16_t, intptr_t, FileRef*) { return false; }

bool FsView::FsViewItemInfo(VfsItemId, char16_t*, int32_t&, int32_t, FileRef*, intptr_t) { return false; }

bool FsView::FsViewNextStream(VfsItemId, int32_t, FileRef&, intptr_t) { return false; }

bool FsView::FsViewHasClusterMap() { return clusterMap && mapBuilt; }

bool FsView::FsViewExpandNode(int32_t, intptr_t, bool& aborted, bool, bool) {
  aborted = false;
  return false;
}

IntervalList* FsView::FsViewClusterMap() { return mapBuilt ? clusterMap.get() : nullptr; }

bool FsViewOwnerToItem(const FsView& view, int64_t key, VfsItemId& item) {
  const ItemNumberTable& numbers = view.itemNumbers;
  if (!numbers.HasLow() || key < 0) return false;
  if (view.keyMap.Capacity() != 0) {
    if (key > view.keyMapLimit) return false;
    // The clamp keeps a large key from wrapping in the cast; an entry of 0 means that no item has
    // the key.
    key = view.keyMap.At(int32_t(std::min<int64_t>(key, INT32_MAX)));
    if (key == 0) return false;
  }
  // The first node numbered above the key.
  int32_t low = 0;
  int32_t high = std::min(view.NodeCount(), numbers.Capacity());
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (numbers.At(middle) > key)
      high = middle;
    else
      low = middle + 1;
  }
  if (low == 0) return false;
  const int32_t node = low - 1;
  const int64_t first = numbers.At(node);
  // With nodes numbered 1, 5 and 9, key 5 is node 1 itself and key 7 is item 7 - 5 - 1 = 1 inside
  // node 1; the numbers have to ascend for the search to work.
  item = {node, first == key ? kNodeItself : int32_t(key - first - 1)};
  return true;
}

BlockOwnerResult FsViewBlockOwner(FsView& view, int32_t& cursor, int64_t cluster) {
  BlockOwnerResult r;
  if (!view.clusterMap || !view.mapBuilt) {
    cursor = -1;
    r.next = cluster;
    return r;
  }
  const IntervalLookup hit = view.clusterMap->IntervalListLookup(cursor, cluster, true);
  r.start = hit.start;
  r.length = hit.length;
  r.next = hit.nextStart;
  if (!hit.inside) return r;
  r.found = FsViewOwnerToItem(view, hit.owner & kOwnerKeyMask, r.item);
  return r;
}

ClusterOwnerResult FsView::FsViewClusterOwner(int32_t remainder, int32_t& cursor, int64_t cluster, OwnerOpen& open) {
  ClusterOwnerResult r;
  if (cluster < firstCluster) {
    cursor = -1;
    r.next = cluster;
    return r;
  }
  const BlockOwnerResult owner = FsViewBlockOwner(*this, cursor, cluster);
  r.start = owner.start;
  r.end = owner.start + owner.length;
  r.next = owner.next;
  if (!owner.found) return r;
  r.item = owner.item;
  if (!open.file) return r;
  // From here on found is set only if an extent holds the cluster, though item already names the
  // owner.
  if (!FsViewItemInfo(owner.item, open.path, open.room, open.mode ? open.mode : 1, open.file, open.extra)) return r;
  for (;;) {
    FileRef& file = *open.file;
    const RegionHit hit = file.reader ? FsReaderReadToExtents(*file.reader, file.handle, nullptr, cluster, 0, 0)
                                      : RegionHit{};
    if (hit.fileBlock != -1) {
      r.start = std::max(r.start, hit.first);
      r.end = std::min(r.end, hit.end);
      r.fileCluster = hit.fileBlock;
      // Turns the position into a byte offset in the file: file cluster 3 of 4096 bytes and
      // remainder 100 give 12388.
      const BlockPosition at = FileRefSplitOffset(file, hit.fileBlock * clusterSize + remainder);
      file.editorPosition = at.block;
      file.editorField = at.remainder;
      r.found = true;
      return r;
    }
    if (!FsViewNextStream(owner.item, open.mode, file, open.extra)) return r;
  }
}

void FsViewFreeClusterMap(FsView& view, bool notify) {
  // Cleared before the hook runs, so that FsViewClusterMap answers null there while the map and
  // tables still exist.
  view.mapBuilt = 0;
  if (notify) MapHooks().MapChanged(view);
  view.clusterMap.reset();
  view.itemNumbers.Clear();
  view.keyMap.Clear();
}

int32_t FsViewAppendPathPart(FsView& view, VfsItemId item, char16_t* buffer, int32_t& room) {
  if (room < kPathPartMinRoom) return 0;
  // An item that is not a node gets only two thirds of the room, 60 of 90.
  const int32_t limit = VfsItemIsNode(item) ? room : 2 * room / 3;
  int32_t n = VfsItemPath(view, item, buffer, false, limit);
  if (n < room && (n == 0 || buffer[n - 1] != u'\\')) {
    buffer[n++] = u'\\';
    buffer[n] = 0;
  }
  room -= n;
  return n;
}

}  // namespace zova
