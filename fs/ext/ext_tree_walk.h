#pragma once
// The state one block-list walk shares between its block-map and
// extent-tree steps: where blocks come from and runs go, the first error,
// and the tree blocks it may still read.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/ext/ext_block_source.h"
#include "volume/extent_list.h"

namespace zova {

struct ExtTreeWalk {
  ExtBlockSource& source;
  uint32_t blockSize;
  ExtentList& list;
  int64_t blockLimit = 0;    // file blocks wanted; 0 all of them
  int64_t largestBlock = 0;  // that a block pointer may name
  // A sound tree has no more blocks than the inode owns: once this many have
  // been read a looping, shared or made-up tree ends.
  uint64_t treeBlocksLeft = 0;
  FsStatus status = kFsOk;  // the first error
  bool damaged = false;

  // Keeps the first error and marks the list damaged.
  void Fail(FsStatus s);
  void MarkDamaged() { damaged = true; }
  // Reads one tree block into buffer (sized here); false, damaged, when the
  // budget is spent. A read error is noted and the bytes are used as read.
  bool ReadTreeBlock(uint64_t block, std::vector<uint8_t>& buffer);
};

}  // namespace zova
