#pragma once
// The in-memory chunk map an opened volume builds from its chunk tree:
// rows sorted by logical start without overlaps. Once complete, every
// logical address of the volume is mapped by a binary search here instead
// of a chunk-tree search.
#include <cstdint>
#include <vector>

#include "volume/fs_status.h"

namespace zova {

struct BtrfsChunkMapEntry {
  int64_t logical = 0;
  int64_t length = 0;
  int64_t copy1 = 0;        // device offsets relative to the volume start
  int64_t copy2 = 0;        // 0: one copy
  FsStatus status = kFsOk;  // of the leaf that gave the row
};

struct BtrfsChunkLookup {
  int64_t deviceOffset = 0;  // 0 not mapped
  int64_t offsetInChunk = 0;
  int64_t chunkLength = 0;
  uint32_t copies = 0;
  FsStatus status = kFsOk;
};

struct BtrfsChunkGap {
  int32_t index = 0;        // where a row for the address goes
  int64_t previousEnd = 0;  // end of the row before, at least the address
  int64_t nextStart = 0;    // start of the row after; 0 none
};

class BtrfsChunkMap {
 public:
  std::vector<BtrfsChunkMapEntry> rows;
  bool complete = false;  // built from the whole chunk tree: mappers use it

  // Copy 0 or 1 of the address.
  BtrfsChunkLookup Lookup(uint32_t copy, int64_t logical) const;
  // The row starting exactly there, or -1.
  int32_t Find(int64_t logical) const;
  // With from < 0 a binary search; otherwise walks on from that row.
  BtrfsChunkGap Gap(int32_t from, int64_t logical) const;
};

}  // namespace zova
