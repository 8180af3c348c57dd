/*
 * Visits a sector range block by block in bisecting order and passes its sectors to the directory
 * logic through FatScanSector. A step copies the cursor fields from the FatScanState into a
 * BisectCursor, lets the shared bisect functions work on it and writes the result back, so the
 * state alone carries the position between steps. The range has to be set first, because a step
 * does nothing while the block size is 0.
 */
#include "fs/fat/scan/fat_scan_search.h"

#include <algorithm>

#include "fs/fat/scan/fat_scan_dirs.h"
#include "scan/bisect_cursor.h"

namespace zova {
namespace {

// The state's cursor fields as the shared visit order, and back.
BisectCursor GridOf(const FatScanState& s) {
  BisectCursor g;
  g.rangeStart = s.RangeStart;
  g.rangeEnd = s.RangeEnd;
  g.block = s.block;
  g.inc = s.inc;
  g.first = s.first;
  g.shift = s.shift;
  g.sec = s.sec;
  g.scanned = s.Scanned;
  return g;
}

void Take(FatScanState& s, const BisectCursor& g) {
  s.inc = g.inc;
  s.first = g.first;
  s.shift = g.shift;
  s.sec = g.sec;
  s.Scanned = g.scanned;
}

}  // namespace

void FatSearchSetRange(FatScanState& s, int64_t start, int64_t end) {
  const int64_t total = s.DeviceSectors();
  if (start >= total) start = total - 1;
  if (end < start) end = start;
  // An unchanged range returns here and so keeps the cursor; a reset would lose the progress of a
  // search continued from a log.
  if (start == s.RangeStart && end == s.RangeEnd) return;
  s.RangeStart = start;
  s.RangeEnd = end;
  s.block = FatScanBlockSectors(s.bytesPerSector);
  BisectCursor g = GridOf(s);
  BisectReset(g);
  Take(s, g);
  FatSearchProgress(s);
}

void FatSearchAllocateBuffer(FatScanState& s) {
  const uint64_t bytes = std::min<uint64_t>(uint64_t(s.block) * s.bytesPerSector, kFatSearchBufferBytes);
  s.BufferSectors = uint32_t((bytes + s.bytesPerSector - 1) / s.bytesPerSector);
  s.ReadBuffer.assign(size_t(s.BufferSectors) * s.bytesPerSector, 0);
}

bool FatSearchDone(const FatScanState& s) { return BisectDone(GridOf(s)); }

void FatSearchStep(FatScanState* state) {
  if (!state || state->block == 0) return;
  FatScanState& s = *state;
  BisectCursor g = GridOf(s);
  BisectNextPass(g);
  Take(s, g);
  if (FatSearchDone(s)) {
    FatSearchProgress(s);
    FatScanFreeBuffer(&s);
    FatScanResolvePending(s, true);
    return;
  }
  if (s.BufferSectors == 0) FatSearchAllocateBuffer(s);
  const int64_t base = BisectBlockBase(g);
  Take(s, g);
  FatSearchProgress(s);
  // The block ends at the range end too: what lies beyond is not the
  // user's to search.
  const int64_t blockEnd = std::min({base + int64_t(s.block), s.DeviceSectors(), s.RangeEnd + 1});
  int64_t low = int64_t(s.block) < base ? base - s.block : 0;
  if (low + s.inc < base) low = base - s.inc;
  int64_t p = s.sec;
  while (p < blockEnd) {
    // Keeps the cursor on this chunk, so an aborted read leaves the position at the first sector
    // not yet examined.
    s.sec = p;
    const uint32_t count = uint32_t(std::min<int64_t>(blockEnd - p, s.BufferSectors));
    if (FatScanRead(s, s.ReadBuffer.data(), p, count) == kDevErrAborted) {
      FatScanFreeBuffer(&s);
      return;
    }
    const FatScanBlock chunk{s.ReadBuffer.data(), p, p + count};
    while (p < chunk.end) {
      // FatScanSector advances p itself, as the loop has no increment of its own.
      FatScanSector(s, chunk, low, p);
      low = p;
    }
    s.Unsaved = true;
  }
  // The loop moved s.sec, so the earlier copy g is out of date.
  g = GridOf(s);
  BisectAdvance(g, base);
  Take(s, g);
  FatSearchProgress(s);
}

void FatSearchProgress(FatScanState& s) {
  if (s.block == 0 || s.inc == 0) return;
  BisectCursor g = GridOf(s);
  BisectProgress(g);
  s.Scanned = g.scanned;
}

}  // namespace zova
