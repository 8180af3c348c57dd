#pragma once
// What the FAT scans read from a boot sector met on the device: whether it
// is one, and the layout equations that tie it to a data start.
#include <cstdint>

namespace zova {

struct FatScanBoot {
  bool fat32 = false;
  uint32_t bytesPerSector = 0;
  uint32_t clusterSectors = 0;
  uint32_t reserved = 0;
  uint32_t fats = 0;
  uint32_t rootEntries = 0;
  uint32_t fat16Size = 0;
  uint32_t fat32Size = 0;
  uint32_t backup = 0;  // FAT32 backup boot sector, relative
  uint32_t totalSectors = 0;
};

// True when the sector (at least 512 bytes) is a usable FAT boot sector.
bool FatScanIsBootSector(const uint8_t* sector, uint32_t sectorBytes, bool& fat32);
FatScanBoot FatScanBootOf(const uint8_t* sector);
// The sector of cluster 2 of the volume whose boot sector is at b; -1 when
// the fields cannot describe a layout.
int64_t FatScanBootDataStart(const FatScanBoot& boot, int64_t b);
// The cluster count the boot sector gives for a volume whose data starts
// dataOffset sectors after it.
int64_t FatScanBootClusters(const FatScanBoot& boot, int64_t dataOffset);

}  // namespace zova
