#pragma once
// Iterating the items of a file-system tree: every item in key order
// (BtrfsDirIter), the items of one inode from a given type on
// (BtrfsDirList), and the leaf that holds an inode's first item.
#include <cstdint>
#include <memory>

#include "fs/btrfs/btrfs_mapper.h"
#include "fs/btrfs/btrfs_path.h"

namespace zova {

class BtrfsDirIter {
 public:
  // Enters the root; leaves-only iterators stand on the first leaf item
  // and pass over key pointers.
  bool Open(const BtrfsVolumeAccess& access, BtrfsNodeRef root, BtrfsChunkMapper* mapper, bool leavesOnly,
            FsStatus& status);
  // The next item in key order, descending; false at the end or on an abort.
  bool Next(FsStatus& status);
  // The next item of the current level, climbing out of finished nodes.
  bool NextNode(FsStatus& status);
  void Close() { path_.reset(); }

  const BtrfsItem& Item() const { return path_->item(); }
  bool AtLeaf() const { return path_->AtLeaf(); }
  const BtrfsNodeRef& Node() const { return path_->node(); }
  uint64_t Progress() const { return path_->Progress(); }
  void SetNodeCallback(BtrfsTreePath::NodeReadFn fn) { path_->SetNodeReadCallback(std::move(fn)); }
  BtrfsTreePath& Path() { return *path_; }

 private:
  bool leavesOnly_ = false;
  std::unique_ptr<BtrfsTreePath> path_;
};

class BtrfsDirList {
 public:
  // Stands on the first item of the inode at or after (inode, type, 0);
  // type 0 takes the inode's first item of any type. False (status 0)
  // when the inode has no such item.
  bool Open(const BtrfsVolumeAccess& access, BtrfsNodeRef root, uint8_t itemType, uint64_t inode, FsStatus& status);
  // The next item, while it still belongs to the inode.
  bool Next(FsStatus& status);
  void Close();

  const BtrfsItem& Item() const { return iter_.Item(); }
  const BtrfsNodeRef& Node() const { return iter_.Node(); }
  BtrfsTreePath& Path() { return iter_.Path(); }

 private:
  uint64_t inode_ = 0;
  std::unique_ptr<BtrfsChunkMapper> mapper_;
  BtrfsDirIter iter_;
};

// Where an inode's first item of a type (0 any) lies.
struct BtrfsItemPlace {
  uint64_t leafLogical = 0;  // 0: no such item
  int64_t devicePosition = -1;
  uint32_t validBytes = 0;
  uint32_t dataOffset = 0;  // in the block; 0 when outside the valid bytes
};

BtrfsItemPlace BtrfsInodeItemLookup(const BtrfsVolumeAccess& access, BtrfsNodeRef root, uint8_t itemType,
                                    uint64_t inode, FsStatus& status);

}  // namespace zova
