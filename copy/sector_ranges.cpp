#include "copy/sector_ranges.h"

#include <algorithm>

namespace zova {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMB = 1000000;
constexpr int64_t kGB = 1000000000;

int64_t FloorDivide(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t value, int64_t divisor) { return value - FloorDivide(value, divisor) * divisor; }

bool Bytes(int64_t sectors, int64_t unit, int64_t& out) { return !__builtin_mul_overflow(sectors, unit, &out); }

}  // namespace

BlockRange SectorRangeToBlocks(uint32_t blockSize, int64_t start, int64_t count) {
  const int64_t b = std::max<uint32_t>(blockSize, 1);
  BlockRange r;
  r.first = FloorDivide(start, b);
  r.count = FloorDivide(count + b - 1, b);
  r.last = FloorDivide(start + count + b - 1, b) - 1;
  r.remainder = uint32_t(FloorMod(start + count - 1, b));
  return r;
}

int64_t SectorsPerMiB(const DeviceGeometry& g) {
  return std::max<int64_t>(kKiB * kKiB / std::max<uint32_t>(g.bytesPerSector, 1), 1);
}

SectorGeometryForm SectorGeometryOf(const DeviceGeometry& g, int64_t lba) {
  SectorGeometryForm f;
  if (!g.displayChs) {
    const int64_t u = SectorsPerMiB(g);
    f.column1 = FloorDivide(lba, u);
    f.column2 = FloorMod(lba, u);
    return f;
  }
  const int64_t track = std::max<int64_t>(g.sectorsPerTrack, 1);
  const int64_t cylinder = track * std::max<int64_t>(g.heads, 1);
  if (lba < 0) return f;
  f.column1 = lba / cylinder;
  f.column2 = lba % cylinder / track;
  f.column3 = lba % track + 1;
  return f;
}

int64_t SectorGeometryLba(const DeviceGeometry& g, int64_t column1, int64_t column2, int64_t column3) {
  const int64_t a = g.displayChs ? std::max<int64_t>(g.heads, 1) : SectorsPerMiB(g);
  const int64_t s = g.displayChs ? std::max<int64_t>(g.sectorsPerTrack, 1) : 1;
  const int64_t sector = g.displayChs ? column3 : 1;
  if (column2 < 0 || column2 >= a || sector < 1 || sector > s) return 0;
  int64_t lba = 0;
  if (__builtin_mul_overflow(column1, a, &lba) || __builtin_add_overflow(lba, column2, &lba) ||
      __builtin_mul_overflow(lba, s, &lba) || __builtin_add_overflow(lba, sector - 1, &lba))
    return 0;
  return lba;
}

SectorRangeCheck SelectSectorsCheck(int64_t first, int64_t number, int64_t last, int64_t total) {
  if (first > last || number < 0) return SectorRangeCheck::kInvalid;
  if (total <= 0) return SectorRangeCheck::kOk;
  const bool inside = last < total && first < total && first >= 0 && number != 0 && number <= total - first;
  return inside ? SectorRangeCheck::kOk : SectorRangeCheck::kOutsideDevice;
}

int64_t SizeUnitFactor(SizeUnit unit, uint32_t blockSize) {
  switch (unit) {
    case SizeUnit::kBytes: return 1;
    case SizeUnit::kBlocks: return blockSize ? blockSize : 512;
    case SizeUnit::kKiB: return kKiB;
    case SizeUnit::kMiB: return kKiB * kKiB;
    case SizeUnit::kGiB: return kKiB * kKiB * kKiB;
    case SizeUnit::kMB: return kMB;
    case SizeUnit::kGB: return kGB;
  }
  return 1;
}

SizeChoice SizeUnitPreselect(int64_t v, int32_t mode, uint32_t blockSize) {
  const int64_t b = SizeUnitFactor(SizeUnit::kBlocks, blockSize);
  if (mode == 1 && v % b == 0) return {SizeUnit::kBlocks, v / b};
  if (mode != -1) return {SizeUnit::kBytes, v};
  if (v % kKiB == 0) {
    SizeUnit unit = SizeUnit::kKiB;
    while (unit != SizeUnit::kGiB && (v / SizeUnitFactor(unit, b)) % kKiB == 0) unit = SizeUnit(int32_t(unit) + 1);
    return {unit, v / SizeUnitFactor(unit, b)};
  }
  if (v % kGB == 0) return {SizeUnit::kGB, v / kGB};
  if (v % kMB == 0) return {SizeUnit::kMB, v / kMB};
  return {SizeUnit::kBytes, v};
}

bool SizeUnitBytes(int64_t typed, SizeUnit unit, uint32_t blockSize, int64_t& bytes) {
  return Bytes(typed, SizeUnitFactor(unit, blockSize), bytes);
}

}  // namespace zova
