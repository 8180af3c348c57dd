#pragma once
// The opened NTFS volume's middle level: it knows how every item of the
// tree maps to an MFT record, places directories and files found in
// records or index entries into the tree, lists a directory from its $I30
// index on demand (the plain view), and describes and opens items for the
// panels, the disk editor and recovery. The assembled view (the tree built
// by the MFT walk) is NtfsVolume's.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/ntfs/ntfs_dir_listing.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_item_info.h"
#include "fs/ntfs/ntfs_reader.h"
#include "volume/fs_volume.h"
#include "volume/listing_cursor.h"
#include "volume/vfs_name_store.h"

namespace zova {

class NtfsListingCursor : public ListingCursor {
 public:
  int32_t markKind = 0;
  int64_t directory = -1;  // MFT record of the folder; -1 for the fixed folders
};

// One record (or index entry) to be placed in the tree.
struct NtfsPlacement {
  int32_t parentRecord = -1;
  int32_t parentKey2 = 0;
  int32_t record = -1;
  int32_t key2 = 0;
  uint32_t word = 0;  // RecordSource and, for entries, the entry flag bits
  int32_t value = 0;
  uint32_t flags = 0;  // node flags of a directory
  const VfsName* name = nullptr;  // of a directory
  uint32_t nameRef = 0;  // third word of a file entry
  const VfsDatePair* dates = nullptr;
};

class NtfsVolumeBase : public FsVolume {
 public:
  explicit NtfsVolumeBase(NtfsReader& reader);
  ~NtfsVolumeBase() override;

  NtfsReader& Reader() { return reader_; }
  const NtfsReader& Reader() const { return reader_; }
  // The tree's load option: directories read on demand from their index.
  bool PlainView() const { return loadOption != 0; }

  int64_t VfsVolumeStartLba() override;
  // The panels, All Found / Virtual FS and the editor's Goto commands.
  void VfsEnableCommands(Menu* menu) override;
  void VfsClearTree() override;
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;
  void VolumeCursorState(ListingCursor& cursor) override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool tolerate) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  void VolumeChildrenLoaded(int32_t node) override;
  bool VolumeVirtualNodeCommand(int32_t node) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  void VolumeBuildVirtualFolders() override;
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  // The owner's entry in its directory (Directory Entry, Enter) or its MFT
  // record (FS Entry, and Enter where no entry opens) in file.
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  // The file, open on a stream of this reader, moves to the record's next
  // stream that lies in clusters; false when none is left.
  bool FsViewNextStream(VfsItemId item, int32_t mode, FileRef& file, intptr_t extra) override;
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;

  NtfsIndexEntryCache& IndexEntries() { return indexEntries_; }
  // The table an item's description is built in when its caller keeps
  // none, reused from item to item; nullptr while a description uses it.
  NtfsAttrTable* TakeDescriptionTable();
  void ReturnDescriptionTable(NtfsAttrTable* table);

  // The runs of records found on the device that the tree takes besides the
  // MFT: RecordSource k + 1 is run k.
  std::vector<NtfsFoundRun> foundRuns;
  // The runs of records of no known number found beside them: RecordSource
  // kNtfsSourceRestFirst + k is run k.
  std::vector<NtfsFoundRun> restRuns;

 private:
  NtfsReader& reader_;
  NtfsIndexEntryCache indexEntries_;
  NtfsAttrTable descriptionTable_;
  bool describing_ = false;
};

// Places a directory record (a node) or a file (an entry of its parent's
// node); parentNode caches the parent's node between calls of one record
// (-1: not known). -1 when nothing could be placed.
int32_t NtfsAddDirNode(NtfsVolumeBase& volume, int32_t& parentNode, const NtfsPlacement& p);
int32_t NtfsAddFileEntry(NtfsVolumeBase& volume, int32_t& parentNode, const NtfsPlacement& p);

// The recovery's EFS mode that exports encrypted files in the portable
// (backup) form.
constexpr int32_t kNtfsEfsPortable = 1;

// Opens the stream an item's description names into file, taking the
// table over; false leaves file closed.
bool NtfsOpenItemStream(NtfsVolumeBase& volume, NtfsItemInfo& info, NtfsAttrTable&& table, FileRef& file);
// A file whose record holds no unnamed $DATA ($Secure, $Quota and the other
// system files made of indexes and named streams) opened with empty data,
// so that it is read as it stands; false when the item names a stream or
// the record has its data.
bool NtfsOpenNoData(NtfsVolumeBase& volume, NtfsItemInfo& info, NtfsAttrTable&& table, FileRef& file);
// An encrypted file's unnamed data opened in file becomes its portable
// export (with its other data streams when allStreams); false leaves it.
bool NtfsOpenEfsForm(FileRef& file, bool allStreams);

}  // namespace zova
