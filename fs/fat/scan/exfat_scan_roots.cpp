// Candidates of the exFAT scanner placed by a root directory's system
// structures: the FAT found before the root, the bitmap and up-case table
// its entries name. This is what places a volume whose folders refer to no
// other folder, which the fragment analysis cannot place.
#include <algorithm>
#include <vector>

#include "device/device.h"
#include "device/transfer.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/exfat_system_area.h"

namespace zova {
namespace {

// Of the FAT before a root, the bytes read at most: the entries of the
// clusters a root within 512 MiB of a 512-byte-cluster heap can have.
constexpr int64_t kMostFatBytes = int64_t(4) << 20;
// Of a table, what is read first to see whether it chains the root's
// system structures.
constexpr int64_t kFatHeadBytes = 64 << 10;
// Table starts below a root tried, nearest first.
constexpr int kMostFatTries = 4;

bool ReadAt(DeviceObject& device, int64_t position, std::span<uint8_t> into) {
  uint32_t done = 0;
  return DevReadWrite(device, into.data(), uint32_t(into.size()), position, &done, kIoQuiet | kIoNoKeep, 0) ==
             kDevOk &&
         done == into.size();
}

}  // namespace

void ExfatScanModule::PlaceRootUnits() {
  DeviceObject* device = ownerState ? ownerState->scanDevice : nullptr;
  if (busy_ || !device) return;
  const ExfatDeviceRead read = [device](int64_t at, std::span<uint8_t> into) { return ReadAt(*device, at, into); };
  std::vector<uint8_t> unit(kExfatScanUnitBytes), fat;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!units[i].holdsBitmap || units[i].rootRead) continue;
    units[i].rootRead = true;
    const int64_t p = units[i].position;
    ExfatRootFacts facts;
    if (!read(p, unit) || !ExfatRootFactsRead(unit, facts)) continue;
    if (units[i].bitmapBytes == 0) units[i].bitmapBytes = facts.bitmapBytes;
    auto head = std::lower_bound(fatHeads.begin(), fatHeads.end(), p);
    for (int tries = 0; head != fatHeads.begin() && tries < kMostFatTries; ++tries) {
      const int64_t f = *--head;
      fat.resize(size_t(std::min(p - f, kFatHeadBytes)));
      if (!read(f, fat) || !ExfatChainsAgree(facts, fat)) continue;
      fat.resize(size_t(std::min(p - f, kMostFatBytes)));
      ExfatHeapPlace place;
      if (!read(f, fat) || !ExfatHeapFromRoot(facts, p, f, fat, read, place)) continue;
      // The table the volume is opened with is the last one before its heap.
      if (*(std::lower_bound(fatHeads.begin(), fatHeads.end(), place.heap) - 1) != f) continue;
      int32_t n = FindVolume(place.heap, place.clusterSize);
      if (n < 0) {
        ExfatScanKey key;
        key.heapPosition = place.heap;
        key.clusterSize = place.clusterSize;
        const size_t before = volumes.size();
        Insert(LowerBound(key), key, 0, kCopyAbsent, kCopyAbsent);
        if (volumes.size() == before) return;
        n = int32_t(before);
      }
      ExfatScanVolume& v = volumes[size_t(n)];
      if (v.key.bytesPerSector == 0 && (v.systemRoot != place.rootCluster || v.systemClusters != place.clusters)) {
        v.systemRoot = place.rootCluster;
        v.systemClusters = place.clusters;
        v.changed = true;
        changedFlag = true;
      }
      break;
    }
  }
}

}  // namespace zova
