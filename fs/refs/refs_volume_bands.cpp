// The container map of a version 3 ReFS assembly, rebuilt before the
// tables are read: from the leaves of the live container table and from
// the container-table pages the scan found, so that a damaged table still
// translates. A map that cannot be had leaves the reader translating
// through the table itself.
#include "base/message_ids.h"
#include "device/device.h"
#include "fs/refs/refs_band_map.h"
#include "fs/refs/refs_format.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_volume.h"
#include "fs/refs/refs_volume_walk.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// Clusters from the volume start to the device end, plus one.
uint64_t DeviceClusters(const DeviceObject* device, const RefsParams& p) {
  const int64_t bytes = device ? DevSizeBytes(*device) : p.volumeStart + RefsVolumeBytes(p);
  if (p.clusterSize == 0 || bytes <= p.volumeStart) return 1;
  return uint64_t(bytes - p.volumeStart) / p.clusterSize + 1;
}

}  // namespace

void RefsVolume::RefsRebuildContainerMap(Walk& walk) {
  const RefsTables& t = reader_.tables();
  RefsBandPages bands;
  if (t.containerRoot) {
    RefsCursor cursor;
    FsStatus s = kFsOk;
    bool more = cursor.Open(reader_.source(), t.params, s, t.containerRoot.get(), nullptr) && cursor.FirstLeaf(true);
    while (more) {
      const RefsPage& leaf = *cursor.page();
      if (leaf.desc.level == 0 && RefsMarkLivePageFound(leaf, nullptr)) {
        FsStatus ps = kFsOk;
        bands.Add(leaf, RefsClusterToPosition(t.params, nullptr, ps, leaf.cluster), true);
      }
      ++walk.bandPages;
      if (!RefsWalkProgress(walk, true)) break;
      more = cursor.NextLeaf();
    }
  }
  if (walk.withFound && !walk.aborted) {
    RefsCollectFoundBandPages(walk, bands, kRefsTableContainers);
    if (!walk.aborted) RefsCollectFoundBandPages(walk, bands, kRefsTableContainersCopy);
  }
  if (bands.empty()) return;
  uint64_t limit = 0;
  const uint8_t shift = bands.ChooseShift(limit);
  bool outOfMemory = false;
  std::vector<uint32_t> map = bands.BuildMap(shift, limit, DeviceClusters(device, t.params), outOfMemory);
  if (outOfMemory) {
    // The volume opens without the rebuilt map.
    Views().StatusText(kMsgOutOfMemory, ArgRecord());
    return;
  }
  if (!map.empty()) reader_.SetContainerMap(std::move(map), shift);
}

void RefsVolume::RefsCollectFoundBandPages(Walk& walk, RefsBandPages& bands, uint64_t tableId) {
  const RefsTables& t = reader_.tables();
  for (const int32_t n : found_.KeptPages()) {
    const RefsFoundPage f = found_.Page(n);
    const bool band = f.info.tableId == tableId && f.info.kind == RefsPageKind::SystemTable && f.info.level == 0;
    if (!band || !found_.Fits(n) || found_.Used(n)) continue;
    found_.MarkUsed(n);
    ++walk.bandPages;
    FsStatus s = kFsOk;
    RefsPagePtr page =
        RefsReadPageAt(reader_.source(), t.params, nullptr, s, 0, f.position, f.info.pageCluster, tableId);
    if (page) bands.Add(*page, f.position, false);
    if (!RefsWalkProgress(walk, false)) return;
  }
}

}  // namespace zova
