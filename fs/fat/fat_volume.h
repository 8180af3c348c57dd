#pragma once
// The opened FAT12/16/32 or exFAT volume the shell shows: the tree of
// FatVolumeBase with the listing's FAT columns (modification time, first
// cluster), its listing cursor, the recovery walk with FAT's own filters and
// the virtual file-system assembly.
#include <memory>

#include "fs/fat/fat_questions.h"
#include "fs/fat/fat_volume_base.h"

namespace zova {

class FatListingCursor : public ListingCursor {
 public:
  int64_t key = -1;  // the folder's first cluster, -1 for fixed and virtual folders
  bool notDeleted = true;
};

class FatVolume : public FatVolumeBase {
 public:
  explicit FatVolume(FatReader& reader);

  // The editor's go-to commands: on FAT32 and exFAT a position in the root
  // directory's first cluster opens the root without the cluster map.
  uintptr_t VfsHandleCommand(View* target, uint16_t command, uintptr_t info) override;
  void VfsEnableCommands(Menu* menu) override;
  void VolumeGetVfsOptions(VfsAssemblyOptions& options) override;
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  void VolumeCursorState(ListingCursor& cursor) override;
  // The directory that holds the item's entry, the editor on the entry.
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  WalkItemPtr FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* options, const VfsIterator& iterator,
                                     ItemFileRecord* record, bool& notFolder) override;
  bool FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record) override;
  // All Found / Virtual FS: the whole tree read, the directories found by a
  // scan of the volume's clusters hung into it. An interrupted assembly is
  // continued next time from where its scan stopped. "Full volume scan"
  // opens the device scan of the volume instead and assembles nothing.
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
};

// The assembly's steps, for the question's answers.
FatAssemblyChoices FatAssemblyOffer(FatVolume& volume, uint32_t modeFlags);
// Runs the chosen assembly; false when it was stopped before the end, or
// for an answer that is no assembly.
bool FatAssembleVfs(FatVolume& volume, FatAssemblyChoice choice);
// "Full volume scan": asks the shell to open the device scan of the volume's
// data area (or to go on with the device's scan), to assemble when done.
void FatPostFullScan(FatVolume& volume);

// The volume of a FAT or exFAT reader; null for any other reader.
std::unique_ptr<FsVolume> FatVolumeCreate(FsReader& reader);

// Whether the recovery walk takes a file: size, modification time, the
// entry's own first cluster, then the name masks against the long name and
// else the short name. Directories are always taken.
bool FatWalkTakes(const ItemFileRecord& record, const FatEntryRecord& entry, const RecoveryOptions& options);

}  // namespace zova
