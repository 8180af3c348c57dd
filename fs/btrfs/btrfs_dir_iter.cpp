/*
 * Steps through tree items by driving a BtrfsTreePath. BtrfsDirList narrows BtrfsDirIter to one
 * inode and owns the chunk mapper its path uses, and BtrfsInodeItemLookup opens such a list just
 * to note where the first item lies. Open must succeed before items or nodes are asked for, since
 * a failed Open leaves no path.
 */
#include "fs/btrfs/btrfs_dir_iter.h"

namespace zova {

bool BtrfsDirIter::Open(const BtrfsVolumeAccess& access, BtrfsNodeRef root, BtrfsChunkMapper* mapper, bool leavesOnly,
                        FsStatus& status) {
  leavesOnly_ = leavesOnly;
  path_ = std::make_unique<BtrfsTreePath>(*access.source, *access.params, mapper);
  bool ok = path_->Init(std::move(root));
  while (ok && leavesOnly_ && !path_->AtLeaf()) ok = path_->Step(true);
  // Read before the reset below destroys the path that holds it.
  status = path_->status();
  if (!ok) path_.reset();
  return ok;
}

bool BtrfsDirIter::Next(FsStatus& status) {
  bool ok = path_->Step(true);
  while (ok && leavesOnly_ && !path_->AtLeaf()) ok = path_->Step(true);
  status = path_->status();
  return ok && status != kFsAborted;
}

bool BtrfsDirIter::NextNode(FsStatus& status) {
  const bool ok = path_->Next(true);
  status = path_->status();
  return ok && status != kFsAborted;
}

bool BtrfsDirList::Open(const BtrfsVolumeAccess& access, BtrfsNodeRef root, uint8_t itemType, uint64_t inode,
                        FsStatus& status) {
  Close();
  if (!root || !access.chunkRoot) {
    status = kBtrfsBad;
    return false;
  }
  inode_ = inode;
  mapper_ = BtrfsChunkMapperCreateFor(access);
  if (!iter_.Open(access, std::move(root), mapper_.get(), true, status)) {
    Close();
    return false;
  }
  BtrfsSearchKey key;
  key.objectid = inode;
  key.type = itemType;
  key.atOrAfter = true;
  // The search may land past the inode: with no item left for 256 it stands on 257, so the
  // objectid is checked.
  const bool found = iter_.Path().Search(key, true) && iter_.Item().key.objectid == inode;
  status = iter_.Path().status();
  if (!found || status == kFsAborted) {
    Close();
    return false;
  }
  return true;
}

// At the inode's end the iterator already stands on the following inode's item.
bool BtrfsDirList::Next(FsStatus& status) { return iter_.Next(status) && iter_.Item().key.objectid == inode_; }

void BtrfsDirList::Close() {
  // The path goes first, as it was given a bare pointer to the mapper.
  iter_.Close();
  mapper_.reset();
}

BtrfsItemPlace BtrfsInodeItemLookup(const BtrfsVolumeAccess& access, BtrfsNodeRef root, uint8_t itemType,
                                    uint64_t inode, FsStatus& status) {
  BtrfsItemPlace place;
  BtrfsDirList list;
  if (!list.Open(access, std::move(root), itemType, inode, status)) return place;
  const BtrfsNode& leaf = *list.Node();
  place.leafLogical = list.Path().nodeLogical();
  place.devicePosition = leaf.devicePosition;
  place.validBytes = leaf.validBytes;
  place.dataOffset = list.Item().offset;
  return place;
}

}  // namespace zova
