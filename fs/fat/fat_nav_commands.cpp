#include <algorithm>

#include "base/command_ids.h"
#include "base/format.h"
#include "fs/fat/fat_nav_request.h"
#include "fs/fat/fat_reader_nav.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr int16_t kHintGotoDirEntry = 1844;
// Where the backup boot sector lies when the boot sector does not say.
constexpr int64_t kFat32BackupSector = 6;
constexpr int64_t kExfatBackupSector = 12;

}  // namespace

bool FatReaderNav::FatNavOpenFatEntry(int32_t fat, FileRef& ref, int64_t cluster) {
  if (cluster == 1 || cluster < 0 || uint64_t(cluster) > highestCluster || bytesPerSector == 0) return false;
  const uint64_t high = highestCluster;
  uint64_t bytes = 0;
  uint64_t at = 0;
  int32_t view = kFatViewTable32;
  if (params.fatType == kFatType12) {
    bytes = 3 * high / 2 + 2;
    at = (3 * uint64_t(cluster) + 1) / 2;
    view = kFatViewTable12;
  } else if (params.fatType == kFatType16) {
    bytes = 2 * high + 2;
    at = 2 * uint64_t(cluster);
    view = kFatViewTable16;
  } else {
    bytes = 4 * high + 4;
    at = 4 * uint64_t(cluster);
  }
  FileRefClose(ref);
  FileRefInitSectors(ref, device, this, int32_t(bytesPerSector));
  SectorRangeHandle* h = AsSectorRange(ref.handle);
  if (!h) return false;
  h->start = volumeStart + (int64_t(reservedSectors) + int64_t(fat) * sectorsPerFat) * bytesPerSector;
  h->blockCount = sectorsPerFat;
  h->size = int64_t(bytes);
  ArgRecord name;
  name.u16(uint16_t(fat + 1));
  FormatWide(h->name, "FAT#%h", name, kSectorRangeNameUnits - 1);
  ref.requestedViewType = view;
  ref.editorPosition = int64_t(at / bytesPerSector);
  ref.editorField = int32_t(at % bytesPerSector);
  return true;
}

void FatReaderNav::FsReaderCommand(View* target, const ReaderCommand& readerCommand) {
  const int16_t command = readerCommand.id();
  if (command == kCmdGotoEntry) {
    if (const FatDirOpenRequest* request = readerCommand.Payload<kCmdGotoEntry>()) FatNavGotoEntry(*request);
    return;
  }
  if (command == kCmdOpenFileRecOfs) {
    if (const TemplateRecordLinkRequest* link = readerCommand.Payload<kCmdOpenFileRecOfs>())
      FatNavOpenEntryAtLink(*link);
    return;
  }
  switch (command) {
    case kCmdBootCopy: {
      if (!editorFile || HasFixedRoot()) return;
      FileRefClose(*editorFile);
      if (!FatNavOpenBoot(*editorFile)) return;
      const int64_t fallback = (IsExfat() ? kExfatBackupSector : kFat32BackupSector) * bytesPerSector;
      const int64_t at = params.backupPosition && params.backupPosition >= volumeStart
                             ? params.backupPosition - volumeStart
                             : fallback;
      editorFile->editorPosition = at / bytesPerSector;
      editorFile->editorField = int32_t(at % bytesPerSector);
      editorFile->requestedViewType = IsExfat() ? kExfatViewBackupBoot : kFatViewBackupBoot32;
      return;
    }
    case kCmdRootDirectory:
      if (editorFile) FatNavOpenRoot(*editorFile);
      return;
    case kCmdMainTable:
    case kCmdSecondTable:
      if (editorFile) FatNavOpenFatEntry(command == kCmdMainTable ? 0 : 1, *editorFile, 0);
      return;
    case kCmdGotoDirEntry:
    case kCmdGotoFsEntry:
    case kCmdOpenAtFileOffset: {
      static_assert(SameReaderPayload<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdOpenAtFileOffset>);
      const FileOffsetRequest* request = readerCommand.Payload<kCmdGotoDirEntry>();
      const FileRef* object = request ? request->file : nullptr;
      if (!editorFile || !object) return;
      const FatHandle* own = object->reader == this ? AsFat(object->handle) : nullptr;
      if (command != kCmdGotoFsEntry && own && own->parent.cluster >= 0) {
        ShowInEditor(FatNavOpenDirAtEntry(*editorFile, *own, -1));
      } else if (command == kCmdGotoDirEntry) {
        // A position that is no entry of this volume: the volume finds the
        // owner of its cluster.
        FsNavigator::FsReaderCommand(target, readerCommand);
      } else if (command == kCmdGotoFsEntry || (command == kCmdOpenAtFileOffset && object->reader != this)) {
        const BlockPosition cluster = FsReaderPositionToBlock(FileRefOffsetToLba(*object, request->offset));
        if (cluster.block >= 0) ShowInEditor(FatNavOpenFatEntry(0, *editorFile, cluster.block));
      }
      return;
    }
    default: FsNavigator::FsReaderCommand(target, readerCommand);
  }
}

int16_t FatReaderNav::CommandHint(FsReader* asking, FsHandle* handle, int16_t command) {
  if (asking != this || (command != kCmdGotoDirEntry && command != kCmdOpenAtFileOffset)) return 0;
  const FatHandle* h = AsFat(handle);
  return h && h->parent.cluster >= 0 ? kHintGotoDirEntry : 0;
}

}  // namespace zova
