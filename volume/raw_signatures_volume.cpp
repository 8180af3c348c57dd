#include "volume/raw_signatures_volume.h"

#include "volume/raw_folder.h"
#include "volume/scan_results.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"

namespace zova {

RawSignaturesVolume::RawSignaturesVolume(FsReader* reader, DeviceObject* device)
    : FsVolume(VfsTreeSource{reader, device, kFsRaw, nullptr}, 0) {
  NameRecordSet(*this, kRawSignaturesVolumeName, nullptr);
}

bool RawSignaturesVolume::VolumeCursorSeek(ListingCursor&, int32_t, bool) { return true; }

std::unique_ptr<ListingCursor> RawSignaturesVolume::VolumeCursorCreate() { return std::make_unique<ListingCursor>(); }

void RawSignaturesVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  VfsAddNodeSimple(*this, 0, 0, kVfsNotLoaded, nullptr);
  // The raw results stand in the raw folder itself.
  if (NodeCount() > kVfsRawSubNode && Node(kVfsRawSubNode).parent >= 0)
    VfsDetachNode(*this, Node(kVfsRawSubNode).parent, kVfsRawSubNode);
}

bool RawSignaturesVolume::VolumeAssembleVfs(void*, uint32_t) {
  const DeviceScanResults& scan = ScanResults();
  if (!device || !scan.HasScanState(device) || scan.Summary(device).foundItems <= 0) return false;
  if (VolumeBuildRawFolder(*this) > 0) rawResultsPresent = 1;
  Attr(kVfsRawNode).flags &= ~kVfsNotLoaded;
  structureChanged = 1;
  return true;
}

}  // namespace zova
