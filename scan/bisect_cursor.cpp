#include "scan/bisect_cursor.h"

#include <algorithm>

namespace zova {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void FirstOfPass(BisectCursor& c) {
  if (c.rangeStart <= c.shift) {
    c.first = c.shift;
    return;
  }
  c.first = c.shift + c.inc * FloorDiv(c.rangeStart - c.shift, c.inc);
  if (c.first + c.block <= c.rangeStart)
    c.first += c.inc;
  else if (c.first < c.rangeStart)
    c.first = c.rangeStart;
}

}  // namespace

int64_t BisectBlockSectors(int64_t bytes, uint32_t sectorBytes) {
  if (sectorBytes == 0) return 1;
  const int64_t want = (std::max<int64_t>(bytes, 1) + sectorBytes - 1) / sectorBytes;
  int64_t n = 1;
  while (n < want) n *= 2;
  return n;
}

void BisectReset(BisectCursor& c) {
  c.inc = 1;
  while (c.inc <= c.rangeEnd) c.inc *= 2;
  if (c.block > c.rangeStart) c.inc *= 2;
  if (c.inc < 2 * c.block) c.inc = 2 * c.block;
  c.shift = 0;
  FirstOfPass(c);
  c.sec = c.first;
}

bool BisectDone(const BisectCursor& c) { return c.block <= 0 || c.inc < 2 * c.block; }

bool BisectNextPass(BisectCursor& c) {
  while (c.sec > c.rangeEnd) {
    if (c.inc == 0) return false;
    if (c.shift != 0) c.inc /= 2;
    c.shift = c.inc / 2;
    FirstOfPass(c);
    c.sec = c.first;
    if (BisectDone(c)) return false;
  }
  return !BisectDone(c);
}

int64_t BisectBlockBase(BisectCursor& c) {
  if (c.sec < c.block) {
    c.shift = 0;
    return 0;
  }
  c.shift = c.inc / 2;
  return c.shift + c.inc * FloorDiv(c.sec - c.shift, c.inc);
}

void BisectAdvance(BisectCursor& c, int64_t base) {
  if (c.inc > c.rangeEnd || c.rangeEnd - c.inc < c.sec)
    c.sec = c.rangeEnd + 1;
  else
    c.sec = base + c.inc;
}

void BisectProgress(BisectCursor& c) {
  if (c.block <= 0 || c.inc == 0) return;
  int64_t base = c.sec < c.block ? 0 : c.shift + c.inc * FloorDiv(c.sec - c.shift, c.inc);
  int64_t cur;
  if (c.sec < c.rangeStart) {
    cur = base = c.rangeStart;
  } else if (c.sec > c.rangeEnd) {
    cur = base = c.rangeEnd;
  } else {
    cur = c.sec;
    if (cur < base || cur >= base + c.block) base = cur;
  }
  const int64_t total = c.rangeEnd + 1 - c.rangeStart;
  if (c.inc < 2 * c.block) {
    c.scanned = total;
    return;
  }
  c.scanned = c.shift == 0 ? 0 : FloorDiv(total + base - c.rangeStart, c.inc) * c.block;
  c.scanned += base < c.rangeStart ? cur - c.rangeStart : cur - base;
  c.scanned = std::min(c.scanned, total);
}

}  // namespace zova
