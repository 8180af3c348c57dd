#pragma once
// The directory tree of an opened FAT12/16/32 or exFAT volume: directories
// on disk become the nodes of the volume's tree, existing and deleted ones,
// with the files of a directory in its node's listing; node 8 is the root
// directory. A directory is read when its node is first opened. The item
// level re-reads an item's entry from its parent directory whenever the
// volume describes it (its sizes, dates and first cluster), and settles the
// first cluster of deleted FAT32 entries whose high word is lost.
//
// Tree conventions: a directory node's keys are its first cluster (0 for
// the root) and its parent's (-1 unknown); its code holds the directory's
// length in 32-byte units (bits 0-23) and the exFAT contiguous flag (bit
// 24), its value the entry's index in the parent. Listing entries carry the
// entry index as value and the tree's removed/found bits for a deleted entry
// and for one inside a deleted directory; kFatEntryDirectory marks a
// directory that could not be read as one.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/fat/fat_entry_query.h"
#include "fs/fat/fat_found_dirs.h"
#include "fs/fat/fat_item_entry.h"
#include "fs/fat/fat_reader.h"
#include "volume/file_ref.h"
#include "volume/fs_volume.h"

namespace zova {

// Entry words.
constexpr uint32_t kFatEntryDirectory = 0x40000000;
// Node codes.
constexpr int32_t kFatCodeLengthMask = 0xFFFFFF;
constexpr int32_t kFatCodeContiguous = 0x1000000;
constexpr int32_t kFatCodeFromDeletedEntry = 0x10000000;
constexpr int32_t kFatCodeNoEntry = 0x20000000;
constexpr int32_t kFatCodeNoParent = 0x40000000;
// I/O flags of the item reads: no questions while panels draw.
constexpr DevIoFlags kFatItemReadFlags = kIoNoStatusRuns | kIoQuiet;
// The open mode of "Open Entry": the directory entry rather than the data.
constexpr int32_t kFatOpenEntryPosition = 1;

// The listing record of a FAT volume's panels.
struct FatListingRecord : VfsEntryRecord {
  int64_t key = -1;
  int32_t firstCluster = -1;
  uint8_t lostHighWord = 0;  // deleted FAT32 entry whose first cluster lacks its high word
  uint8_t guessed = 0;
  uint32_t newestDos = 0;
  uint32_t modifiedDos = 0;
};

class FatVolumeBase : public FsVolume {
 public:
  explicit FatVolumeBase(FatReader& reader);
  ~FatVolumeBase() override;

  void VolumeBuildVirtualFolders() override;
  // The node filter. "$MetaData" holds what the root lists (exFAT's bitmap
  // and up-case table): on exFAT it is read with the root.
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;
  // Opening exFAT's "$MetaData" in the plain view reads the root.
  bool VolumeVirtualNodeCommand(int32_t node) override;
  // The root read also fills "$MetaData".
  void VolumeChildrenLoaded(int32_t node) override;
  // Reads a node's directory whatever the view (the assembly's reads).
  bool FatLoadDirNode(int32_t node, bool& aborted);
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  // Opens an item into the editor file: its data, or with kFatOpenEntryPosition
  // (and for an item without data) the directory that holds its entry, the
  // editor placed on the entry.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  bool FsViewItemInfo(VfsItemId item, char16_t* path, int32_t& room, int32_t mode, FileRef* file,
                      intptr_t extra) override;
  void VfsClearTree() override;
  // The directory sectors no read could give, each named by its directory
  // and byte range: the entries they held are in no listing.
  std::vector<UnreadItem> FsVolumeUnreadItems() override;
  // Notes a directory's unreadable sectors (byte offsets in it), once each.
  void FatNoteUnreadSectors(int32_t node, const std::vector<int64_t>& offsets, uint32_t sectorBytes);
  uintptr_t VfsHandleQuery(uint16_t command, uintptr_t info) override;
  bool VfsDescribeVolume(VolumeDescription& out) override;

  // Describes an item; false when it has no entry to describe.
  bool FatReadItemEntry(VfsItemId id, DevIoFlags flags, bool wantKey, FatItemEntry& out);
  // Opens an item's data (a directory's entries) into file.
  bool FatOpenItemData(const FatItemEntry& item, FileRef& file, DevIoFlags flags);

  FatReader& fat;
  FatFoundDirTable foundDirs;
  // The directory whose chain was built last, kept for the item reads.
  struct ParentChain {
    int32_t node = -1;
    FileRef ref;
  };

 private:
  bool ParentDirectory(int32_t parentNode, const ExtentList*& list);
  int32_t EntryParentNode(VfsItemId id) const;
  bool OpenAtEntry(VfsItemId id, const FatItemEntry& item, FileRef& file);
  bool ItemFromDisk(VfsItemId id, int32_t parentNode, int64_t index, DevIoFlags flags, FatItemEntry& out);
  void ItemFromTree(VfsItemId id, FatItemEntry& out);
  void ItemName(VfsItemId id, FatItemEntry& out);

  ParentChain parent_;
  struct UnreadSector {
    int32_t node = 0;
    int64_t offset = 0;
    uint32_t bytes = 0;
  };
  std::vector<UnreadSector> unreadSectors_;
};

// What a node stands for: its first cluster, its parent's and what its
// code says of its length.
struct FatDirPlace {
  int64_t cluster = 0;
  int64_t parent = -1;
  uint64_t length = 0;
  bool contiguous = false;
  bool deleted = false;
};
FatDirPlace FatNodePlace(const FatVolumeBase& volume, int32_t node);
// Opens a node's directory into ref (the root for key 0).
FsStatus FatOpenNodeDirectory(FatVolumeBase& volume, int32_t node, FileRef& ref, DevIoFlags flags);
// Opens the directory a place describes (the root for cluster 0 and, on
// FAT32 and exFAT, for the root cluster).
FsStatus FatOpenDirectoryAt(FatReader& reader, const FatDirPlace& place, FileRef& ref, DevIoFlags flags);
// The row order's last word for rows that tie on everything else: the
// newest entry first, then the smaller first cluster (none, -1, last).
int64_t FatRowTieBreak(uint32_t newestDos, int32_t firstCluster);
// The recovery walk's record of an item: fsWord holds the entry's own first
// cluster, itemNumber the settled one.
void FatFillFileRecord(VfsItemId id, const FatItemEntry& item, ItemFileRecord& record);
// Whether a node lies in a deleted branch (itself or an ancestor deleted,
// or no real parent).
bool FatNodeInDeletedBranch(const FatVolumeBase& volume, int32_t node);

}  // namespace zova
