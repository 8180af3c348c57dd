/*
 * Fills the chunk map from tree items. BtrfsBuildChunkMap starts it afresh by walking the chunk
 * tree; the two Add functions work from single leaves and leave the complete flag as it is.
 * ChunkRow decides for tree and leaf alike what counts as a chunk, and its callers keep the rows
 * sorted and free of overlaps, which the map's binary searches depend on. A dev-tree leaf can only
 * complete rows already there, so it has to come after the chunks it refers to.
 */
#include "fs/btrfs/btrfs_chunk_walk.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_dir_iter.h"

namespace zova {
namespace {

// Chunks start on sector boundaries; a key offset that does not is no chunk.
constexpr uint64_t kChunkAlign = 512;
// DEV_EXTENT: chunk_tree, chunk_objectid, chunk_offset, length, chunk-tree uuid.
constexpr uint32_t kDevExtentChunkOffset = 16;
constexpr uint32_t kDevExtentLength = 24;
constexpr uint32_t kDevExtentBytes = 48;

int64_t RowEnd(const BtrfsChunkMapEntry& r) {
  int64_t end = 0;
  return __builtin_add_overflow(r.logical, r.length, &end) ? INT64_MAX : end;
}

// Copy n of the chunk from its start; 0 when this device holds no such copy.
int64_t CopyOffset(const BtrfsItem& item, uint64_t deviceId, uint32_t copy, FsStatus& status) {
  const BtrfsChunkMapping m = BtrfsChunkMapCopy(item.data, item.size, deviceId, copy, 0);
  status = m.status;
  // A position too large for int64_t becomes 0 while status may still be kFsOk, so callers must
  // test the offset as well.
  return m.physical <= uint64_t(INT64_MAX) ? int64_t(m.physical) : 0;
}

// False means the item is no usable chunk. True with a copy1 of 0 still claims the address range,
// and the row's status says why nothing can be read there.
bool ChunkRow(const BtrfsItem& item, uint64_t deviceId, FsStatus leafStatus, BtrfsChunkMapEntry& row) {
  if (item.key.objectid != kBtrfsFirstChunkTree || item.key.type != kBtrfsChunkItem) return false;
  if (item.key.offset % kChunkAlign != 0 || item.key.offset > uint64_t(INT64_MAX)) return false;
  if (item.size < kBtrfsChunkMinBytes) return false;
  const uint64_t length = LoadLe64(item.data + btrfs_chunk::kLength);
  if (length == 0 || length > uint64_t(INT64_MAX)) return false;
  row = BtrfsChunkMapEntry();
  row.logical = int64_t(item.key.offset);
  row.length = int64_t(length);
  FsStatus status = kFsOk;
  row.copy1 = CopyOffset(item, deviceId, 0, status);
  if (row.copy1 == 0) {
    row.status = status != kFsOk ? status : kBtrfsBad;
    return true;
  }
  FsStatus second = kFsOk;
  // The status in second is dropped: a sound chunk of one copy gives kBtrfsBad here.
  row.copy2 = CopyOffset(item, deviceId, 1, second);
  row.status = leafStatus;
  return true;
}

}  // namespace

FsStatus BtrfsBuildChunkMap(const BtrfsVolumeAccess& access, uint64_t deviceId, BtrfsChunkMap& map) {
  map.rows.clear();
  map.complete = false;
  if (!access.chunkRoot) return kBtrfsBad;
  BtrfsDirIter iter;
  FsStatus status = kFsOk;
  // The chunk tree's own blocks map through the system chunk array.
  if (!iter.Open(access, access.chunkRoot, nullptr, true, status)) return status != kFsOk ? status : kBtrfsBad;
  std::vector<BtrfsChunkMapEntry> rows;
  do {
    BtrfsChunkMapEntry row;
    // In a do-while, continue goes to the condition, so a skipped item still moves the iterator
    // on.
    if (!iter.AtLeaf() || !ChunkRow(iter.Item(), deviceId, iter.Node()->status, row)) continue;
    if (!rows.empty() && row.logical < RowEnd(rows.back())) continue;
    rows.push_back(row);
  } while (iter.Next(status));
  iter.Close();
  // Rows read before an error are kept, but only a walk that ends with kFsOk marks the map
  // complete.
  map.rows = std::move(rows);
  map.complete = status == kFsOk;
  return status;
}

void BtrfsChunkMapAddLeaf(const BtrfsNode& leaf, uint64_t deviceId, BtrfsChunkMap& map) {
  if (!leaf.IsLeaf()) return;
  BtrfsItem item;
  for (uint32_t i = 0; i < leaf.ItemLimit(); ++i) {
    BtrfsChunkMapEntry row;
    if (!BtrfsNodeItem(leaf, i, item) || !ChunkRow(item, deviceId, leaf.status, row)) continue;
    const auto at = std::upper_bound(map.rows.begin(), map.rows.end(), row.logical,
                                     [](int64_t logical, const BtrfsChunkMapEntry& r) { return logical < r.logical; });
    // A chunk that overlaps either neighbour is left out, so the rows already there win. With a
    // row from 0x100000 to 0x200000, a chunk at 0x180000 is dropped.
    if (at != map.rows.begin() && RowEnd(*(at - 1)) > row.logical) continue;
    if (at != map.rows.end() && RowEnd(row) > at->logical) continue;
    map.rows.insert(at, row);
  }
}

void BtrfsChunkMapAddDevLeaf(const BtrfsNode& leaf, uint64_t deviceId, BtrfsChunkMap& map) {
  if (!leaf.IsLeaf()) return;
  BtrfsItem item;
  for (uint32_t i = 0; i < leaf.ItemLimit(); ++i) {
    if (!BtrfsNodeItem(leaf, i, item) || item.key.type != kBtrfsDevExtent || item.key.objectid != deviceId) continue;
    if (item.size < kDevExtentBytes || item.key.offset % kChunkAlign != 0 || item.key.offset == 0 ||
        item.key.offset > uint64_t(INT64_MAX))
      continue;
    const uint64_t chunk = LoadLe64(item.data + kDevExtentChunkOffset);
    if (chunk > uint64_t(INT64_MAX)) continue;
    const int32_t r = map.Find(int64_t(chunk));
    if (r < 0) continue;
    BtrfsChunkMapEntry& row = map.rows[size_t(r)];
    const int64_t physical = int64_t(item.key.offset);
    // An extent at copy1's own place is the copy already known, so it must not be entered twice.
    // Once copy2 is set, later extents do not replace it.
    if (row.copy2 == 0 && row.copy1 != 0 && uint64_t(row.length) == LoadLe64(item.data + kDevExtentLength) &&
        row.copy1 != physical)
      row.copy2 = physical;
  }
}

}  // namespace zova
