#include "fs/fat/scan/fat_scan_boot.h"

#include "base/endian.h"
#include "fs/fat/fat_boot.h"

namespace zova {

bool FatScanIsBootSector(const uint8_t* sector, uint32_t sectorBytes, bool& fat32) {
  const CopyState v = FatBootSectorTest(sector, sectorBytes, fat32);
  return v == kCopyValid || v == kCopyValidSecond || v == kCopyCorrected;
}

FatScanBoot FatScanBootOf(const uint8_t* b) {
  using namespace fat_boot;
  FatScanBoot r;
  r.bytesPerSector = LoadLe16(b + kBytesPerSector);
  r.clusterSectors = b[kSectorsPerCluster];
  r.reserved = LoadLe16(b + kReservedSectors);
  r.fats = b[kFatCount];
  r.rootEntries = LoadLe16(b + kRootEntries);
  r.fat16Size = LoadLe16(b + kSectorsPerFat16);
  r.fat32 = r.rootEntries == 0 || r.fat16Size == 0;
  if (r.fat32) {
    r.fat32Size = LoadLe32(b + kSectorsPerFat32);
    r.backup = LoadLe16(b + kBackupBootSector);
  }
  const uint16_t small = LoadLe16(b + kTotalSectors16);
  r.totalSectors = small ? small : LoadLe32(b + kTotalSectors32);
  return r;
}

int64_t FatScanBootDataStart(const FatScanBoot& f, int64_t b) {
  if (f.reserved == 0 || f.fats == 0 || f.bytesPerSector == 0) return -1;
  if (f.fat32) {
    if (f.fat32Size == 0) return -1;
    return b + f.reserved + int64_t(f.fats) * f.fat32Size;
  }
  if (f.fat16Size == 0 || f.rootEntries == 0) return -1;
  const int64_t root = (int64_t(f.rootEntries) * 32 + f.bytesPerSector - 1) / f.bytesPerSector;
  return b + f.reserved + int64_t(f.fats) * f.fat16Size + root;
}

int64_t FatScanBootClusters(const FatScanBoot& f, int64_t dataOffset) {
  if (f.clusterSectors == 0 || f.totalSectors <= dataOffset) return 0;
  return (int64_t(f.totalSectors) - dataOffset) / f.clusterSectors;
}

}  // namespace zova
