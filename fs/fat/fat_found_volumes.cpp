#include "fs/fat/fat_found_volumes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/endian.h"
#include "device/transfer.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_tables_use.h"
#include "partition/table_ranges.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr int64_t kMaxDataSectors = 0x7FFFFFFF;
constexpr int64_t kFat32Reserved = 8;
constexpr int64_t kFat32BackupOffset = 6;
constexpr int64_t kSmallFat32Start = 10;
constexpr uint32_t kDirEntryBytes = 32;
// Formats round a FAT's length up a little; by more than an eighth the FAT
// belongs to more clusters than these.
constexpr int64_t kFatSizeSlackDivisor = 8;

bool Known(int64_t v) { return v >= 0; }

int64_t TrackFloor(int64_t sector, const DeviceObject& device) {
  const int64_t track = device.geometry.sectorsPerTrack;
  return track > 0 ? sector / track * track : sector;
}

// Partitions begin on MiB boundaries or, on old disks, on tracks: a volume
// whose boot sector is lost begins where the table puts a partition, else
// at one of those a few reserved sectors before its FAT, else just before
// its FAT. Of a MiB and a track boundary both in reach, the one leaving the
// reserved count formats use wins (1 on FAT12/16, 32 on FAT32; a tie goes
// to the MiB).
constexpr int64_t kPartitionAlignBytes = 1 << 20;
constexpr int64_t kMaxReservedGuess = 128;
constexpr int64_t kUsualReserved16 = 1;
constexpr int64_t kUsualReserved32 = 32;

int64_t StartBeforeFat(int64_t fatStart, const DeviceObject& device, const std::vector<TableRange>& table,
                       bool fat32) {
  const int64_t last = fatStart - 1;
  if (last < 0) return TrackFloor(last, device);
  // A partition the table still names there is where it began.
  for (const TableRange& r : table)
    if (r.first <= last && fatStart - r.first <= kMaxReservedGuess) return r.first;
  const int64_t bps = std::max<int64_t>(1, device.geometry.bytesPerSector);
  const int64_t align = std::max<int64_t>(1, kPartitionAlignBytes / bps);
  const int64_t usual = fat32 ? kUsualReserved32 : kUsualReserved16;
  auto off = [&](int64_t start) { return std::abs(fatStart - start - usual); };
  const int64_t aligned = last / align * align;
  int64_t start = fatStart - aligned <= kMaxReservedGuess ? aligned : -1;
  const int64_t track = TrackFloor(last, device);
  if (device.geometry.sectorsPerTrack > 0 && fatStart - track <= kMaxReservedGuess &&
      (start < 0 || off(track) < off(start)))
    start = track;
  return start >= 0 ? start : last;
}

// Clusters a FAT of this many sectors can address.
int64_t Addressable(uint32_t type, int64_t sectorsPerFat, uint32_t bps) {
  const int64_t bytes = sectorsPerFat * bps;
  const int64_t entries = type == kFatType12 ? bytes * 2 / 3 : type == kFatType16 ? bytes / 2 : bytes / 4;
  return std::max<int64_t>(0, entries - 2);
}

// What a good boot sector of the same FAT32-ness says of the volume; total
// -1 when there is none.
struct BootLayout {
  int64_t total = -1;
  int64_t reserved = 0, fats = 0, sectorsPerFat = 0;
  // Its reserved area and FATs fill the system area the scan saw in front
  // of cluster 2 (root directory sectors aside).
  bool Fills(int64_t systemSectors) const {
    return total > 0 && fats >= 1 && fats <= 2 && sectorsPerFat > 0 && reserved + fats * sectorsPerFat == systemSectors;
  }
};

BootLayout ReadBootLayout(DeviceObject& device, int64_t sector, bool fat32) {
  BootLayout out;
  if (!Known(sector)) return out;
  const uint32_t bps = device.geometry.bytesPerSector;
  std::vector<uint8_t> boot(std::max<uint32_t>(bps, kFatBootSectorBytes), 0);
  uint32_t done = 0;
  if (DevReadWriteSectors(device, boot.data(), bps, sector, &done, nullptr, kFatTableTestFlags, 0) != kDevOk)
    return out;
  bool layout32 = false;
  if (!CopyStateValid(FatBootSectorTest(boot.data(), bps, layout32)) || layout32 != fat32) return out;
  const uint8_t* b = boot.data();
  const uint16_t small = LoadLe16(b + fat_boot::kTotalSectors16);
  out.total = small ? small : LoadLe32(b + fat_boot::kTotalSectors32);
  out.reserved = LoadLe16(b + fat_boot::kReservedSectors);
  out.fats = b[fat_boot::kFatCount];
  const uint16_t spf16 = LoadLe16(b + fat_boot::kSectorsPerFat16);
  out.sectorsPerFat = spf16 ? spf16 : LoadLe32(b + fat_boot::kSectorsPerFat32);
  return out;
}

}  // namespace

FatParams FatParamsFromSearchResult(DeviceObject& device, const FatFoundVolume& v) {
  FatParams p;
  const uint32_t bps = device.geometry.bytesPerSector;
  const int64_t d = v.dataStart;
  const int64_t spc = std::max<uint32_t>(1, v.clusterSectors);
  int64_t dataSectors = std::clamp<int64_t>(device.geometry.totalSectors - d, 0, kMaxDataSectors);
  const bool small = Known(v.rootStart) && (!v.typeKnown || v.fatType != kFatType32);
  int64_t fats = 2, spf = 0, rootSectors = 0, start = 0, reserved = 0;
  const bool anyFat = Known(v.fatStart) && (v.fat1Found || v.fat2Found);
  const bool placed = Known(v.bootSector) || Known(v.backupBoot);
  const std::vector<TableRange> table = placed ? std::vector<TableRange>() : PartitionTableRanges(device);
  if (small) {
    const int64_t root = v.rootStart;
    if (anyFat && v.fat1Found && v.fat2Found) {
      spf = (root - v.fatStart) / 2;
    } else if (anyFat && v.fat1Found) {
      fats = 1;
      spf = root - v.fatStart;
    } else if (anyFat) {
      spf = root - v.fatStart;
    } else {
      spf = (dataSectors / spc * 2 + bps + 3) / bps;
      spf = std::min(spf, (root - 1) / 2);
    }
    rootSectors = d - root;
    start = Known(v.bootSector) ? v.bootSector : StartBeforeFat(d - fats * spf - rootSectors, device, table, false);
    if (!anyFat && start + fats * spf + rootSectors > d) {
      fats = 1;
      spf = std::max<int64_t>(1, d - rootSectors - start - 1);
    }
    p.rootEntries = uint32_t(bps / kDirEntryBytes * rootSectors);
    p.fatType = v.typeKnown && v.fatType == kFatType12 ? kFatType12 : kFatType16;
  } else {
    if (anyFat && v.fat1Found && v.fat2Found) {
      spf = (d - v.fatStart) / 2;
    } else if (anyFat && v.fat1Found) {
      fats = 1;
      spf = d - v.fatStart;
    } else if (anyFat) {
      spf = d - v.fatStart;
    } else {
      spf = (dataSectors / spc * 4 + bps + 7) / bps;
      if (2 * spf + kFat32Reserved > d) spf = d < kSmallFat32Start ? (d - 1) / 2 : (d - kFat32Reserved) / 2;
    }
    if (Known(v.bootSector))
      start = v.bootSector;
    else if (v.backupBoot >= kFat32BackupOffset)
      start = v.backupBoot - kFat32BackupOffset;
    else
      start = StartBeforeFat(std::max<int64_t>(0, anyFat ? v.fatStart : d - fats * spf), device, table, true);
    p.rootCluster = Known(v.rootCluster) ? uint32_t(v.rootCluster) : 2;
    p.fatType = kFatType32;
  }
  // A FAT the scan did not find is sized from the device; a good boot
  // sector that agrees with where cluster 2 lies knows better.
  const BootLayout layout =
      ReadBootLayout(device, Known(v.bootSector) ? v.bootSector : v.backupBoot, p.fatType == kFatType32);
  if (layout.Fills(d - rootSectors - start)) {
    fats = layout.fats;
    spf = layout.sectorsPerFat;
  }
  reserved = d - fats * spf - rootSectors - start;
  spf = std::max<int64_t>(0, spf);
  dataSectors = std::min(dataSectors, Addressable(p.fatType, spf, bps) * spc);
  int64_t total = fats * spf + dataSectors + reserved + rootSectors;
  const int64_t boot = layout.total;
  const int64_t system = d - start;
  if (boot > 0 && boot < total) {
    total = std::max(boot, system + spc);
    dataSectors = total - system;
  }
  // The FAT may reach past the volume; the partition it began ends it.
  if (const TableRange* r = TableRangeAt(table, start); boot <= 0 && r && r->end - start < total) {
    total = std::max(r->end - start, system + spc);
    dataSectors = total - system;
  }
  // The cluster count decides between FAT12 and FAT16.
  if (small) p.fatType = dataSectors / spc <= kFat12MaxClusters ? kFatType12 : kFatType16;
  p.volumeStart = start * bps;
  p.bytesPerSector = bps;
  p.sectorsPerCluster = uint32_t(spc);
  p.reservedSectors = uint32_t(std::max<int64_t>(0, reserved));
  p.fatCount = uint32_t(fats);
  p.sectorsPerFat = uint32_t(spf);
  p.totalSectors = total;
  p.fatUse = kFatUseAutoSelect;
  p.dataStartSector = uint32_t(system);
  p.clusterCount = uint32_t(dataSectors / spc);
  p.minSizeBytes = (boot > 0 ? boot : system + spc) * bps;
  p.maxSizeBytes = total * bps;
  return p;
}

bool FatSizedForItsClusters(const FatParams& p) {
  if (p.sectorsPerFat == 0 || p.bytesPerSector == 0) return false;
  const int64_t spf = p.sectorsPerFat;
  const int64_t slack = std::max<int64_t>(1, spf / kFatSizeSlackDivisor);
  return int64_t(p.clusterCount) > Addressable(p.fatType, spf - slack, p.bytesPerSector);
}

bool FatFillsItsPartition(DeviceObject& device, const FatParams& p) {
  if (p.bytesPerSector == 0 || p.volumeStart % p.bytesPerSector != 0) return false;
  const std::vector<TableRange> table = PartitionTableRanges(device);
  const TableRange* r = TableRangeAt(table, p.volumeStart / p.bytesPerSector);
  if (!r || r->end - r->first != p.totalSectors) return false;
  if (FatSizedForItsClusters(p)) return true;
  // The sectors a FAT for these clusters needs, rounded up to a cluster.
  const int64_t bps = p.bytesPerSector, spc = std::max<uint32_t>(1, p.sectorsPerCluster);
  const int64_t entries = int64_t(p.clusterCount) + 2;
  const int64_t bytes = p.fatType == kFatType12 ? (entries * 3 + 1) / 2 : entries * (p.fatType == kFatType16 ? 2 : 4);
  const int64_t needed = (bytes + bps - 1) / bps;
  return int64_t(p.sectorsPerFat) <= (needed + spc - 1) / spc * spc;
}

bool FatParamsFromScanResult(DeviceObject& device, ScanModule* scan, int32_t n, FatParams& out) {
  auto* found = dynamic_cast<FatFoundVolumes*>(scan);
  FatFoundVolume volume;
  if (!found || n < 0 || !found->FoundVolume(n, volume)) return false;
  out = FatParamsFromSearchResult(device, volume);
  return true;
}

FatParams ExfatParamsFromFoundVolume(const ExfatFoundVolume& v) {
  constexpr uint32_t kDefaultBytes = 512;
  constexpr uint32_t kNoBootFatOffset = 12;
  constexpr uint32_t kHeapAlign = 8;
  FatParams p;
  p.fatType = kFatTypeExfat;
  const uint32_t bps = v.bytesPerSector ? v.bytesPerSector : kDefaultBytes;
  p.bytesPerSector = bps;
  p.sectorsPerCluster = std::max<uint32_t>(1, v.clusterSize / bps);
  const int64_t spc = p.sectorsPerCluster;
  // Without a boot sector: the clusters the folders reach, or all that the
  // root's allocation bitmap covers.
  const int64_t reach = std::max(v.highestCluster, v.bitmapClusters);
  int64_t total = 0, heapOffset = 0;
  if (v.bytesPerSector && v.fatLength) {
    p.reservedSectors = v.fatOffset;
    p.fatCount = std::min<uint32_t>(v.fatCount, 2);
    p.sectorsPerFat = v.fatLength;
    p.rootCluster = v.rootCluster;
    p.fatUse = p.fatCount == 2 && (v.volumeFlags & 1) ? kFatUseSecond : kFatUseFirst;
    heapOffset = v.heapOffset;
    p.clusterCount = v.clusterCount;
    p.primaryVerdict = v.mainState;
    p.backupVerdict = v.backupState;
    if (CopyStateValid(v.backupState)) p.backupPosition = 12 * int64_t(bps);
    total = std::max<int64_t>(v.volumeLength, heapOffset + int64_t(v.clusterCount) * spc);
  } else if (v.fatPosition >= 0 && v.fatPosition < v.heapPosition && (v.heapPosition - v.fatPosition) % bps == 0) {
    // A table found before the heap: it reaches up to the heap, and the
    // volume is taken to begin the usual offset before it.
    p.reservedSectors = kNoBootFatOffset;
    p.fatCount = 1;
    const int64_t fatSectors = (v.heapPosition - v.fatPosition) / bps;
    p.sectorsPerFat = uint32_t(std::min<int64_t>(fatSectors, UINT32_MAX - kNoBootFatOffset));
    heapOffset = int64_t(p.sectorsPerFat) + kNoBootFatOffset;
    total = reach > 0 ? heapOffset + reach * spc : 0;
    p.rootCluster = v.rootCluster;
    p.fatUse = kFatUseFirst;
    p.clusterCount = total > heapOffset ? uint32_t((total - heapOffset) / spc) : 0;
  } else {
    p.reservedSectors = kNoBootFatOffset;
    p.fatCount = 1;
    p.sectorsPerFat = reach > 0 ? uint32_t(std::min<int64_t>(((reach + 3) * 4 + bps - 1) / bps, UINT32_MAX)) : 0;
    heapOffset = (int64_t(p.sectorsPerFat) + kNoBootFatOffset + 7) / kHeapAlign * kHeapAlign;
    total = reach > 0 ? heapOffset + reach * spc : 0;
    // The scanner may have met the root directory by its bitmap entry.
    p.rootCluster = v.rootCluster;
    p.fatUse = kFatUseNone;
    p.clusterCount = total > heapOffset ? uint32_t((total - heapOffset) / spc) : 0;
  }
  if (!v.bytesPerSector && ExfatPlacedByItsPartition(v, bps)) {
    // The boot sector of what now fills its partition places the volume:
    // its system area reaches from there to the heap.
    heapOffset = (v.heapPosition - v.volumeStart) / bps;
    if (v.fatPosition >= v.volumeStart && v.fatPosition < v.heapPosition) {
      p.reservedSectors = uint32_t((v.fatPosition - v.volumeStart) / bps);
    } else {
      p.reservedSectors = uint32_t(std::min<int64_t>(kNoBootFatOffset, heapOffset));
      p.sectorsPerFat = uint32_t(std::min<int64_t>(p.sectorsPerFat, heapOffset - p.reservedSectors));
    }
    total = (v.volumeEnd - v.volumeStart) / bps;
    p.clusterCount = uint32_t(std::min<int64_t>((total - heapOffset) / spc, UINT32_MAX));
  }
  p.dataStartSector = uint32_t(heapOffset);
  p.totalSectors = total;
  p.volumeStart = v.heapPosition - heapOffset * bps;
  p.minSizeBytes = int64_t(bps) * total;
  p.maxSizeBytes = std::max(p.minSizeBytes, (reach + 1) * int64_t(v.clusterSize) + heapOffset * bps);
  return p;
}

bool ExfatPlacedByItsPartition(const ExfatFoundVolume& v, uint32_t bytesPerSector) {
  const int64_t bps = bytesPerSector;
  const int64_t system = v.heapPosition - v.volumeStart;
  return bps > 0 && v.volumeStart >= 0 && system > 0 && system % bps == 0 && system / bps <= UINT32_MAX &&
         v.volumeEnd > v.heapPosition && (v.volumeEnd - v.volumeStart) % bps == 0;
}

bool ExfatParamsFromScanResult(ScanModule* scan, int32_t n, FatParams& out) {
  auto* found = dynamic_cast<ExfatFoundVolumes*>(scan);
  ExfatFoundVolume volume;
  if (!found || n < 0 || !found->FoundExfatVolume(n, volume)) return false;
  out = ExfatParamsFromFoundVolume(volume);
  return true;
}

}  // namespace zova
