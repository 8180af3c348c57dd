/*
 * Computes where the root directory and the data area start, in sectors counted from the volume
 * start, using the volume's parameters alone.
 */
#include "fs/fat/fat_root.h"

namespace zova {
namespace {

constexpr uint32_t kFirstCluster = 2;
constexpr uint32_t kFat32MaxCluster = 0x0FFFFFFF;
constexpr uint64_t kSectorLimit = 0xFFFFFFFF;

}  // namespace

FatRootPlace FatRootPlaceOf(const FatParams& p) {
  FatRootPlace r;
  const uint64_t fatsEnd = uint64_t(p.reservedSectors) + uint64_t(p.fatCount) * p.sectorsPerFat;
  if (p.fatType == kFatType12 || p.fatType == kFatType16) {
    r.rootSector = fatsEnd;
    r.rootBytes = uint64_t(p.rootEntries) * 32;
    // Rounds a partly filled last sector up: 512 entries take 16384 bytes, or 32 sectors of 512. A
    // zero sector size adds nothing instead of dividing by zero.
    r.dataSector = fatsEnd + (p.bytesPerSector ? (r.rootBytes + p.bytesPerSector - 1) / p.bytesPerSector : 0);
    r.valid = true;
    return r;
  }
  r.dataSector = p.fatType == kFatTypeExfat ? p.dataStartSector : fatsEnd;
  // Must come before the subtraction below, which would wrap for clusters 0 and 1. On this return
  // dataSector is already set.
  if (p.rootCluster < kFirstCluster || (p.fatType == kFatType32 && p.rootCluster > kFat32MaxCluster) ||
      uint64_t(p.rootCluster - 1) * p.sectorsPerCluster > kSectorLimit)
    return r;
  r.rootSector = r.dataSector + uint64_t(p.rootCluster - kFirstCluster) * p.sectorsPerCluster;
  r.rootBytes = uint64_t(p.sectorsPerCluster) * p.bytesPerSector;
  r.valid = true;
  return r;
}

}  // namespace zova
