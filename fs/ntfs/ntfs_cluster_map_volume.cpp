// The NTFS volume's side of the cluster map: its own map from the fast
// build, the owner of a cluster through it, and the Build Cluster Map
// command that picks the build: the fast one from the MFT, the fast one
// of the virtual FS by record slot, or the generic one through the tree.
#include <algorithm>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "fs/ntfs/ntfs_cluster_map.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_slot_map.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_hooks.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

// A build inside the device's guarded context, with deep reads on.
template <typename Build>
void RunMapBuild(NtfsVolume& volume, const Build& build) {
  const auto guarded = [&] {
    volume.VfsSetDeepRead(1);
    struct Restore {
      NtfsVolume& v;
      ~Restore() { v.VfsSetDeepRead(0); }
    } restore{volume};
    build();
    return int32_t(0);
  };
  if (volume.device)
    Views().RunGuarded(*volume.device, guarded, &volume.progressWindow);
  else
    guarded();
}

// The fast build from the MFT records; the list becomes the volume's own map.
void BuildOwnMap(NtfsVolume& volume) {
  std::unique_ptr<IntervalList> map = IntervalList::Create();
  if (!map) return;
  RunMapBuild(volume, [&] { NtfsBuildPlainClusterMap(volume.Reader(), *map, volume.progressWindow); });
  volume.mapBuilt = 1;
  if (!volume.clusterMap) volume.ownClusterMap = std::move(map);
  MapHooks().MapChanged(volume);
}

// The fast build of the virtual FS: the records the walk took, by slot, as
// the view's map; false when there are no slots to map.
bool BuildSlotMap(NtfsVolume& volume, const ClusterMapOptions& options) {
  ClusterMapBuild build;
  build.classMask = uint32_t(options.categories) & kCategoryStates;
  build.fsStructures = options.fsStructures != 0;
  build.altStreams = options.altStreams != 0;
  if (!NtfsPrepareClusterMapTables(volume, build)) return false;
  std::unique_ptr<IntervalList> list = IntervalList::Create();
  if (!list) return false;
  RunMapBuild(volume, [&] {
    Views().ProgressText(volume.progressWindow, kMsgBuildingMap, nullptr, 0);
    NtfsSlotMapWalk(volume, build, *list);
  });
  NtfsMapSlotsToItems(volume, build);
  volume.clusterMap = std::move(list);
  volume.mapBuilt = 1;
  MapHooks().MapChanged(volume);
  return true;
}

bool IsMapCommand(uint16_t command) {
  return command == kCmdGotoDirEntry || command == kCmdGotoFsEntry || command == kCmdGotoFileData ||
         command == kCmdEditorEnterItem;
}

// Places the file, open on the owning stream, at the cluster.
bool PlaceAtCluster(NtfsReader& reader, FileRef& file, int64_t cluster, int32_t remainder) {
  const RegionHit hit = FsReaderReadToExtents(reader, file.handle, nullptr, cluster, 0, 0);
  if (hit.fileBlock == -1) return false;
  const BlockPosition at = FileRefSplitOffset(file, hit.fileBlock * int64_t(reader.clusterSize) + remainder);
  file.editorPosition = at.block;
  file.editorField = at.remainder;
  return true;
}

// The go-to commands on a position that is no file of this volume (sectors,
// or another reader's file): the owner found through the volume's own map,
// $MFT's runs or a search of the MFT.
uintptr_t GotoClusterOwner(NtfsVolume& volume, uint16_t command, const EditorPositionRecord& at) {
  NtfsReader& reader = volume.Reader();
  if (!at.file || at.offset == -1) return 0;
  const int64_t position = FileRefOffsetToLba(*at.file, at.offset);
  if (position == -1) return 0;
  const BlockPosition cluster = reader.FsReaderPositionToBlock(position);
  if (cluster.block == -1) return 0;
  const NtfsOwner owner = NtfsClusterOwner(reader, volume.ownClusterMap.get(), cluster.remainder, true, cluster.block);
  if (owner.base < 0) return 0;
  // The owner opens in the editor's file, or in place of the position.
  FileRef& file = volume.editorFile ? *volume.editorFile : *at.file;
  if (command == kCmdGotoFileData) {
    if (!NtfsOpenAttrStream(reader, file, owner.base, owner.segment, owner.attrId)) return 0;
    return PlaceAtCluster(reader, file, cluster.block, cluster.remainder);
  }
  auto* nav = dynamic_cast<NtfsReaderNav*>(&reader);
  if (!nav) return 0;
  if (command == kCmdGotoDirEntry || command == kCmdEditorEnterItem) {
    if (nav->NtfsGotoDirEntry(file, -1, uint32_t(owner.base)) && file.handle) return 1;
    if (command == kCmdGotoDirEntry) return 0;
  }
  return nav->NtfsOpenRecord(file, owner.record, -1);
}

}  // namespace

bool NtfsMapCommand(NtfsVolume& volume, uint16_t command, uintptr_t info, uintptr_t& result) {
  if (!IsMapCommand(command) || !info) return false;
  static_assert(SamePayload<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdGotoFileData, kCmdEditorEnterItem>);
  const EditorPositionRecord& at = *PayloadOf<kCmdGotoDirEntry>(info);
  const bool ownFile = at.file && at.file->reader == &volume.Reader() && at.file->handle &&
                       !AsSectorRange(at.file->handle);
  if (ownFile || (volume.FsView::FsViewHasClusterMap() && !volume.ownClusterMap)) return false;
  result = GotoClusterOwner(volume, command, at);
  return true;
}

bool NtfsVolume::FsViewHasClusterMap() { return FsView::FsViewHasClusterMap() || (ownClusterMap && mapBuilt); }

IntervalList* NtfsVolume::FsViewClusterMap() {
  if (FsView::FsViewHasClusterMap()) return FsView::FsViewClusterMap();
  return mapBuilt ? ownClusterMap.get() : nullptr;
}

ClusterOwnerResult NtfsVolume::FsViewClusterOwner(int32_t remainder, int32_t& cursor, int64_t cluster,
                                                  OwnerOpen& open) {
  if (FsView::FsViewHasClusterMap()) return FsView::FsViewClusterOwner(remainder, cursor, cluster, open);
  ClusterOwnerResult r;
  r.item = {0, -1};
  r.next = cluster;
  const NtfsOwner owner = NtfsClusterOwner(Reader(), FsViewClusterMap(), remainder, false, cluster);
  if (owner.base < 0) return r;
  r.start = owner.runStart;
  r.end = owner.runStart + owner.runLength;
  if (!open.file || !NtfsOpenAttrStream(Reader(), *open.file, owner.base, owner.segment, owner.attrId)) return r;
  FileRef& file = *open.file;
  const RegionHit hit = FsReaderReadToExtents(Reader(), file.handle, nullptr, cluster, 0, 0);
  if (hit.fileBlock == -1) return r;
  r.start = std::max(r.start, hit.first);
  r.end = std::min(r.end, hit.end);
  r.fileCluster = hit.fileBlock;
  const BlockPosition at = FileRefSplitOffset(file, hit.fileBlock * clusterSize + remainder);
  file.editorPosition = at.block;
  file.editorField = at.remainder;
  if (open.path && open.room > 0) Reader().GetHandleName(file.handle, open.path, open.room, true, false);
  r.found = true;
  return r;
}

bool NtfsVolume::VolumeBuildClusterMap(View* owner, uint16_t command) {
  virtualFsSupported = Reader().mftRecordCount > 0;
  ClusterMapOptions options = FsViewMapOptions(*this);
  if (!FsViewClusterMapDialog(*this, owner, command != kCmdClusterMapReport, options, kNtfsFastMapMask))
    return false;
  FsViewSetMapOptions(*this, options);
  if (options.useVirtualFs && !(vfsAssembled && walk.walkComplete)) {
    Views().PostCommand(kCmdAssembleVfs, command);
    return false;
  }
  if (!options.useVirtualFs && Reader().mftRecordCount <= 0) return false;
  mapBuilt = 0;
  ownClusterMap.reset();
  FsViewFreeClusterMap(*this, true);
  const bool fast = options.mftFast && !(options.categories & kNtfsFastMapMask);
  // A volume of unknown start has no clusters to place its records' runs
  // by; its tree's items are mapped one by one.
  if (fast && !options.useVirtualFs)
    BuildOwnMap(*this);
  else if (!fast || Reader().volumeStart == kNtfsUnknownStart || !BuildSlotMap(*this, options))
    FsViewCreateClusterMap(*this);
  if (command) Views().PostCommand(command, 0);
  return true;
}

}  // namespace zova
