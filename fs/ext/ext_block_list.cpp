/*
 * Turns the bytes of an inode into a list of block runs. ExtBuildBlockList checks the block size
 * and inode first, lets inline files go with a damage check alone, and otherwise sets the limits
 * of an ExtTreeWalk before handing it to the extent walk or to WalkBlockMap. The walk adds runs to
 * the caller's list and gathers status and damage, which are copied into the result at the end.
 */
#include "fs/ext/ext_block_list.h"

#include <algorithm>

#include "fs/ext/ext_blockmap.h"
#include "fs/ext/ext_extent.h"
#include "fs/ext/ext_inline.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_runs.h"

namespace zova {
namespace {

constexpr uint32_t kSectorBytes = 512;

// Adding the remainder's one after dividing avoids the overflow that value + divisor - 1 could
// have. 1025 / 1024 gives 1 + 1 = 2.
uint64_t CeilDiv(uint64_t value, uint64_t divisor) { return value / divisor + (value % divisor != 0); }

// Fast symbolic links and inline data own no data blocks, their size fits
// the block array (with inline data and its attribute), and without
// checksums the checksum word is reserved.
bool InlineDamaged(const ExtInode& inode, std::span<const uint8_t> bytes, const ExtParams& params) {
  const bool checksummed = params.roCompatFeatures & kExtRoCompatMetadataCsum;
  const size_t room = kExtBlockArrayBytes + ((inode.flags & kExtFlagInlineData) ? ExtInlineDataTail(bytes).size() : 0);
  return ExtInodeDataSectors(inode, params.blockSize) != 0 ||
         (params.is64Bit && !checksummed && inode.checksumLow != 0) || inode.sizeLow > room ||
         ((params.roCompatFeatures & kExtRoCompatLargeFile) && inode.sizeHigh != 0);
}

// The tree blocks a walk may read: no more than the inode owns, or its size
// covers when damage cleared that count, and never more than the volume has.
uint64_t TreeBlockBudget(const ExtInode& inode, uint32_t blockSize, int64_t largestBlock) {
  const uint64_t owned = CeilDiv(ExtInodeDataSectors(inode, blockSize), blockSize / kSectorBytes);
  const uint64_t covered = CeilDiv(ExtInodeFileSize(inode), blockSize);
  const uint64_t volume = largestBlock < 0 ? 0 : uint64_t(largestBlock) + 1;
  // The two counts are added: 305 blocks owned and 300 covered allow 605 reads on a volume of 4096
  // blocks.
  return std::min(volume, owned + std::min(covered, volume));
}

// Goes in ascending file order, because the end of the list is what is compared with blockLimit. A
// zero pointer adds nothing; the hole appears as a run of zeros once a later block is added.
void WalkBlockMap(ExtTreeWalk& walk, const ExtInode& inode) {
  for (int k = 0; k < kExtDirectPointers; ++k) {
    if (ExtentListEnd(walk.list) >= walk.blockLimit) return;
    const uint32_t p = inode.Pointer(k);
    if (p != 0 && !ExtAddBlockRun(walk.list, kFsOk, true, k, p, 1)) walk.MarkDamaged();
  }
  const int64_t per = walk.blockSize / 4;
  // The first file block below each tree: with 1 KiB blocks per is 256, giving 12, 268 and 65804.
  const int64_t first[] = {kExtDirectPointers, kExtDirectPointers + per, kExtDirectPointers + per + per * per};
  for (int level = 0; level < 3; ++level) {
    const uint32_t p = inode.Pointer(kExtDirectPointers + level);
    if (ExtentListEnd(walk.list) < walk.blockLimit && p != 0) ExtWalkIndirectBlock(walk, p, level, first[level]);
  }
}

}  // namespace

ExtBlockListResult ExtBuildBlockList(ExtBlockSource& source, const ExtParams& params,
                                     std::span<const uint8_t> inodeBytes, uint64_t sizeLimit, ExtentList& list) {
  // Emptied before any check, so a failed build leaves no runs of an earlier file.
  BlockFree(list);
  ExtBlockListResult result;
  ExtInode inode;
  if (!ExtBlockSizeValid(params.blockSize) || !ExtParseInode(inodeBytes, inode)) {
    result.status = kFsNotMapped;
    result.damaged = true;
    return result;
  }
  const uint32_t blockSize = params.blockSize;
  if (ExtInodeIsInline(inode, blockSize)) {
    result.damaged = InlineDamaged(inode, inodeBytes, params);
    return result;
  }
  ExtTreeWalk walk{source, blockSize, list};
  // Becomes -1 when less than one block is reachable, which makes the tree budget 0.
  walk.largestBlock = int64_t(source.ReachableBytes() / blockSize) - 1;
  walk.treeBlocksLeft = TreeBlockBudget(inode, blockSize, walk.largestBlock);
  const bool extents = inode.flags & kExtFlagExtents;
  const uint64_t size = ExtInodeFileSize(inode);
  // An extent tree without a size limit keeps the walk's default blockLimit, so extents past the
  // size are listed too. A block map stops at the file size in any case.
  if (sizeLimit != 0 || !extents)
    walk.blockLimit = int64_t(CeilDiv(sizeLimit == 0 ? size : std::min(sizeLimit, size), blockSize));
  if (extents) {
    result.mapped = ExtWalkExtentNode(walk, inode.blockArray, -1, 0, kExtFileBlockRange);
  } else {
    WalkBlockMap(walk, inode);
    result.mapped = true;
  }
  result.status = walk.status;
  result.damaged = walk.damaged;
  return result;
}

}  // namespace zova
