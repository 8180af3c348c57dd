#pragma once
// Block maps: the check that tells a block of block pointers from other data,
// and the walk of indirect blocks.
#include <cstdint>
#include <span>

#include "fs/ext/ext_tree_walk.h"

namespace zova {

// Whether pointers (the 32-bit words of block ownBlock) plausibly point at
// data (level 0) or at further indirect blocks (level above 0), none beyond
// largestBlock. empty: accepted, but nothing in it to follow.
bool ExtCheckBlockPointers(uint64_t ownBlock, std::span<const uint8_t> pointers, int level, int64_t largestBlock,
                           bool& empty);

// Adds the runs below indirect block block: level 0 points at data, 1 and 2
// at indirect blocks a level lower; fileBlock is the first file block it
// covers. False when the block is no block of pointers.
bool ExtWalkIndirectBlock(ExtTreeWalk& walk, uint64_t block, int level, int64_t fileBlock);

}  // namespace zova
