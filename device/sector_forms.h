#pragma once
// Sector ranges as the range dialogs show them: the rounding of byte ranges
// to whole blocks, the geometry forms of an LBA and the check of a range
// against the device.
#include <cstdint>

#include "device/geometry.h"

namespace zova {

struct BlockRange {
  int64_t first = 0;
  int64_t count = 0;
  int64_t last = 0;
  uint32_t remainder = 0;  // of the range's last byte within its block
};

// The blocks of size blockSize that a byte range touches: the first block
// rounded down, the count rounded up, the last block the one holding the
// range's last byte.
BlockRange SectorRangeToBlocks(uint32_t blockSize, int64_t start, int64_t count);

// The second form of an LBA in the range dialog: cylinder, head and sector
// (from 1) with C:H:S display, else whole mebibytes and the rest in sectors.
struct SectorGeometryForm {
  int64_t column1 = 0;
  int64_t column2 = 0;  // head, or the rest
  int64_t column3 = 0;  // sector; 0 outside C:H:S
};
SectorGeometryForm SectorGeometryOf(const DeviceGeometry& g, int64_t lba);
// The LBA a row's geometry fields give; 0 when a field lies outside its
// range (a head or rest past its limit, a sector of 0 or past the track).
int64_t SectorGeometryLba(const DeviceGeometry& g, int64_t column1, int64_t column2, int64_t column3);
// Sectors in one mebibyte, the limit of the rest.
int64_t SectorsPerMiB(const DeviceGeometry& g);

enum class SectorRangeCheck : uint8_t { kOk, kInvalid, kOutsideDevice };
// The check before a range dialog closes with OK; total 0: no device to
// keep to.
SectorRangeCheck SelectSectorsCheck(int64_t first, int64_t number, int64_t last, int64_t total);

}  // namespace zova
