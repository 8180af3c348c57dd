/*
 * Compares and updates the parameter record. Two records match when every part known to both
 * agrees: open generations, levels and totals do not count against a match. Such matching does not
 * chain, since generations 7 and 9 both match 0 but not each other.
 */
#include "fs/btrfs/btrfs_params.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zova {

// The record is saved as a blob: its size and layout are part of the saved
// form, and the module table checks the size at start.
static_assert(sizeof(BtrfsParams) == 2744);
static_assert(offsetof(BtrfsParams, sysChunkArray) == 52 && offsetof(BtrfsParams, chunkRoot) == 2104);
static_assert(offsetof(BtrfsParams, label) == 2200 && offsetof(BtrfsParams, chunkTreeUuid) == 2728);

bool BtrfsTreeRefSame(const BtrfsTreeRef& a, const BtrfsTreeRef& b) {
  if (a.bytenr != b.bytenr) return false;
  if (a.generation != 0 && b.generation != 0 && a.generation != b.generation) return false;
  return a.level == kBtrfsAnyLevel || b.level == kBtrfsAnyLevel || a.level == b.level;
}

bool BtrfsSameParams(const BtrfsParams& a, const BtrfsParams& b, bool strict) {
  if (a.volumeStart != b.volumeStart || std::memcmp(a.fsid, b.fsid, sizeof a.fsid) != 0) return false;
  if (a.nodeSize != b.nodeSize || a.leafSize != b.leafSize) return false;
  if (!BtrfsTreeRefSame(a.chunkRoot, b.chunkRoot)) return false;
  // The chunk array is compared only when a chunk root is known.
  if (a.chunkRoot.bytenr != 0) {
    if (a.sysChunkArraySize != b.sysChunkArraySize) return false;
    // A stored size above 2048 must not carry the comparison past the array.
    const uint32_t n = std::min(a.sysChunkArraySize, kBtrfsSysChunkArrayMax);
    if (std::memcmp(a.sysChunkArray, b.sysChunkArray, n) != 0) return false;
  }
  if (!BtrfsTreeRefSame(a.rootTree, b.rootTree) || !BtrfsTreeRefSame(a.fsTree, b.fsTree)) return false;
  return !strict || a.totalBytes == 0 || b.totalBytes == 0 || a.totalBytes == b.totalBytes;
}

// The first flag set wins and the others are ignored; with none set nothing changes. The value is
// not used for the primary copy.
void BtrfsSetParam(BtrfsParams& p, bool setSize, bool setPrimary, bool setBackup, int64_t value, CopyState rating) {
  if (setSize) {
    p.totalBytes = value;
  } else if (setPrimary) {
    p.primaryVerdict = rating;
  } else if (setBackup) {
    p.backupVerdict = rating;
    p.backupPosition = value;
  }
}

}  // namespace zova
