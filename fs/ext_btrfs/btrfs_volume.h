#pragma once
// The opened Btrfs volume: the folders of the default file-system tree read
// into the virtual tree on demand, subvolumes and snapshots as folders of
// their own trees, and the files of those folders with their inodes and
// data.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/ext_btrfs/btrfs_reader.h"
#include "volume/fs_volume.h"

namespace zova {

constexpr uint64_t kBtrfsTopDirInode = 256;

// What the volume reads of one item; the panels get its entry-record part.
struct BtrfsItemInfo : VfsEntryRecord {
  uint64_t tree = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  int64_t created = 0;  // FILETIMEs; 0 unknown
  int64_t accessed = 0;
  int64_t changed = 0;
  FsStatus status = kFsOk;
  bool inodeRead = false;
  bool directory = false;
};

// The times, mode, owner and size of an INODE_ITEM (at least 160 bytes).
bool BtrfsInodeItemInfo(const uint8_t* item, uint32_t size, BtrfsItemInfo& info);

class BtrfsVolume : public FsVolume {
 public:
  explicit BtrfsVolume(BtrfsReader& reader);

  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  void VolumeCursorState(ListingCursor& cursor) override;
  void VfsClearTree() override;

  bool BtrfsVolumeReadItem(VfsItemId id, BtrfsItemInfo& info);

 private:
  // A file of a folder's listing.
  struct FileEntry {
    uint64_t tree = 0;
    uint64_t inode = 0;
    std::u16string name;
  };
  BtrfsNodeRef TreeOf(uint64_t tree);
  uint64_t NodeTree(int32_t node) const;
  int32_t FolderNode(int32_t parent, uint64_t tree, uint64_t inode, const std::u16string& name);
  void ReadInode(BtrfsItemInfo& info);

  BtrfsReader& reader_;
  std::map<uint64_t, BtrfsNodeRef> trees_;  // roots read so far, by tree id
  std::vector<FileEntry> files_;  // the entry values of the listings

};

// The volume over the Btrfs module's reader; null for any other reader.
std::unique_ptr<FsVolume> MakeBtrfsVolume(FsReader& reader);

}  // namespace zova
