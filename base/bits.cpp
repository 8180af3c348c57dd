/*
 * Small integer helpers: bit tests, a split 64-bit compare, floor division, and scaling between a
 * value below a total and a position in a range. Scaling to a range rounds up and scaling back
 * rounds down, with the end points handled apart.
 */
#include "base/bits.h"

#include <bit>

namespace zova {

bool HasAtLeastNBits(uint32_t v, int n) {
  if (n <= 0) return true;
  if (n > 32) return false;
  return std::popcount(v) >= n;
}

// Zero gives 0, the same as a set bit 0, so callers that care must test for zero first.
int LowestSetBitIndex(uint32_t v) { return v ? std::countr_zero(v) : 0; }

int FloorLog2(uint32_t v) { return v ? 31 - std::countl_zero(v) : 0; }

int CompareQwordHalves(uint32_t hiA, uint32_t loA, uint32_t hiB, uint32_t loB) {
  if (hiA != hiB) return hiA < hiB ? -1 : 1;
  if (loA != loB) return loA < loB ? -1 : 1;
  return 0;
}

// The remainder is never negative: -7 by 3 gives -3 and 2, where plain division gives -2 and -1.
// The divisor must not be 0; remainder may be null.
int64_t FloorDivMod(int64_t value, uint32_t divisor, uint32_t* remainder) {
  const int64_t d = divisor;
  int64_t q = value / d;
  int64_t r = value % d;
  if (r < 0) {
    r += d;
    --q;
  }
  if (remainder) *remainder = uint32_t(r);
  return q;
}

namespace {

int32_t ClampInside(int64_t q, int32_t range) {
  if (q < 1) return 1;
  if (q >= range) return range - 1;
  return int32_t(q);
}

}  // namespace

// With total 101 and range 10, value 15 gives 150 / 100 rounded up, 2.
int32_t ScaleToRange32(int32_t value, int32_t total, int32_t range) {
  if (value <= 0 || range <= 0 || total < 2) return 0;
  if (value >= total - 1) return range;
  const int64_t den = int64_t(total) - 1;
  return ClampInside((int64_t(range) * value + den - 1) / den, range);
}

int32_t ScaleFromRange32(int32_t position, int32_t range, int32_t total) {
  if (position <= 0 || range <= 0 || total < 2) return 0;
  if (position >= range) return total - 1;
  const int64_t q = int64_t(position) * (int64_t(total) - 1) / range;
  return q < 1 ? 1 : int32_t(q);
}

int32_t ScaleToRange64(int32_t range, uint64_t value, uint64_t total) {
  if (value == 0 || range <= 0 || total < 2) return 0;
  if (value >= total - 1) return range;
  const uint64_t den = total - 1;
  if (value > UINT32_MAX) {
    // Divide first so that no product exceeds 64 bits.
    const uint64_t per = den / uint64_t(range);
    // per is at least 2 here, as den is above 2^32 and range below 2^31. Its rounding down can
    // push q past range, hence the cap.
    const uint64_t q = (value + per - 1) / per;
    return ClampInside(q > uint64_t(range) ? int64_t(range) : int64_t(q), range);
  }
  const uint64_t q = (uint64_t(range) * value + den - 1) / den;
  return ClampInside(q > uint64_t(range) ? int64_t(range) : int64_t(q), range);
}

uint64_t ScaleFromRange64(int32_t position, int32_t range, uint64_t total) {
  if (position <= 0 || range <= 0 || total < 2) return 0;
  if (position >= range) return total - 1;
  uint64_t q;
  if (total - 1 > UINT32_MAX)
    q = (total - 1) / uint64_t(range) * uint64_t(position);
  else
    q = uint64_t(position) * (total - 1) / uint64_t(range);
  return q < 1 ? 1 : q;
}

}  // namespace zova
