#pragma once
// Where a volume's root directory lies, from its parameter record: the
// fixed region of FAT12/16, or the first cluster of the root of FAT32 and
// exFAT.
#include <cstdint>

#include "fs/fat/fat_params.h"

namespace zova {

struct FatRootPlace {
  bool valid = false;  // false: the root cluster is out of range
  uint64_t rootSector = 0;  // from the volume start
  uint64_t rootBytes = 0;   // FAT12/16: the region; else one cluster
  uint64_t dataSector = 0;  // first sector of the data area
};

FatRootPlace FatRootPlaceOf(const FatParams& p);

// The device byte position of a sector of the volume.
constexpr int64_t FatSectorPosition(const FatParams& p, uint64_t sector) {
  return p.volumeStart + int64_t(sector * p.bytesPerSector);
}

}  // namespace zova
