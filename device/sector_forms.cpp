/*
 * Converts sector ranges between number forms: bytes to blocks, an LBA to display columns and
 * back, and a final range check. SectorGeometryOf splits an LBA and SectorGeometryLba joins the
 * columns again, both choosing their units by displayChs. Sizes of 0 are raised to 1 first, so no
 * division meets a zero.
 */
#include "device/sector_forms.h"

#include <algorithm>

namespace zova {
namespace {

constexpr int64_t kMiBBytes = int64_t(1) << 20;

// C++ division truncates toward zero, so an inexact negative quotient drops by one: -1 / 512 gives
// -1, not 0. This keeps FloorMod within 0 to divisor - 1 for positive divisors.
int64_t FloorDivide(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t value, int64_t divisor) { return value - FloorDivide(value, divisor) * divisor; }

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
  return std::max<int64_t>(kMiBBytes / std::max<uint32_t>(g.bytesPerSector, 1), 1);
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
  // A negative LBA leaves column3 at 0, which no real sector number takes.
  if (lba < 0) return f;
  f.column1 = lba / cylinder;
  f.column2 = lba % cylinder / track;
  f.column3 = lba % track + 1;
  return f;
}

int64_t SectorGeometryLba(const DeviceGeometry& g, int64_t column1, int64_t column2, int64_t column3) {
  // Both forms share one sum, (column1 * a + column2) * s + sector - 1; outside C:H:S, s and
  // sector are 1 and column3 is ignored.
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
  // The order matters: number is compared with total - first only once first lies within the
  // device, so nothing can overflow as first + number could.
  const bool inside = last < total && first < total && first >= 0 && number != 0 && number <= total - first;
  return inside ? SectorRangeCheck::kOk : SectorRangeCheck::kOutsideDevice;
}

}  // namespace zova
