#include "editor/hex_layout.h"

namespace zova {
namespace {

constexpr int32_t kHexCellWidth = 3;
constexpr int32_t kGroupFallback = 8;
constexpr int32_t kTextModeLimit = 256;

int32_t HexDigits(uint64_t v) {
  int32_t n = 0;
  for (; v; v >>= 4) ++n;
  return n;
}

HexLayout HexMode(const HexLayoutInput& in, int32_t w, int32_t ow) {
  HexLayout l;
  l.cellWidth = kHexCellWidth;
  l.offsetWidth = ow;
  int32_t g = in.groupSetting;
  int32_t n = 2;
  if (in.columnsSetting != 0) {
    n = in.columnsSetting;
    while (kHexCellWidth * n + ow > w && n > 0 && n % 2 == 0) n /= 2;
    if (kHexCellWidth * n + ow > w) n = (w - ow) / kHexCellWidth;
    if (n < 2) n = 2;
  } else {
    while (8 * n <= w) n *= 2;
  }
  int32_t groups = g ? n / g : 0;
  if (4 * n + ow + groups > w && g != 0 && kGroupFallback % g == 0) {
    g = kGroupFallback;
    groups = n / g;
  }
  l.groupSize = g;
  l.offsetSeparator = ow != 0 && 4 * n + ow + 2 + groups <= w ? 1 : 0;
  l.dataStart = l.offsetSeparator + ow;
  if (l.dataStart + 1 + 4 * n + groups <= w) ++l.dataStart;
  l.textStart = kHexCellWidth * n + l.dataStart + (g ? (n - 1) / g : 0);
  if (l.textStart + 1 + n <= w) ++l.textStart;
  l.unitsPerRow = l.bytesPerRow = n;
  return l;
}

HexLayout TextMode(const HexLayoutInput& in, int32_t w, int32_t ow) {
  HexLayout l;
  l.cellWidth = 1;
  l.groupSize = in.groupSetting;
  int32_t n = 2;
  while (2 * n <= w && 2 * n + 2 + ow < kTextModeLimit) n *= 2;
  if (n + ow > w) ow = 0;
  l.offsetWidth = ow;
  l.offsetSeparator = ow != 0 && n + ow + 2 <= w ? 1 : 0;
  l.dataStart = l.offsetSeparator + ow;
  if (n + l.dataStart + 1 <= w) ++l.dataStart;
  l.textStart = l.dataStart;
  l.unitsPerRow = n;
  l.bytesPerRow = n << in.unitShift;
  return l;
}

}  // namespace

int32_t HexOffsetWidth(int64_t objectSize) {
  const uint64_t size = uint64_t(objectSize);
  const uint32_t high = uint32_t(size >> 32);
  int32_t digits = high ? 8 + HexDigits(high) : HexDigits(uint32_t(size));
  if (digits < 1) digits = 1;
  return digits + 1;
}

HexLayout HexDumpLayout(const HexLayoutInput& in) {
  const int32_t w = in.width - (in.unitShift ? 1 : 0);
  const int32_t ow = HexOffsetWidth(in.objectSize);
  return in.textMode ? TextMode(in, w, ow) : HexMode(in, w, ow);
}

}  // namespace zova
