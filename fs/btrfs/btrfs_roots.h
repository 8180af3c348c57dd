#pragma once
// The roots a volume is opened through: the chunk tree (its blocks mapped
// by the superblock's system chunk array), the root tree, and any tree by
// its ROOT_ITEM; and the check of a parameter record on the device.
#include <cstdint>
#include <memory>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_mapper.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"
#include "partition/copy_state.h"

namespace zova {

BtrfsNodeRef BtrfsReadChunkRoot(BtrfsBlockSource& source, const BtrfsParams& params, FsStatus& status);
BtrfsNodeRef BtrfsReadRootTreeRoot(BtrfsBlockSource& source, const BtrfsParams& params,
                                                 BtrfsChunkMapper& mapper, FsStatus& status);

// The root of a tree by its ROOT_ITEM in the root tree (read when null).
FsStatus BtrfsFindRootItem(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsChunkMapper& mapper,
                           BtrfsNodeRef rootTreeRoot, uint64_t treeId, BtrfsTreeRef& ref);

// The root block of a tree, owned by the tree id. Tree 5 comes from the
// parameters' file-system-tree reference when they hold one; in verify
// mode a ROOT_ITEM that disagrees with it sets mismatch.
BtrfsNodeRef BtrfsReadTreeRoot(BtrfsBlockSource& source, const BtrfsParams& params,
                                             BtrfsChunkMapper& mapper, BtrfsNodeRef rootTreeRoot, bool verify,
                                             uint64_t treeId, FsStatus& status, bool& mismatch);

struct BtrfsOpenedTrees {
  BtrfsNodeRef chunkRoot;
  BtrfsNodeRef rootTreeRoot;
  BtrfsNodeRef fsTreeRoot;  // tree 5, or the tree of the parameters' reference
  int mismatch = 0;         // -1 when the chunk tree could not be read
  FsStatus status = kFsOk;
};

BtrfsOpenedTrees BtrfsOpenTrees(BtrfsBlockSource& source, const BtrfsParams& params, bool verify);

// The verdicts of reading the chunk root and the file-system tree's root:
// 1, 4 when either carries a status, 3 when either cannot be read; a root
// that disagrees with the parameters moves the verdict to the second slot
// and makes the first 3. True when either is usable.
bool BtrfsVerifyParams(BtrfsBlockSource& source, const BtrfsParams& params, CopyState& first, CopyState& second);

}  // namespace zova
