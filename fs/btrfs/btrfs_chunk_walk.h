#pragma once
// The chunk map of an opened volume, built once from every CHUNK_ITEM of its
// chunk tree so that later mappings are binary searches instead of chunk-tree
// searches.
#include "fs/btrfs/btrfs_mapper.h"

namespace zova {

// Rows in key order, a chunk that overlaps the one before skipped; a striped
// chunk or one wholly on other devices is a row without a copy whose status
// says its bytes cannot be read here. The map is marked complete only when
// the whole chunk tree was read; otherwise it stays unused.
FsStatus BtrfsBuildChunkMap(const BtrfsVolumeAccess& access, uint64_t deviceId, BtrfsChunkMap& map);
// The chunks of a chunk-tree leaf found elsewhere (an older generation, a
// leaf the tree no longer reaches) that fit where the map has no row.
void BtrfsChunkMapAddLeaf(const BtrfsNode& leaf, uint64_t deviceId, BtrfsChunkMap& map);
// The dev extents of a dev-tree leaf: a chunk row of one copy whose length
// an extent of this device has, at another place, takes it as copy 2. Dev
// extents add no rows.
void BtrfsChunkMapAddDevLeaf(const BtrfsNode& leaf, uint64_t deviceId, BtrfsChunkMap& map);

}  // namespace zova
