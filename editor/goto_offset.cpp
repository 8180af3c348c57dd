#include "editor/goto_offset.h"

namespace zova {
namespace {

int64_t UnitCount(int64_t size, int64_t unit) { return size <= 0 ? 0 : (size + unit - 1) / unit; }

}  // namespace

bool& GotoDecimal() {
  static bool decimal = true;
  return decimal;
}

bool GotoRecordMode(int32_t recordSize, int32_t sectorSize) { return recordSize != 0 && recordSize != sectorSize; }

GotoSplit GotoSplitBy(int64_t value, int64_t unit) {
  if (unit <= 0) return GotoSplit{0, value};
  GotoSplit s{value / unit, value % unit};
  if (s.remainder < 0) {
    --s.quotient;
    s.remainder += unit;
  }
  return s;
}

GotoParams GotoParamsAt(int64_t p, int32_t sectorSize, int64_t objectSize, int32_t recordSize) {
  GotoParams g;
  g.sectorSize = sectorSize;
  g.objectSize = objectSize;
  g.recordSize = GotoRecordMode(recordSize, sectorSize) ? recordSize : 0;
  g.current = g.target = p;
  g.hex = GotoDecimal() ? 0 : 1;
  GotoFollowOffset(g, p);
  return g;
}

GotoRange GotoUnitRange(const GotoParams& g, int64_t unit) {
  const int64_t count = UnitCount(g.objectSize, unit);
  if (!g.fromCurrent) return GotoRange{-(count - 1), count - 1};
  const int64_t index = GotoSplitBy(g.current, unit).quotient;
  return GotoRange{-index, count - index - 1};
}

int64_t GotoTargetOf(const GotoParams& g, int64_t value) {
  if (g.fromCurrent) return g.current + value;
  return value < 0 ? g.objectSize + value : value;
}

int64_t GotoOffsetFieldOf(const GotoParams& g) { return g.fromCurrent ? g.target - g.current : g.target; }

bool GotoOffsetAcceptable(const GotoParams& g, int64_t v) {
  if (g.fromCurrent) return g.current + v >= 0 && g.current + v < g.objectSize;
  return -g.objectSize < v && v < g.objectSize;
}

void GotoFollowOffset(GotoParams& g, int64_t value) {
  g.offset = value;
  g.target = GotoTargetOf(g, value);
  if (g.recordSize) {
    const GotoSplit r = GotoSplitBy(value, g.recordSize);
    g.record = r.quotient;
    g.recordOffset = r.remainder;
  }
  const GotoSplit s = GotoSplitBy(value, g.sectorSize);
  g.sector = s.quotient;
  g.sectorOffset = s.remainder;
}

}  // namespace zova
