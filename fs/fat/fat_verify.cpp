/*
 * Judges whether a parameter record fits a device by reading the root directory it points at and
 * testing whether the bytes look like directory entries. Both checks refuse zero sizes before
 * dividing or computing a position, then take the root and data sectors from FatRootPlaceOf. The
 * FAT check describes a region and leaves the reading to FatCheckDirRegion, while the exFAT check
 * reads one buffer and judges two parts of it.
 */
#include "fs/fat/fat_verify.h"

#include <algorithm>
#include <vector>

#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_dir_region.h"
#include "fs/fat/fat_root.h"

namespace zova {
namespace {

constexpr uint64_t kMaxExfatClusterBytes = uint64_t(32) << 20;
constexpr uint64_t kNoClusterLimit = UINT64_MAX;

// Cluster numbers start at 2, so n whole clusters end at n + 1: 1000 data sectors at 8 per cluster
// give 125 clusters and a highest number of 126. A data area at or past the end gives 0, and that
// test also keeps the unsigned subtraction from wrapping.
uint64_t HighestClusterOf(const FatParams& p, uint64_t dataSector) {
  if (dataSector >= uint64_t(p.totalSectors)) return 0;
  return (uint64_t(p.totalSectors) - dataSector) / p.sectorsPerCluster + 1;
}

}  // namespace

CopyState FatVerifyRoot(FatByteSource& source, const FatParams& p, DevIoFlags flags) {
  if (!p.bytesPerSector || !p.sectorsPerCluster) return kCopyInvalid;
  const FatRootPlace root = FatRootPlaceOf(p);
  if (!root.valid) return kCopyInvalid;
  FatDirRegion region;
  region.position = FatSectorPosition(p, root.rootSector);
  // At least one sector is checked, even when the root's stated length is shorter or zero.
  region.size = std::max<uint64_t>(root.rootBytes, p.bytesPerSector);
  region.clusterSize = p.bytesPerSector * p.sectorsPerCluster;
  region.dataPosition = FatSectorPosition(p, root.dataSector);
  region.highestCluster = HighestClusterOf(p, root.dataSector);
  return FatCheckDirRegion(source, region, flags).verdict;
}

CopyState ExfatVerifyRoot(FatByteSource& source, const FatParams& p, DevIoFlags flags) {
  if (p.rootCluster <= 1 || !p.bytesPerSector || !p.sectorsPerCluster) return kCopyInvalid;
  const FatRootPlace root = FatRootPlaceOf(p);
  const uint64_t clusterBytes = uint64_t(p.bytesPerSector) * p.sectorsPerCluster;
  if (!root.valid || clusterBytes > kMaxExfatClusterBytes) return kCopyInvalid;

  // The buffer holds the sector before the root first and the root cluster after it, so
  // bytesPerSector is the split point for both checks below.
  std::vector<uint8_t> bytes(size_t(p.bytesPerSector + clusterBytes));
  source.Read(FatSectorPosition(p, root.rootSector) - p.bytesPerSector, bytes, flags);
  const uint64_t highest = uint64_t(p.clusterCount) + 1;
  const std::span<const uint8_t> all(bytes);
  CopyState verdict = ExfatCheckDirBuffer(all.subspan(p.bytesPerSector), p.bytesPerSector, true, highest);
  if (CopyStateStrict(verdict)) {
    const CopyState before = ExfatCheckDirBuffer(all.first(p.bytesPerSector), 0, true, kNoClusterLimit);
    // A strict verdict is lowered when the sector before passes as entries too, since the root
    // would then not begin where the record says, or when the root lies beyond the heap: with 100
    // clusters the highest number is 101.
    if (CopyStateValid(before) || p.rootCluster > highest) verdict = kCopyCorrected;
  }
  return verdict;
}

}  // namespace zova
