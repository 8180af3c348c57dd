#include "scan/scan_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "scan/scan_test_support.h"

namespace zova {
namespace {

// The reading order of the full scan at block level: the pass geometry,
// the first position of each pass and the blocks, each read from the
// position on, with stops inside a block as an interrupted step leaves them.
class PassModel {
 public:
  PassModel(DeviceScanState& state, int64_t first, int64_t end, uint32_t block, bool linear) : s_(state) {
    s_.run.rangeFirstSector = first;
    s_.run.rangeEndSector = end;
    s_.run.blockSectors = block;
    s_.run.scanFlags = linear ? kScanFlagLinear : 0;
    if (linear) {
      s_.run.jumpStep = 0;
      s_.run.passShift = 0;
      s_.run.passFirst = s_.run.scanPosition = first;
      return;
    }
    int64_t step = block;
    while (step < end) step *= 2;
    if (int64_t(block) > first) step *= 2;
    s_.run.jumpStep = std::max(step, 2 * int64_t(block));
    s_.run.passShift = 0;
    s_.run.passFirst = s_.run.scanPosition = PassFirst(first);
  }

  int64_t PassFirst(int64_t a) const {
    const int64_t shift = s_.run.passShift, step = s_.run.jumpStep;
    if (a <= shift) return shift;
    const int64_t g = shift + (a - shift) / step * step;
    return a >= g + s_.run.blockSectors ? g + step : a;
  }

  // Moves to the next block; false when the range is done.
  bool NextBlock() {
    for (;;) {
      if (ScanStateRangeDone(s_)) return false;
      if (s_.run.scanPosition < s_.run.rangeEndSector) return true;
      if (s_.run.scanFlags & kScanFlagLinear) continue;
      if (s_.run.passShift != 0) {
        s_.run.jumpStep /= 2;
        if (s_.run.jumpStep == 0 || s_.run.jumpStep < 2 * int64_t(s_.run.blockSectors)) continue;
      }
      s_.run.passShift = s_.run.jumpStep / 2;
      s_.run.passFirst = s_.run.scanPosition = PassFirst(s_.run.rangeFirstSector);
    }
  }

  // Reads the block at the position up to stop (or its end); true when the
  // block was finished.
  bool Read(int64_t stopFraction, int64_t fractions) {
    const int64_t p = s_.run.scanPosition, b = s_.run.blockSectors;
    int64_t start, next;
    if (s_.run.scanFlags & kScanFlagLinear) {
      start = p / b * b;
      next = start + b;
    } else {
      start = b > p ? 0 : (p - s_.run.passShift) / s_.run.jumpStep * s_.run.jumpStep + s_.run.passShift;
      next = start + s_.run.jumpStep;
    }
    const int64_t blockEnd = std::min(start + b, s_.run.rangeEndSector);
    const int64_t stop = p + (blockEnd - p) * stopFraction / fractions;
    if (stop > p) read_.push_back({p, stop});
    if (stop < blockEnd) {
      s_.run.scanPosition = stop;
      return false;
    }
    s_.run.scanPosition = std::min(next, s_.run.rangeEndSector);
    return true;
  }

  int64_t Covered(int64_t a, int64_t b) const {
    int64_t n = 0;
    for (const auto& [from, to] : read_) n += std::max<int64_t>(0, std::min(b, to) - std::max(a, from));
    return n;
  }
  size_t Reads() const { return read_.size(); }

 private:
  DeviceScanState& s_;
  std::vector<std::pair<int64_t, int64_t>> read_;
};

class ScanCoverageTest : public ::testing::Test {
 protected:
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

TEST_F(ScanCoverageTest, TenBlocksAreReadInPassOrderOnceEach) {
  PassModel model(*state, 0, 80, 8, false);
  std::vector<int64_t> order;
  while (model.NextBlock()) {
    order.push_back(state->run.scanPosition / 8);
    model.Read(1, 1);
  }
  EXPECT_EQ(order, (std::vector<int64_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  EXPECT_EQ(model.Covered(0, 80), 80);
  EXPECT_EQ(ScanSectorsCovered(*state, 0, 80), 80);
}

// A range inside [B, 2B) begins with the last pass's step: its first pass
// reads nothing, and the range is read by the pass of the midpoints.
TEST_F(ScanCoverageTest, RangeInsideTheSecondBlockIsRead) {
  PassModel model(*state, 8, 12, 8, false);
  EXPECT_EQ(state->run.jumpStep, 16);
  int blocks = 0;
  while (model.NextBlock()) {
    model.Read(1, 1);
    ++blocks;
  }
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(model.Covered(8, 12), 4);
  EXPECT_EQ(ScanSectorsCovered(*state, 8, 12), 4);
}

// Every stop of the scan, against the sectors the model has read: the whole
// range and random ranges, up to 2^41 sectors.
TEST_F(ScanCoverageTest, SectorsCoveredMatchTheReadBlocks) {
  std::mt19937_64 random(47);
  int checks = 0;
  for (int scenario = 0; scenario < 120; ++scenario) {
    const bool large = scenario % 2 == 0;
    const int shiftBits = large ? 20 + int(random() % 22) : int(random() % 13);
    const int64_t end = std::max<int64_t>(1, int64_t(random() % (1ULL << shiftBits)) + (large ? 1LL << 20 : 1));
    const int64_t first = random() % 3 == 0 ? 0 : int64_t(random() % uint64_t(end));
    // Blocks of a power of two, a few hundred to a few thousand of them.
    uint32_t block = 1;
    while (int64_t(block) * 512 < end - first && block < (1u << 31)) block *= 2;
    block >>= random() % 3;
    block = std::max(block, 1u);
    PassModel model(*state, first, end, block, scenario % 7 == 3);
    while (model.NextBlock()) {
      const bool stop = random() % 5 == 0;
      model.Read(stop ? int64_t(random() % 4) : 1, stop ? 4 : 1);
      if (random() % 16 != 0) continue;
      ASSERT_EQ(ScanSectorsCovered(*state, first, end), model.Covered(first, end))
          << "scenario " << scenario << " position " << state->run.scanPosition;
      for (int q = 0; q < 3; ++q) {
        int64_t a = int64_t(random() % uint64_t(end + 16)), b = int64_t(random() % uint64_t(end + 16));
        if (a > b) std::swap(a, b);
        const int64_t expected = model.Covered(std::max(a, first), std::min(b, end));
        ASSERT_EQ(ScanSectorsCovered(*state, a, b), expected)
            << "scenario " << scenario << " [" << a << "," << b << ") at " << state->run.scanPosition;
        ++checks;
      }
    }
    EXPECT_EQ(ScanSectorsCovered(*state, first, end), end - first);
  }
  EXPECT_GT(checks, 500);
}

void LinearAt(DeviceScanState& state, int64_t position) {
  state.run.scanFlags = kScanFlagLinear;
  state.run.rangeFirstSector = 0;
  state.run.rangeEndSector = 4000;
  state.run.rangeStartByte = 0;
  state.run.rangeEndByte = 4000 * 512;
  state.run.blockSectors = 8;
  state.run.scanPosition = position;
  state.modules.selectedModules = 1u << kFsKindB;
}

TEST_F(ScanCoverageTest, LinearScanPartlyCoversARangeAcrossThePosition) {
  LinearAt(*state, 1000);
  EXPECT_EQ(ScanSectorsCovered(*state, 500, 2000), 500);
  const uint32_t fat = 1u << kFsKindB;
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 500 * 512, 2000 * 512), kCoveragePartial);
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 0, 1000 * 512), kCoverageFull);
  EXPECT_TRUE(ScanRangeCovered(*state, fat, 0, 1000 * 512));
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 1000 * 512, 2000 * 512), kCoverageNone);
  EXPECT_EQ(ScanRangePercent(*state, fat, 500 * 512, 1500 * 512), 50);
}

// An empty or reversed range is never "scanned": a reader that trusted it
// would refuse every page the scan did not collect.
TEST_F(ScanCoverageTest, EmptyOrReversedRangesAreNotCovered) {
  LinearAt(*state, 4000);
  const uint32_t fat = 1u << kFsKindB;
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 0, 4000 * 512), kCoverageFull);
  const int64_t ranges[][2] = {{4096, 4096}, {8192, 4096}, {0, 0}, {-5, -1}, {1 << 20, 0}};
  for (const auto& r : ranges) {
    EXPECT_EQ(ScanRangeCoverage(*state, fat, r[0], r[1]), kCoverageNone) << r[0] << " " << r[1];
    EXPECT_FALSE(ScanRangeCovered(*state, fat, r[0], r[1]));
  }
  EXPECT_EQ(ScanSectorsCovered(*state, 10, 5), 0);
}

TEST_F(ScanCoverageTest, RangesAroundTheScanRangeAndTheModules) {
  LinearAt(*state, 4000);
  state->run.rangeFirstSector = 100;
  state->run.rangeStartByte = 100 * 512;
  const uint32_t fat = 1u << kFsKindB;
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 0, 200 * 512), kCoveragePartial);  // starts before the range
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 0, 100 * 512), kCoverageNone);
  EXPECT_EQ(ScanRangeCoverage(*state, 1u << kFsKindA, 100 * 512, 200 * 512), kCoverageNone);  // not selected
  EXPECT_EQ(ScanRangeCoverage(*state, fat | 1u << kFsKindA, 100 * 512, 200 * 512), kCoveragePartial);
  state->run.scanPosition = 100;  // nothing read yet
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 100 * 512, 200 * 512), kCoverageNone);
  state->modules.moduleStates[kFsKindB] = kModuleFinished;  // a finished module has seen everything
  EXPECT_EQ(ScanRangeCoverage(*state, fat, 100 * 512, 200 * 512), kCoverageFull);
  bool covered = true;
  EXPECT_FALSE(ScanRangeCoveredForModule(*state, kFsKindA, covered, 100 * 512, 200 * 512));
  EXPECT_FALSE(covered);
  EXPECT_FALSE(ScanRangeCoveredForModule(*state, kFsKindB, covered, 0, 200 * 512));
  EXPECT_TRUE(ScanRangeCoveredForModule(*state, kFsKindB, covered, 100 * 512, 200 * 512));
  EXPECT_TRUE(covered);
  EXPECT_EQ(ScanRangePercent(*state, 1u << kFsKindA, 100 * 512, 200 * 512), 0);
}

TEST_F(ScanCoverageTest, JumpingScanGapsAreNotRead) {
  // Range of 64 blocks of 8 sectors; the first two passes read blocks 0 and 32.
  PassModel model(*state, 0, 512, 8, false);
  state->run.rangeEndByte = 512 * 512;
  state->modules.selectedModules = 1u << kFsKindA;
  const uint32_t ntfs = 1u << kFsKindA;
  EXPECT_EQ(ScanRangeCoverage(*state, ntfs, 0, 512), kCoverageNone);  // nothing read at the start
  for (int blocks = 0; blocks < 2 && model.NextBlock(); ++blocks) model.Read(1, 1);
  EXPECT_EQ(ScanRangeCoverage(*state, ntfs, 0, 8 * 512), kCoverageFull);
  EXPECT_EQ(ScanRangeCoverage(*state, ntfs, 16 * 512, 24 * 512), kCoverageNone);  // a gap
  EXPECT_EQ(ScanRangeCoverage(*state, ntfs, 0, 16 * 512), kCoveragePartial);
  EXPECT_EQ(ScanRangeCoverage(*state, ntfs, 256 * 512, 264 * 512), kCoverageFull);
  EXPECT_EQ(ScanRangePercent(*state, ntfs, 0, 512 * 512), 3);
  while (model.NextBlock()) model.Read(1, 1);
  EXPECT_EQ(ScanRangePercent(*state, ntfs, 0, 512 * 512), 100);
  EXPECT_EQ(ScanRangeCoverage(*state, ntfs, 0, 512 * 512), kCoverageFull);
}

TEST_F(ScanCoverageTest, ModulesWithTheirOwnGeometry) {
  LinearAt(*state, 4000);
  state->modules.selectedModules = 1u << kScanKindRaid;
  ProbeScanModule* raid = AddProbe(*state, kScanKindRaid);
  raid->ownCoverage = true;
  const uint32_t mask = 1u << kScanKindRaid;
  EXPECT_EQ(ScanRangeCoverage(*state, mask, 0, 4096), kCoverageNone);  // own geometry not in use
  raid->ownCoverageActive = true;
  raid->ownStepBytes = 0;
  raid->ownPositionBytes = 8192;
  EXPECT_EQ(ScanRangeCoverage(*state, mask, 0, 4096), kCoverageFull);
  EXPECT_EQ(ScanRangeCoverage(*state, mask, 4096, 16384), kCoveragePartial);
  EXPECT_EQ(ScanRangeCoverage(*state, mask, 8192, 16384), kCoverageNone);
}

}  // namespace
}  // namespace zova
