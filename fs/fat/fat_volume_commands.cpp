// What the FAT volume answers the menus and the disk editor: the commands
// it enables, the go-to commands from an editor position, the settled first
// cluster of an entry, and its virtual-FS options.
#include "base/command_ids.h"
#include "fs/fat/fat_find_cluster.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_reader_nav.h"
#include "fs/fat/fat_volume.h"
#include "volume/file_ref.h"
#include "volume/scan_results.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

bool IsOwnerCommand(uint16_t command) {
  return command == kCmdGotoDirEntry || command == kCmdGotoFileData || command == kCmdEditorEnterItem;
}

}  // namespace

// The result tells whether the query was answered, not whether a cluster was found: with an entry
// it is 1 even when cluster is -1. Without an entry it is 0, and cluster has already been set to
// -1.
uintptr_t FatVolumeBase::VfsHandleQuery(uint16_t command, uintptr_t info) {
  if (command != kFatQueryEntryCluster || !info) return FsVolume::VfsHandleQuery(command, info);
  FatEntryClusterQuery& query = *PayloadOf<kFatQueryEntryCluster>(info);
  query.cluster = -1;
  if (!query.entry) return 0;
  const bool directory = query.entry[fat_entry::kAttributes] & kFatAttrDirectory;
  query.cluster = FatFindDirCluster(fat, query.entry, query.parent, kFatItemReadFlags, 0, !directory).cluster;
  return 1;
}

uintptr_t FatVolume::VfsHandleCommand(View* target, uint16_t command, uintptr_t info) {
  const EditorPositionRecord* at = PayloadOf<kCmdGotoDirEntry>(info);
  // The payload was given its type before the command was known, so the command test has to come
  // first; at may be read only for the three commands accepted here.
  if (!IsOwnerCommand(command) || !at || !at->file) return FatVolumeBase::VfsHandleCommand(target, command, info);
  // An object of this volume whose directory is known finds its entry by the map.
  const auto* object = at->file->reader == &fat ? dynamic_cast<const FatHandle*>(at->file->handle) : nullptr;
  if ((object && object->parent.cluster >= 0) || command == kCmdGotoFileData)
    return FatVolumeBase::VfsHandleCommand(target, command, info);
  if (at->offset == -1) return 0;
  const int64_t position = FileRefOffsetToLba(*at->file, at->offset);
  // From here on, 0 without a call to the base class means the position leads nowhere, as for a
  // sector inside the FAT, and no cluster map is asked for.
  if (position == -1) return 0;
  const BlockPosition cluster = fat.FsReaderPositionToBlock(position);
  if (cluster.block == -1) return 0;
  // A fixed root on FAT12/16 lies outside the numbered clusters, so only a root kept in clusters
  // can be recognised by its number.
  if (!fat.HasFixedRoot() && uint64_t(cluster.block) == fat.rootCluster) {
    if (!editorFile) return 0;
    // The editor's reference is reused for the root, so what it held must be released before the
    // open fills it again.
    FileRefClose(*editorFile);
    return FatNameRequestedView(*editorFile, fat.FatHandleOpenRoot(*editorFile, kIoNone) == kFsOk);
  }
  return FatVolumeBase::VfsHandleCommand(target, command, info);
}

void FatVolume::VfsEnableCommands(Menu* menu) {
  FatVolumeBase::VfsEnableCommands(menu);
  // Without readable entries there is nothing for the tree, go-to, cluster map or assembly
  // commands to work on, so only the base class's commands stay enabled.
  if (entriesUnavailable) return;
  Views().EnableCommands(menu, kCmdDirectoryTree, kCmdFilePanel, true);
  Views().EnableCommands(menu, kCmdGotoDirEntry, kCmdGotoFileData, true);
  Views().EnableCommands(menu, kCmdClusterMap, kCmdClusterMap, true);
  Views().EnableCommands(menu, kCmdAllFound, kCmdAllFound, true);
}

void FatVolume::VolumeGetVfsOptions(VfsAssemblyOptions& options) {
  // Starting from a fresh record keeps values of an earlier use out of the fields not set below.
  options = VfsAssemblyOptions();
  options.volume = this;
  options.pureResultsAvailable = 1;
  // This points into the reader, so the options must not be used after the reader is gone.
  options.params = &fat.params;
  options.firstKey = fat.dataPosition;
  options.secondKey = fat.clusterSize;
  options.scanKind = fat.IsExfat() ? kExfatScanKind : kFatScanKind;
  // The module is null without a device, and also when no scan of this kind has been recorded for
  // it.
  options.scanModule = device ? ScanResults().FindModule(device, options.scanKind) : nullptr;
}

}  // namespace zova
