/*
 * Opens trees in the order in which they depend on each other. The chunk root is read without a
 * mapper, the mapper is then built from it, and the root tree and the file-system tree are read
 * through that mapper. A tree's location comes from its ROOT_ITEM, or for tree 5 from the
 * parameters when they hold one. A block that was read with a problem is still returned with its
 * status, so callers must look at both the pointer and the status.
 */
#include "fs/btrfs/btrfs_roots.h"

#include "fs/btrfs/btrfs_block_read.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_path.h"

namespace zova {
namespace {

// Gives a failure that brought no status of its own the value kBtrfsBad, and keeps a more exact
// one such as a read error.
FsStatus OrBad(FsStatus s) { return s != kFsOk ? s : kBtrfsBad; }

BtrfsBlockExpect RootExpect(const BtrfsTreeRef& ref, uint64_t owner) {
  BtrfsBlockExpect e;
  e.bytenr = ref.bytenr;
  e.generation = ref.generation;
  e.level = ref.level;
  e.owner = owner;
  return e;
}

// Generation 0 and kBtrfsAnyLevel in the given reference are open and match whatever was found.
// The block address has to agree in every case.
bool Disagrees(const BtrfsTreeRef& given, const BtrfsTreeRef& found) {
  return found.bytenr != given.bytenr || (given.generation != 0 && found.generation != given.generation) ||
         (given.level != kBtrfsAnyLevel && found.level != given.level);
}

}  // namespace

BtrfsNodeRef BtrfsReadChunkRoot(BtrfsBlockSource& source, const BtrfsParams& params, FsStatus& status) {
  // Without a mapper the block's address can be resolved only from the system chunk array, so an
  // empty array is as final as a missing address.
  if (params.sysChunkArraySize == 0 || params.chunkRoot.bytenr == 0) {
    status = kBtrfsBad;
    return nullptr;
  }
  return BtrfsReadTreeBlock(source, params, nullptr, RootExpect(params.chunkRoot, kBtrfsChunkTreeId), status);
}

BtrfsNodeRef BtrfsReadRootTreeRoot(BtrfsBlockSource& source, const BtrfsParams& params,
                                                 BtrfsChunkMapper& mapper, FsStatus& status) {
  if (params.rootTree.bytenr == 0) {
    status = kBtrfsBad;
    return nullptr;
  }
  return BtrfsReadTreeBlock(source, params, &mapper, RootExpect(params.rootTree, kBtrfsRootTreeId), status);
}

FsStatus BtrfsFindRootItem(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsChunkMapper& mapper,
                           BtrfsNodeRef rootTreeRoot, uint64_t treeId, BtrfsTreeRef& ref) {
  ref = {};
  FsStatus status = kFsOk;
  if (!rootTreeRoot) rootTreeRoot = BtrfsReadRootTreeRoot(source, params, mapper, status);
  if (!rootTreeRoot) return OrBad(status);
  // For a root the caller passed in, no read happened here, so the status stored in the node is
  // the one to carry on.
  if (status == kFsOk) status = rootTreeRoot->status;
  BtrfsTreePath path(source, params, &mapper);
  BtrfsSearchKey key;
  key.objectid = treeId;
  key.type = kBtrfsRootItem;
  // The caller knows the tree id but not the offset part of the ROOT_ITEM's key. The id and type
  // must still match exactly, or a neighbouring tree's item could be taken.
  key.ignoreOffset = true;
  key.exact = true;
  const bool found = path.Init(rootTreeRoot) && path.Search(key, true) && path.AtLeaf() &&
                     BtrfsRootItemRef(path.item().data, path.item().size, ref);
  if (status == kFsOk) status = path.status();
  // A found item can come with a status other than kFsOk. Callers tell success by ref.bytenr,
  // which stays 0 when nothing was found.
  return found ? status : OrBad(status);
}

BtrfsNodeRef BtrfsReadTreeRoot(BtrfsBlockSource& source, const BtrfsParams& params,
                                             BtrfsChunkMapper& mapper, BtrfsNodeRef rootTreeRoot, bool verify,
                                             uint64_t treeId, FsStatus& status, bool& mismatch) {
  mismatch = false;
  BtrfsTreeRef ref;
  FsStatus lookup = kFsOk;
  if (treeId == kBtrfsFsTreeId && params.fsTree.bytenr != 0) {
    ref = params.fsTree;
    BtrfsTreeRef found;  // stays empty when the root tree does not say
    if (verify) {
      // The lookup's status is dropped on purpose of the check: a root tree that cannot answer
      // does not count as a mismatch.
      BtrfsFindRootItem(source, params, mapper, rootTreeRoot, treeId, found);
      mismatch = found.bytenr != 0 && Disagrees(ref, found);
    }
  } else {
    if (!rootTreeRoot && params.rootTree.bytenr == 0) {
      status = kBtrfsBad;
      return nullptr;
    }
    lookup = BtrfsFindRootItem(source, params, mapper, rootTreeRoot, treeId, ref);
    // Tests the address, not the status, so a root found through a damaged path is still tried.
    if (ref.bytenr == 0) {
      status = OrBad(lookup);
      return nullptr;
    }
  }
  BtrfsNodeRef node = BtrfsReadTreeBlock(source, params, &mapper, RootExpect(ref, treeId), status);
  // A status of the node itself outranks that of the lookup and is returned unchanged.
  if (!node || node->status != kFsOk || lookup == kFsOk) return node;
  // The node may be shared: the lookup's status goes on a copy.
  auto flagged = std::make_shared<BtrfsNode>(*node);
  flagged->status = status = lookup;
  return flagged;
}

BtrfsOpenedTrees BtrfsOpenTrees(BtrfsBlockSource& source, const BtrfsParams& params, bool verify) {
  BtrfsOpenedTrees t;
  t.chunkRoot = BtrfsReadChunkRoot(source, params, t.status);
  if (!t.chunkRoot) {
    t.mismatch = -1;
    return t;
  }
  BtrfsChunkMapper mapper(source, params, t.chunkRoot, nullptr);
  FsStatus s = kFsOk;
  // A failure goes to s and not to t.status, because tree 5 may still open through the parameters'
  // own reference. Otherwise the lookup reads the root tree again and reports for itself.
  if (params.rootTree.bytenr != 0) t.rootTreeRoot = BtrfsReadRootTreeRoot(source, params, mapper, s);
  bool mismatch = false;
  t.fsTreeRoot = BtrfsReadTreeRoot(source, params, mapper, t.rootTreeRoot, verify, kBtrfsFsTreeId, t.status, mismatch);
  t.mismatch = mismatch ? 1 : 0;
  return t;
}

bool BtrfsVerifyParams(BtrfsBlockSource& source, const BtrfsParams& params, CopyState& first, CopyState& second) {
  const BtrfsOpenedTrees t = BtrfsOpenTrees(source, params, true);
  if (t.chunkRoot && t.fsTreeRoot) {
    first = t.chunkRoot->status != kFsOk || t.fsTreeRoot->status != kFsOk ? kCopyCorrected : kCopyValid;
    if (t.mismatch > 0) {
      second = first;
      first = kCopyInvalid;
    }
  } else {
    first = second = kCopyInvalid;
  }
  return CopyStateValid(first) || CopyStateValid(second);
}

}  // namespace zova
