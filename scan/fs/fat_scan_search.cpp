#include "scan/fs/fat_scan_search.h"

#include <algorithm>

#include "scan/fs/fat_scan_dirs.h"

namespace zova {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void FirstOfPass(FatScanState& s) {
  if (s.RangeStart <= s.shift) {
    s.first = s.shift;
    return;
  }
  s.first = s.shift + s.inc * FloorDiv(s.RangeStart - s.shift, s.inc);
  if (s.first + s.block <= s.RangeStart)
    s.first += s.inc;
  else if (s.first < s.RangeStart)
    s.first = s.RangeStart;
}

void ResetCursor(FatScanState& s) {
  s.inc = 1;
  while (s.inc <= s.RangeEnd) s.inc *= 2;
  if (int64_t(s.block) > s.RangeStart) s.inc *= 2;
  if (2 * int64_t(s.block) > s.inc) s.inc = 2 * int64_t(s.block);
  s.shift = 0;
  FirstOfPass(s);
  s.sec = s.first;
}

}  // namespace

void FatSearchSetRange(FatScanState& s, int64_t start, int64_t end) {
  const int64_t total = s.DeviceSectors();
  if (start >= total) start = total - 1;
  if (end < start) end = start;
  if (start == s.RangeStart && end == s.RangeEnd) return;
  s.RangeStart = start;
  s.RangeEnd = end;
  s.block = FatScanBlockSectors(s.bytesPerSector);
  ResetCursor(s);
  FatSearchProgress(s);
}

void FatSearchAllocateBuffer(FatScanState& s) {
  const uint64_t bytes = std::min<uint64_t>(uint64_t(s.block) * s.bytesPerSector, kFatSearchBufferBytes);
  s.BufferSectors = uint32_t((bytes + s.bytesPerSector - 1) / s.bytesPerSector);
  s.ReadBuffer.assign(size_t(s.BufferSectors) * s.bytesPerSector, 0);
}

bool FatSearchDone(const FatScanState& s) { return s.inc < 2 * int64_t(s.block) || s.block == 0; }

void FatSearchStep(FatScanState* state) {
  if (!state || state->block == 0) return;
  FatScanState& s = *state;
  while (s.sec > s.RangeEnd) {
    if (s.shift != 0) s.inc /= 2;
    s.shift = s.inc / 2;
    FirstOfPass(s);
    s.sec = s.first;
    if (s.inc < 2 * int64_t(s.block)) break;
  }
  if (FatSearchDone(s)) {
    FatSearchProgress(s);
    FatScanFreeBuffer(&s);
    FatScanResolvePending(s, true);
    return;
  }
  if (s.BufferSectors == 0) FatSearchAllocateBuffer(s);
  int64_t base;
  if (s.sec < int64_t(s.block)) {
    s.shift = 0;
    base = 0;
  } else {
    s.shift = s.inc / 2;
    base = s.shift + s.inc * FloorDiv(s.sec - s.shift, s.inc);
  }
  FatSearchProgress(s);
  // The block ends at the range end too: what lies beyond is not the
  // user's to search.
  const int64_t blockEnd = std::min({base + int64_t(s.block), s.DeviceSectors(), s.RangeEnd + 1});
  int64_t low = int64_t(s.block) < base ? base - s.block : 0;
  if (low + s.inc < base) low = base - s.inc;
  int64_t p = s.sec;
  while (p < blockEnd) {
    s.sec = p;
    const uint32_t count = uint32_t(std::min<int64_t>(blockEnd - p, s.BufferSectors));
    if (FatScanRead(s, s.ReadBuffer.data(), p, count) == kDevErrAborted) {
      FatScanFreeBuffer(&s);
      return;
    }
    const FatScanBlock chunk{s.ReadBuffer.data(), p, p + count};
    while (p < chunk.end) {
      FatScanSector(s, chunk, low, p);
      low = p;
    }
    s.Unsaved = true;
  }
  if (s.inc > s.RangeEnd || s.RangeEnd - s.inc < s.sec)
    s.sec = s.RangeEnd + 1;
  else
    s.sec = base + s.inc;
  FatSearchProgress(s);
}

void FatSearchProgress(FatScanState& s) {
  if (s.block == 0 || s.inc == 0) return;
  int64_t base = s.sec < int64_t(s.block) ? 0 : s.shift + s.inc * FloorDiv(s.sec - s.shift, s.inc);
  int64_t cur;
  if (s.sec < s.RangeStart) {
    cur = base = s.RangeStart;
  } else if (s.sec > s.RangeEnd) {
    cur = base = s.RangeEnd;
  } else {
    cur = s.sec;
    if (cur < base || cur >= base + s.block) base = cur;
  }
  const int64_t total = s.RangeEnd + 1 - s.RangeStart;
  if (2 * int64_t(s.block) > s.inc) {
    s.Scanned = total;
    return;
  }
  s.Scanned = s.shift == 0 ? 0 : FloorDiv(total + base - s.RangeStart, s.inc) * s.block;
  s.Scanned += base < s.RangeStart ? cur - s.RangeStart : cur - base;
  s.Scanned = std::min(s.Scanned, total);
}

}  // namespace zova
