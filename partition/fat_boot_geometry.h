#pragma once
// The FAT variant a FAT boot sector's BPB describes, by its count of data
// clusters, as the boot-code writer and the partition type choice need it.
#include <cstdint>

namespace zova {

constexpr int32_t kFatVariant12 = 0;
constexpr int32_t kFatVariant16 = 1;
constexpr int32_t kFatVariant32 = 2;

struct FatBootGeometry {
  bool valid = false;  // the BPB's sizes hold together
  int32_t variant = kFatVariant32;
  uint32_t totalSectors = 0;
  uint32_t rootEntries = 0;
  uint8_t media = 0;
  uint16_t totalSectors16 = 0;
};

// boot holds 512 bytes.
FatBootGeometry FatBootGeometryOf(const uint8_t* boot);

}  // namespace zova
