#include "editor/goto_offset.h"

#include <limits>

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
  if (!g.fromCurrent) return value < 0 ? g.objectSize + value : value;
  // A typed number may lie anywhere in 64 bits: saturate, never wrap.
  int64_t target = 0;
  if (__builtin_add_overflow(g.current, value, &target))
    return value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return target;
}

int64_t GotoOffsetFieldOf(const GotoParams& g) { return g.fromCurrent ? g.target - g.current : g.target; }

bool GotoOffsetAcceptable(const GotoParams& g, int64_t v) {
  if (g.fromCurrent) {
    const int64_t target = GotoTargetOf(g, v);
    return target >= 0 && target < g.objectSize;
  }
  return -g.objectSize < v && v < g.objectSize;
}

bool GotoCombine(int64_t unitValue, int64_t unit, int64_t within, int64_t& value) {
  return !__builtin_mul_overflow(unitValue, unit, &value) && !__builtin_add_overflow(value, within, &value);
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
