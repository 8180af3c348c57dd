/*
 * Answers address questions over rows that must already be sorted by start and free of overlaps;
 * nothing here checks that. Lookup, Find and Gap share one binary search: the row before its
 * result is the last to start at or before the address, hence the only one that can hold it.
 */
#include "fs/btrfs/btrfs_chunk_map.h"

#include <algorithm>
#include <cstdint>

#include "fs/btrfs/btrfs_key.h"

namespace zova {
namespace {

// The first row starting after the address.
int32_t UpperBound(const std::vector<BtrfsChunkMapEntry>& rows, int64_t logical) {
  const auto it = std::upper_bound(rows.begin(), rows.end(), logical,
                                   [](int64_t a, const BtrfsChunkMapEntry& r) { return a < r.logical; });
  return int32_t(it - rows.begin());
}

// The row's end, held at the largest position rather than wrapping.
int64_t End(const BtrfsChunkMapEntry& r) {
  int64_t end = 0;
  return __builtin_add_overflow(r.logical, r.length, &end) ? INT64_MAX : end;
}

}  // namespace

BtrfsChunkLookup BtrfsChunkMap::Lookup(uint32_t copy, int64_t logical) const {
  BtrfsChunkLookup out;
  const int32_t i = UpperBound(rows, logical) - 1;
  if (i < 0 || logical >= End(rows[size_t(i)])) {
    out.status = kBtrfsBad;
    return out;
  }
  const BtrfsChunkMapEntry& r = rows[size_t(i)];
  out.offsetInChunk = logical - r.logical;
  out.chunkLength = r.length;
  // A row without even copy1 still counts as one copy; its status has to tell that it cannot be
  // read.
  out.copies = r.copy2 != 0 ? 2 : 1;
  if (copy >= out.copies) {
    out.status = kBtrfsBad;
    return out;
  }
  out.status = r.status;
  // This is the start of the copy, without the offset: 0x1FFFFF in a chunk at 0x100000 comes back
  // with offsetInChunk 0xFFFFF still to be added.
  out.deviceOffset = copy == 1 ? r.copy2 : r.copy1;
  return out;
}

int32_t BtrfsChunkMap::Find(int64_t logical) const {
  const int32_t i = UpperBound(rows, logical) - 1;
  return i >= 0 && rows[size_t(i)].logical == logical ? i : -1;
}

BtrfsChunkGap BtrfsChunkMap::Gap(int32_t from, int64_t logical) const {
  BtrfsChunkGap g;
  if (from < 0) {
    g.index = UpperBound(rows, logical);
  } else {
    // from must not lie past the wanted place, since the walk only goes forward.
    g.index = std::min(from, int32_t(rows.size()));
    while (size_t(g.index) < rows.size() && rows[size_t(g.index)].logical <= logical) ++g.index;
  }
  g.previousEnd = logical;
  if (g.index > 0) {
    const BtrfsChunkMapEntry& p = rows[size_t(g.index) - 1];
    // An address inside the row moves on to the row's end.
    g.previousEnd = std::max(logical, End(p));
  }
  g.nextStart = size_t(g.index) < rows.size() ? rows[size_t(g.index)].logical : 0;
  return g;
}

}  // namespace zova
