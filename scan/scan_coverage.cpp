/*
 * Answers how much of a byte or sector range a scan has read by computing it from the scan
 * position, step, block size and pass shift, so no record of the reads is needed. Byte queries are
 * clipped to the scan range, converted to sectors and counted by ScanSectorsCovered, while modules
 * flagged with ownCoverage are judged by their own byte geometry. Both routes report into one
 * Found, whose two flags decide between none, partial and full. Nothing here changes the state, so
 * an answer holds only until the position or pass moves.
 */
#include "scan/scan_coverage.h"

#include <algorithm>

#include "scan/scan_module.h"

namespace zova {
namespace {

// Sectors x in [0, y) that lie in a block [g, g + block) of the grid
// g = shift + k * step (k >= 0); block < step.
int64_t GridPrefix(int64_t y, int64_t shift, int64_t step, int64_t block) {
  if (y <= shift) return 0;
  // With shift 8, step 16, block 8 and y = 30, d is 22: one whole block plus min(6, 8) gives 14
  // sectors, namely 8 to 15 and 24 to 29.
  const int64_t d = y - shift;
  return d / step * block + std::min(d % step, block);
}

int64_t GridCount(int64_t a, int64_t b, int64_t shift, int64_t step, int64_t block) {
  // Callers cap b at the scan position, which may lie below a; without this the difference would
  // turn negative.
  if (b <= a) return 0;
  return GridPrefix(b, shift, step, block) - GridPrefix(a, shift, step, block);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates towards zero, so -1 / 512 gives 0 and is corrected to -1 here.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Flags are only ever raised. Found alone means full, both mean partial, and partial without found
// still ends as none.
struct Found {
  bool found = false;
  bool partial = false;
};

// A module's own reading geometry, in bytes.
void ScanGridCoverage(bool linear, int64_t p, int64_t i, int64_t b, int64_t start, int64_t end, Found& f) {
  if (linear || i == 0) {
    if (p > start) {
      f.found = true;
      if (p < end) f.partial = true;
    }
    return;
  }
  // Once the position is past the range, the grid is taken at half the step.
  const int64_t w = p > end ? i / 2 : i;
  if (w <= 0) return;
  // A range that reaches the next multiple of w is reported partial at once; below this point it
  // lies within one grid cell.
  if (FloorDiv(end, w) > FloorDiv(start, w)) {
    f.found = true;
    f.partial = true;
    return;
  }
  if (FloorMod(start, w) < b) {
    f.found = true;
    if (FloorMod(end, w) > b) f.partial = true;
  }
}

// The state's own geometry over bytes [start, end) inside the scan range:
// a sector counts as read wholly.
void StateCoverage(const DeviceScanState& state, int64_t start, int64_t end, Found& f) {
  const int64_t unit = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
  const int64_t first = FloorDiv(start, unit);
  // Rounds up so that a sector touched at its end counts: with 512-byte sectors, bytes 100 to 1000
  // become sectors [0, 2).
  const int64_t last = FloorDiv(end + unit - 1, unit);
  const int64_t covered = ScanSectorsCovered(state, first, last);
  if (covered > 0) f.found = true;
  if (covered < last - first) f.partial = true;
}

// An out-of-range kind yields 0, which avoids an invalid shift and matches no mask.
uint32_t KindBit(int32_t kind) { return kind >= 0 && kind < kScanKindCount ? 1u << kind : 0; }

}  // namespace

// The read set: in a linear scan [first, position); in a jumping scan the
// blocks of every finished pass (the multiples of the step once the first
// pass is over) and the blocks of the current pass below the position.
int64_t ScanSectorsCovered(const DeviceScanState& state, int64_t start, int64_t end) {
  const int64_t a = std::max(start, state.run.rangeFirstSector);
  const int64_t b = std::min(end, state.run.rangeEndSector);
  if (b <= a) return 0;
  const int64_t p = state.run.scanPosition;
  const int64_t step = state.run.jumpStep;
  const int64_t block = state.run.blockSectors;
  if ((state.run.scanFlags & kScanFlagLinear) || step == 0) return std::max<int64_t>(0, std::min(b, p) - a);
  // A step below two blocks means that the last pass is over, so the whole clipped range is read.
  if (step < 2 * block) return b - a;
  if (block <= 0) return 0;
  const int64_t shift = state.run.passShift;
  // With block 8, step 32, shift 16 and position 48, range [0, 64) has 16 sectors from blocks 0
  // and 32 and 8 from block 16, 24 in all.
  const int64_t finished = shift == 0 ? 0 : GridCount(a, b, 0, step, block);
  return finished + GridCount(a, std::min(b, p), shift, step, block);
}

int32_t ScanRangeCoverage(const DeviceScanState& state, uint32_t kindMask, int64_t start, int64_t end) {
  if (end <= 0) return kCoverageNone;
  start = std::max<int64_t>(start, 0);
  if (end > state.run.rangeEndByte && (!state.scanDevice || end > state.deviceBytes))
    end = std::max(state.scanDevice ? state.deviceBytes : 0, state.run.rangeEndByte);
  // An empty or reversed range holds nothing that was scanned.
  if (end <= start) return kCoverageNone;
  if (start >= state.run.rangeEndByte || end <= state.run.rangeStartByte) return kCoverageNone;
  Found f;
  // Must be taken before the clipping below, which hides the parts outside the scan range.
  f.partial = start < state.run.rangeStartByte || end > state.run.rangeEndByte;
  // Finished kinds count as having seen everything, so they drop out of the question.
  for (int32_t kind = 0; kind < kScanKindCount; ++kind)
    if (state.modules.moduleStates[size_t(kind)] & kModuleFinished) kindMask &= ~KindBit(kind);
  kindMask &= (1u << kScanKindCount) - 1;
  if (kindMask != 0) {
    if ((kindMask & state.modules.selectedModules) == 0) return kCoverageNone;
    if ((kindMask & state.modules.selectedModules) != kindMask) f.partial = true;
  }
  // Also reached with an empty mask, which therefore answers full within the scan range.
  if (kindMask == 0) return f.partial ? kCoveragePartial : kCoverageFull;
  start = std::max(start, state.run.rangeStartByte);
  end = std::min(end, state.run.rangeEndByte);
  const bool linear = (state.run.scanFlags & kScanFlagLinear) != 0;
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i) {
    const ScanModuleBase* m = state.modules.moduleSlots[size_t(i)];
    if (!m || !(kindMask & KindBit(m->kind)) || !m->ownCoverage) continue;
    if (m->ownCoverageActive) {
      ScanGridCoverage(linear, m->ownPositionBytes, m->ownStepBytes, m->ownBlockBytes, start, end, f);
      // Later modules cannot clear either flag, so the answer is already settled.
      if (f.found && f.partial) return kCoveragePartial;
    }
    // Dropped even when its geometry is inactive, so the state's geometry never answers for this
    // module.
    kindMask &= ~KindBit(m->kind);
  }
  if (kindMask != 0) StateCoverage(state, start, end, f);
  if (!f.found) return kCoverageNone;
  return f.partial ? kCoveragePartial : kCoverageFull;
}

bool ScanRangeCovered(const DeviceScanState& state, uint32_t kindMask, int64_t start, int64_t end) {
  return ScanRangeCoverage(state, kindMask, start, end) == kCoverageFull;
}

// The return value says whether the question applies, and covered holds the answer. An empty range
// starting inside the scan range can return true with covered false.
bool ScanRangeCoveredForModule(const DeviceScanState& state, int32_t kind, bool& covered, int64_t start,
                               int64_t end) {
  covered = false;
  if (!(state.modules.selectedModules & KindBit(kind))) return false;
  start = std::max<int64_t>(start, 0);
  if (start < state.run.rangeStartByte || start >= state.run.rangeEndByte) return false;
  if (end > state.run.rangeEndByte && state.scanDevice) end = std::min(end, state.deviceBytes);
  if (end > state.run.rangeEndByte || end <= state.run.rangeStartByte) return false;
  covered = ScanRangeCovered(state, KindBit(kind), start, end);
  return true;
}

// Yields 0 unless every kind in the mask is selected. The percentage refers to the part inside the
// scan range and is rounded down: 16 of 512 sectors give 3.
int32_t ScanRangePercent(const DeviceScanState& state, uint32_t kindMask, int64_t start, int64_t end) {
  for (int32_t kind = 0; kind < kScanKindCount; ++kind)
    if ((kindMask & KindBit(kind)) && !(state.modules.selectedModules & KindBit(kind))) return 0;
  start = std::max(start, state.run.rangeStartByte);
  end = std::min(end, state.run.rangeEndByte);
  if (end <= start) return 0;
  const int64_t unit = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
  const int64_t sectors = ScanSectorsCovered(state, FloorDiv(start, unit), FloorDiv(end, unit));
  // The 128-bit product keeps the multiplication by 100 from overflowing on huge ranges.
  const unsigned __int128 covered = static_cast<unsigned __int128>(sectors) * uint64_t(unit);
  return int32_t(covered * 100 / uint64_t(end - start));
}

}  // namespace zova
