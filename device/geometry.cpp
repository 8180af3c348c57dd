#include "device/geometry.h"

#include <algorithm>

#include "device/device_settings.h"

namespace zova {

int64_t SaturatingProduct(int64_t a, int64_t b) {
  int64_t r;
  if (a < 0 || b < 0) return 0;
  if (__builtin_mul_overflow(a, b, &r)) return INT64_MAX;
  return r;
}

namespace {

constexpr uint32_t kDisplayChsUnit = 1048576;
constexpr uint16_t kMaxChsHeads = 255;
constexpr uint16_t kMaxChsSectors = 63;
constexpr int64_t kMaxChsCylinders = 1023;
constexpr int64_t kCylindersPerHeadStep = 1024;

int64_t ChsProduct(int64_t cylinders, uint16_t heads, uint16_t sectors) {
  return SaturatingProduct(SaturatingProduct(cylinders, heads), sectors);
}

uint16_t HeadsForTotal(int64_t total) {
  uint16_t heads = total == 0 ? 2 : 16;
  while (int64_t(heads) * kCylindersPerHeadStep * kMaxChsSectors < total && heads < kMaxChsHeads)
    heads = heads < 128 ? uint16_t(heads * 2) : heads < 240 ? uint16_t(240) : kMaxChsHeads;
  return heads;
}

}  // namespace

DeviceGeometry& GeometryFromSize(uint16_t heads, uint16_t sectors, uint32_t givenUnit, bool useGivenChs,
                                 DeviceGeometry& out, uint32_t sectorSize, int64_t cylinders, int64_t total,
                                 int64_t sizeBytes) {
  if (cylinders < 0) cylinders = 0;
  // A CHS that claims more than the total wins.
  if (total <= 0)
    total = ChsProduct(cylinders, heads, sectors);
  else if (cylinders > 0 && ChsProduct(cylinders - 1, heads, sectors) >= total)
    total = ChsProduct(cylinders, heads, sectors);

  if (givenUnit == 0) givenUnit = kDefaultSectorBytes;
  if (!SectorSizeValid(sectorSize)) sectorSize = kDefaultSectorBytes;
  if (givenUnit != sectorSize) {
    // The CHS values and the total counted other sectors.
    sizeBytes = std::max(sizeBytes, SaturatingProduct(total, givenUnit));
    cylinders = 0;
    heads = sectors = 0;
    total = 0;
  }
  out = DeviceGeometry{};
  out.displayChs = DevSettings().displayChs || kDisplayChsUnit % sectorSize != 0;
  if (sizeBytes > 0 && sizeBytes > SaturatingProduct(total, sectorSize)) {
    total = sizeBytes / sectorSize + (sizeBytes % sectorSize != 0);
    out.lastSectorBytes = uint32_t(sizeBytes % sectorSize);
  }
  out.bytesPerSector = sectorSize;

  if (total == 0 && heads <= kMaxChsHeads && sectors <= kMaxChsSectors && cylinders <= kMaxChsCylinders) {
    out.cylinders = cylinders;
    out.heads = heads == 0 ? kMaxChsHeads : heads;
    out.sectorsPerTrack = sectors == 0 ? kMaxChsSectors : sectors;
    out.totalSectors = ChsProduct(cylinders, heads, sectors);
    return out;
  }
  total = std::min(total, kMaxGeometrySectors);
  if (!(useGivenChs && heads >= 1 && heads <= kMaxChsHeads && sectors >= 1 && sectors <= kMaxChsSectors)) {
    sectors = kMaxChsSectors;
    heads = HeadsForTotal(total);
  }
  out.heads = heads;
  out.sectorsPerTrack = sectors;
  out.totalSectors = total;
  out.cylinders = total / (int64_t(heads) * sectors);
  return out;
}

DeviceGeometry& GeometryFromSizeSameUnit(uint16_t heads, uint16_t sectors, uint32_t sectorSize, bool useGivenChs,
                                         DeviceGeometry& out, int64_t cylinders, int64_t total, int64_t sizeBytes) {
  return GeometryFromSize(heads, sectors, sectorSize, useGivenChs, out, sectorSize, cylinders, total, sizeBytes);
}

}  // namespace zova
