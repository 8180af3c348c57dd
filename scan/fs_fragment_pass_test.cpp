/*
 * Checks how a pass is started, how a large seed reports progress or aborts, and how known
 * placements are matched with newly found ones. The tests set fields of the device state, table
 * and params directly, run one entry point and read the results back from the same objects.
 * PassFixture gives each test a fresh set of them.
 */
#include "scan/fs_fragment_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/mem.h"
#include "scan/fs_fragment_placement.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/scan_test_support.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

// The state must be declared before the module, since members are initialized in this order and
// AddProbe needs the state.
struct PassFixture {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  ProbeScanModule* module = AddProbe(*state, 4);
  ScanTable table;
  FsFragmentAnalysisParams params;
};

TEST(FsFragmentPass, StartSnapshotsGroupsAndFillsTheParams) {
  PassFixture f;
  f.state->deviceBytes = int64_t(1) << 45;  // beyond the least window
  f.state->run.rangeEndByte = 1000;
  f.state->run.scannedBytes = 100;
  // Both requests are raised first, so that the checks below show the pass start clearing them.
  f.state->run.calcAbortRequest = f.state->run.calcNextFragment = true;
  // The module supports just one of the three options passed below, so optionWord must come out
  // with that one alone.
  f.module->calcCapabilities = kCalcOptFsStructures;
  ASSERT_TRUE(ScanTableGrow(f.table, 2, 0));
  const int32_t g = ScanGroupOfItem(f.table, 1, nullptr);
  f.table.groups[g].itemTotal = 7;
  f.table.groups[g].largestTotalVotes = 20;
  ASSERT_TRUE(ScanCalcPassStart(*f.module, f.table, 10, kCalcOptFsStructures | kCalcOptRawSignatures | kFsOptLong,
                                kFsPassComplete, f.params, true));
  EXPECT_FALSE(f.state->run.calcAbortRequest);
  EXPECT_FALSE(f.state->run.calcNextFragment);
  EXPECT_EQ(f.table.itemCount, 10);
  ASSERT_EQ(f.table.groupSnapshotCount, 1);
  EXPECT_EQ(f.table.groupSnapshots[0].itemTotal, 7);
  EXPECT_EQ(f.table.largestGroupVote, 20);
  EXPECT_EQ(f.table.optionWord, kCalcOptFsStructures);
  // Half of the group's largest vote of 20.
  EXPECT_EQ(f.params.memberFloor, 10);
  EXPECT_EQ(f.params.highest, int64_t(1) << 45);
  EXPECT_EQ(f.params.lowest, -(int64_t(1) << 45));
  EXPECT_TRUE(f.params.m3);
  EXPECT_TRUE(f.params.o8);
  EXPECT_TRUE(f.params.o38);
  EXPECT_EQ(f.params.scannedShare, 25);
  EXPECT_TRUE(f.params.early);  // a tenth scanned
  // Continuing passes keep the table's options; a small vote floors at 4.
  f.table.groups[g].largestTotalVotes = 3;
  // Options of 0 would empty optionWord in a complete pass; a partial one must leave it as it was.
  ASSERT_TRUE(ScanCalcPassStart(*f.module, f.table, 10, 0, kFsPassPartial, f.params, true));
  EXPECT_EQ(f.table.optionWord, kCalcOptFsStructures);
  // The vote of 3 halves to 1, which is below the least floor.
  EXPECT_EQ(f.params.memberFloor, 4);
  EXPECT_TRUE(f.params.m01);
}

TEST(FsFragmentPass, ProgressReachesTheModuleAndAbortStopsTheSeed) {
  PassFixture f;
  std::vector<KeyRec> items(300000, KeyRec{1, 0, -1});
  FsFragmentSeed seed;
  // The seed only points into the vector, so items has to outlive the analysis made in the loop.
  seed.keyItems = items.data();
  seed.keyItemCount = int32_t(items.size());
  for (bool abort : {false, true}) {
    FsFragmentParamsInit(f.params, f.module, f.state.get(), kFsPassComplete, 0);
    f.params.seedCount = 4;
    // A value of -1 can still stand at the end only if no progress was written, which is what the
    // abort case expects.
    f.module->progressValue = -1;
    f.state->run.calcAbortRequest = abort;
    auto c = FsFragmentAnalysis(f.params, 1, seed, nullptr);
    ASSERT_TRUE(c);
    // A seed this large is evaluated over a few steps; an abort ends it in the first.
    int32_t steps = 1;
    while (FsFragmentAnalysisStep(*c, true) && steps < 100) ++steps;
    // The loop gives up at 100 steps, so a seed that never finishes fails here instead of hanging
    // the test.
    EXPECT_LT(steps, 100);
    // With the abort request set, the first step must already answer false, which leaves steps at
    // 1.
    EXPECT_EQ(steps > 1, !abort);
    EXPECT_EQ(FsFragmentAnalysisState(*c).aborted, abort);
    // An aborted analysis writes no progress.
    EXPECT_EQ(f.module->progressValue, abort ? -1 : 25);
  }
}

FsFragmentAlternative Known(int64_t start, uint32_t cluster, uint32_t reference) {
  FsFragmentAlternative a;
  a.start = start;
  a.clusterValue = cluster;
  a.referenceValue = reference;
  return a;
}

TEST(FsFragmentPlacement, RecordedPlacementsAndTheOnesStillMissing) {
  PassFixture f;
  ASSERT_TRUE(ScanTableGrow(f.table, 1, 0));
  const int32_t g = ScanGroupOfItem(f.table, 0, nullptr);
  ScanAlternativeList& known = f.table.groups[g].alternatives;
  for (const FsFragmentAlternative& a : {Known(4096, 4096, 8193), Known(4096, 4096, 1), Known(-512, 1024, 12)})
    ASSERT_GE(ScanAlternativeAppend(known, a), 0);
  FsFragmentParamsInit(f.params, f.module, f.state.get(), kFsPassComplete, 0);
  FsFragmentSeed seed;
  seed.groupIndex = g;
  seed.keyItemCount = 40;
  seed.primaryKeyItems = 40;
  // The seed has no alternatives yet, so all three known placements are missing.
  EXPECT_EQ(FsFragmentMarkRecorded(f.table, seed), 3);
  // Twice the same placement still stands for one known placement.
  ASSERT_EQ(FsFragmentAddPlacement(f.params, seed, 4096, 4096, 8193, 30, nullptr), 0);
  // The repeat is not merged with the first entry but gets an index of its own.
  ASSERT_EQ(FsFragmentAddPlacement(f.params, seed, 4096, 4096, 8193, 5, nullptr), 1);
  ASSERT_EQ(FsFragmentAddPlacement(f.params, seed, -512, 1024, 13, 9, nullptr), 2);
  // Start, cluster value and reference must all match. The second known placement differs from the
  // added ones in its reference, 1 against 8193, and the third likewise, 12 against 13, so only
  // the first is found and two stay missing.
  EXPECT_EQ(FsFragmentMarkRecorded(f.table, seed), 2);
  EXPECT_TRUE(known.items[0].flags & kAlternativeRepeated);
  EXPECT_FALSE(known.items[1].flags & kAlternativeRepeated);
  EXPECT_FALSE(known.items[2].flags & kAlternativeRepeated);
  EXPECT_EQ(FsFragmentAltAt(seed.alternatives, 0).primaryVotes, 30);
  EXPECT_EQ(FsFragmentAltAt(seed.alternatives, 0).referenceValue, 8193u);
  // Two references short of all: rank 2 sets the bar, one above its 5.
  const FsPlacementThreshold t = FsFragmentPlacementThreshold(f.params, seed, 38, 40);
  // The votes in falling order are 30, 9 and 5. Of 40 references 38 are asked for, so the rank is
  // 40 - 38 = 2, counted from 0, and the bar is 5 + 1 = 6.
  EXPECT_EQ(t.count, 6);
  // The top entry's 30 votes clear the bar of 6.
  EXPECT_FALSE(t.topBelow);
  FsFragmentSeed none;
  // A seed left at its defaults must answer 0 and not count the three placements known to the
  // table's group.
  EXPECT_EQ(FsFragmentMarkRecorded(f.table, none), 0);
  // No FsFragmentContext took over this seed, whose destructor would free the list, so the test
  // does it.
  ScanAlternativeListFree(seed.alternatives);
}

}  // namespace
}  // namespace zova
