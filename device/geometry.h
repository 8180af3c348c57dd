#pragma once
// The geometry of a device or image, and the one rule that derives it from a
// size: a total in some unit, an optional CHS and an optional byte size.
#include <cstdint>

namespace zova {

// Products of outside values saturate instead of overflowing: INT64_MAX when
// too large, 0 for a negative factor.
int64_t SaturatingProduct(int64_t a, int64_t b);

struct DeviceGeometry {
  int64_t cylinders = 0;
  uint16_t heads = 0;
  uint16_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
  int64_t totalSectors = 0;
  uint32_t lastSectorBytes = 0;  // real bytes of a partial last sector; 0 = whole
  uint8_t displayChs = 0;        // show cylinder/head/sector values
};

constexpr uint32_t kDefaultSectorBytes = 512;
constexpr uint32_t kMinSectorBytes = 128;
constexpr uint32_t kMaxSectorBytes = 65536;
constexpr int64_t kMaxGeometrySectors = 9999999999999999;

constexpr bool SectorSizeValid(uint32_t bytes) { return bytes >= kMinSectorBytes && bytes <= kMaxSectorBytes; }

// totalSectors counts sectors of givenUnit bytes (0: 512); sectorSize is the
// sector size of the result (outside 128..65536: 512). When the two differ
// the CHS values and the total are dropped and only the byte size counts.
// sizeBytes, when larger than the total, extends it by a partial sector.
DeviceGeometry& GeometryFromSize(uint16_t heads, uint16_t sectorsPerTrack, uint32_t givenUnit, bool useGivenChs,
                                 DeviceGeometry& out, uint32_t sectorSize, int64_t cylinders, int64_t totalSectors,
                                 int64_t sizeBytes);
DeviceGeometry& GeometryFromSizeSameUnit(uint16_t heads, uint16_t sectorsPerTrack, uint32_t sectorSize,
                                         bool useGivenChs, DeviceGeometry& out, int64_t cylinders,
                                         int64_t totalSectors, int64_t sizeBytes);

}  // namespace zova
