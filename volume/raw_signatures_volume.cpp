#include "volume/raw_signatures_volume.h"

#include "volume/file_ref.h"
#include "volume/panel_commands.h"
#include "volume/raw_folder.h"
#include "volume/reader.h"
#include "volume/scan_results.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {

RawSignaturesVolume::RawSignaturesVolume(FsReader* reader, DeviceObject* device)
    : FsVolume(VfsTreeSource{reader, device, kFsRaw, nullptr}, 0) {
  NameRecordSet(*this, kRawSignaturesVolumeName, nullptr);
}

bool RawSignaturesVolume::VolumeCursorSeek(ListingCursor&, int32_t, bool) { return true; }

std::unique_ptr<ListingCursor> RawSignaturesVolume::VolumeCursorCreate() { return std::make_unique<ListingCursor>(); }

void RawSignaturesVolume::VolumeGetVfsOptions(VfsAssemblyOptions& options) {
  options = VfsAssemblyOptions();
  options.volume = this;
  options.scanKind = kScanKindRaw;
  options.scanModule = ScanResults().FindModule(device, kScanKindRaw);
}

void RawSignaturesVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  VfsAddNodeSimple(*this, 0, 0, kVfsNotLoaded, nullptr);
  // The raw results stand in the raw folder itself.
  if (NodeCount() > kVfsRawSubNode && Node(kVfsRawSubNode).parent >= 0)
    VfsDetachNode(*this, Node(kVfsRawSubNode).parent, kVfsRawSubNode);
}

bool RawSignaturesVolume::VolumeAssembleVfs(View* owner, uint32_t) {
  const DeviceScanResults& scan = ScanResults();
  if (!device || !scan.HasScanState(device) || scan.Summary(device).foundItems <= 0) return false;
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  VolumeResetView(*this, 0, options);
  changeMarkA = 1;
  if (NodeCount() > kVfsRawNode) Attr(kVfsRawNode).flags |= kVfsExpanded;
  const RawFilterOutcome outcome = VolumeRawFilterRun(*this, owner, false);
  if (outcome == RawFilterOutcome::kRefused) return false;
  VolumeMarkChanged(*this);
  if (outcome != RawFilterOutcome::kEmpty) hasScanResults = 1;
  return true;
}

bool RawSignaturesVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  if (!editorFile) return false;
  FileRefClose(*editorFile);
  if (!VolumeReadItemEntry(id, context, nullptr, mode, editorFile, nullptr)) return false;
  if (FileRefGetSize(*editorFile, true) != 0) return true;
  FileRefClose(*editorFile);
  return false;
}

std::unique_ptr<FsVolume> MakeRawSignaturesVolume(FsReader& reader) {
  return std::make_unique<RawSignaturesVolume>(&reader, reader.device);
}

}  // namespace zova
