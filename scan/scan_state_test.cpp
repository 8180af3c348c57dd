/*
 * Pins the rules of the scan state with GoogleTest: creation with and without a device,
 * replacement, freeing, the completion tests, the new-scan question and the open-object request.
 * States without a device are held by a unique_ptr in the test, those on a device by the device
 * itself. A ScriptedScanAsker takes the place of the user interface from the moment it is made,
 * gives the answers set in it and records the questions and posted commands. Probe modules report
 * their destruction through a flag.
 */
#include "scan/scan_state.h"

#include <gtest/gtest.h>

#include "base/command_ids.h"
#include "scan/scan_test_support.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

TEST(DeviceScanState, WithoutDeviceIsEndless512ByteSectors) {
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  EXPECT_EQ(state->sectorBytes, 512u);
  EXPECT_EQ(state->deviceBytes, 5119999999999999488LL);
  EXPECT_EQ(state->results.sortMode, 3);
  EXPECT_EQ(state->results.focusSlot, -1);
  EXPECT_EQ(state->results.focusRow, -1);
  EXPECT_TRUE(state->run.positionMoved);
  // Written as a literal, so that a change of kTrackVersion shows up here.
  EXPECT_EQ(state->track.version, 0x10001u);
  EXPECT_EQ(state->track.secondVersion, 0x10001u);
  EXPECT_EQ(state->buildStamp, state->track.buildStamp);
  // 3 is kModuleCalcDuringScan (1) plus kModuleCalcFsStructures (2); kModuleCalcRawSignatures (4)
  // is off by default.
  for (uint32_t flags : state->modules.moduleFlags) EXPECT_EQ(flags, 3u);
}

TEST(DeviceScanState, DeviceHoldsOneStateAndAReplacedOneGoesWithItsModules) {
  auto device = BareDevice(1000, 4096);
  DeviceScanState* first = DeviceScanStateCreate(device.get());
  EXPECT_EQ(DeviceScanStateOf(*device), first);
  EXPECT_EQ(first->sectorBytes, 4096u);
  // 1000 sectors * 4096 bytes.
  EXPECT_EQ(first->deviceBytes, 4096000);
  bool destroyed = false;
  ProbeScanModule* probe = AddProbe(*first, kFsKindB, &destroyed);
  EXPECT_EQ(DeviceFindScanModule(device.get(), kFsKindB), probe);
  EXPECT_EQ(DeviceFindScanModule(device.get(), kFsKindA), nullptr);
  // A null device and a null state answer null instead of being followed, so callers need no check
  // of their own.
  EXPECT_EQ(DeviceFindScanModule(nullptr, kFsKindB), nullptr);
  EXPECT_EQ(ScanStateFindModule(nullptr, kFsKindB), nullptr);

  // From here on first and probe point to destroyed objects; only the flag and the new state may
  // be looked at.
  DeviceScanState* second = DeviceScanStateCreate(device.get());
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(DeviceScanStateOf(*device), second);
  EXPECT_EQ(DeviceFindScanModule(device.get(), kFsKindB), nullptr);
}

TEST(DeviceScanState, FreeDestroysModulesAndHandsBackTheDetailedView) {
  // The choice outlives a single state, so the test sets it before the first state reads it.
  ScanDetailedViewSetting() = false;
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  EXPECT_FALSE(state->results.detailedView);
  bool destroyed = false;
  AddProbe(*state, kFsKindA, &destroyed);
  AddProbe(*state, kFsKindD);
  // One above the first user type, so the loop in ScanResultsFree that clears names covers exactly
  // that one slot.
  state->rawTypes.typeCount = kRawFirstUserType + 1;
  state->rawTypes.types[kRawFirstUserType].name = "user";
  // Gives one type a found entry, to show that the found lists are emptied along with the names.
  state->rawTypes.types[20].found.push_back({4096, 0, 0});
  state->results.detailedView = true;
  // Freed by hand so that the state can still be inspected. Its destructor runs the same free
  // again at the end of the test.
  DeviceScanStateFree(*state);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(state->modules.moduleSlotCount, 0);
  EXPECT_TRUE(state->rawTypes.types[20].found.empty());
  EXPECT_TRUE(state->rawTypes.types[kRawFirstUserType].name.empty());
  EXPECT_TRUE(ScanDetailedViewSetting());
  // The next state starts with the view that the freed one left behind.
  std::unique_ptr<DeviceScanState> next(DeviceScanStateCreate(nullptr));
  EXPECT_TRUE(next->results.detailedView);
  ScanDetailedViewSetting() = false;
}

TEST(DeviceScanState, RangeDoneFollowsThePasses) {
  struct Case {
    uint32_t flags;
    int64_t step;
    int64_t position;
    bool done;
  };
  // Blocks of 8 sectors, range end 100.
  const Case cases[] = {
      {kScanFlagLinear, 0, 99, false}, {kScanFlagLinear, 0, 100, true}, {0, 0, 100, true},
      {0, 32, 0, false},  // a coarse pass at the start
      {0, 16, 99, false}, {0, 16, 100, true},  // the last pass, done once it passed the end
      {0, 15, 0, true},                        // finer than the last pass: done wherever it stands
  };
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  state->run.blockSectors = 8;
  state->run.rangeEndSector = 100;
  // Not 0, which marks the pass of the midpoints; without it the row with step 16 at 100 would not
  // be done.
  state->run.passShift = 8;
  for (const Case& c : cases) {
    state->run.scanFlags = c.flags;
    state->run.jumpStep = c.step;
    state->run.scanPosition = c.position;
    EXPECT_EQ(ScanStateRangeDone(*state), c.done) << c.step << " at " << c.position;
  }
  // A range inside [B, 2B) starts with the last pass's step: its first pass
  // reads nothing, and the midpoints are still to come.
  state->run.scanFlags = 0;
  // Step 16 at position 100 was done in the table above. Here only passShift differs, and it alone
  // turns the answer to false.
  state->run.jumpStep = 16;
  state->run.passShift = 0;
  state->run.scanPosition = 100;
  EXPECT_FALSE(ScanStateRangeDone(*state));
}

TEST(DeviceScanState, CompleteNeedsIdleStateFinishedModulesAndNoPendingCalculation) {
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  // In a linear scan the position alone decides: 10 >= 10 makes the range done, so the checks
  // below depend on the modules and the run state.
  state->run.scanFlags = kScanFlagLinear;
  state->run.rangeEndSector = 10;
  state->run.scanPosition = 10;
  EXPECT_TRUE(ScanStateIsComplete(*state));  // no modules: complete
  ProbeScanModule* fat = AddProbe(*state, kFsKindB);
  AddProbe(*state, kFsKindD);
  // Neither module has its finished bit yet.
  EXPECT_FALSE(ScanStateModulesComplete(*state, 0));
  state->modules.moduleStates[kFsKindB] = kModuleFinished;
  // The mask leaves out the kFsKindD module, which is still unfinished; the next line, with mask
  // 0, counts it.
  EXPECT_TRUE(ScanStateModulesComplete(*state, 1u << kFsKindB));
  EXPECT_FALSE(ScanStateModulesComplete(*state, 0));
  state->modules.moduleStates[kFsKindD] = kModuleFinished;
  EXPECT_TRUE(ScanStateIsComplete(*state));
  // Stopping and completing part ways here: nothing is held or active, so the scan is stopped, yet
  // it is not idle and so not complete.
  state->run.runState = ScanRunState::kStopPending;
  EXPECT_FALSE(ScanStateIsComplete(*state));
  EXPECT_TRUE(ScanStateIsStopped(*state));
  state->run.runState = ScanRunState::kIdle;
  // Both finished bits are still set, so the pending calculation is the only thing in the way.
  fat->calcPending = true;
  EXPECT_TRUE(ScanStateCalcPending(*state));
  EXPECT_FALSE(ScanStateIsComplete(*state));
  // The run is idle again, but a held step is enough to deny that it is stopped.
  state->run.holdStep = true;
  EXPECT_FALSE(ScanStateIsStopped(*state));
}

TEST(DeviceScanState, RaidCalculationNeedsRaidAloneAndNoPlainDevice) {
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  state->modules.selectedModules = kScanSelectRaidCalc;
  // Without a device there is nothing to contradict the selection, so the RAID kind alone is
  // enough.
  EXPECT_TRUE(ScanStateIsRaidCalc(*state));
  state->modules.selectedModules |= 1u << kFsKindA;
  EXPECT_FALSE(ScanStateIsRaidCalc(*state));
  auto device = BareDevice(100, 512);
  DeviceScanState* onDevice = DeviceScanStateCreate(device.get());
  onDevice->modules.selectedModules = kScanSelectRaidCalc;
  // Same selection, but the device is not a composite one.
  EXPECT_FALSE(ScanStateIsRaidCalc(*onDevice));
}

TEST(AskStartNewScan, AsksOnlyWhenTheWordDoesNotAnswer) {
  struct Case {
    uint32_t word;
    bool asks;
    bool preset;
  };
  // The preset column matters only in rows that ask. The last two rows show that the preset bit
  // needs both other bits before the question is skipped.
  const Case cases[] = {
      {0, true, false},
      {kNewScanClearResults, true, true},
      {kNewScanStart, false, false},
      {kNewScanStart | kNewScanClearResults, false, false},
      {kNewScanClearPreset, true, true},
      {kNewScanClearPreset | kNewScanStart, true, true},
      {kNewScanClearPreset | kNewScanStart | kNewScanClearResults, false, false},
  };
  for (const Case& c : cases) {
    ScriptedScanAsker asker;
    // The asker ticks the box each time, so a word that was asked about gains both the start and
    // the clear bit, even from 0.
    asker.answerClear = true;
    uint32_t word = c.word;
    EXPECT_TRUE(AskStartNewScan(nullptr, &word)) << c.word;
    EXPECT_EQ(asker.questions, c.asks ? 1 : 0) << c.word;
    if (c.asks) {
      EXPECT_EQ(asker.presetClear, c.preset) << c.word;
      // The bits are added to the word, so a kNewScanClearPreset in it stays.
      EXPECT_EQ(word, c.word | kNewScanStart | kNewScanClearResults);
    } else {
      EXPECT_EQ(word, c.word);
    }
  }
  EXPECT_TRUE(AskStartNewScan(nullptr, nullptr));
}

TEST(AskStartNewScan, NoLeavesTheWordAndWithoutUiNothingStarts) {
  uint32_t word = kNewScanClearResults;
  // No asker exists yet in this test, which counts as a no.
  EXPECT_FALSE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(word, kNewScanClearResults);
  ScriptedScanAsker asker;
  // Now there is someone to ask, and the refusal must leave the word unchanged just the same.
  asker.answerYes = false;
  EXPECT_FALSE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(word, kNewScanClearResults);
  asker.answerYes = true;
  // The box comes back unticked, but the clear bit was already in the word and is not taken out.
  asker.answerClear = false;
  EXPECT_TRUE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(word, kNewScanStart | kNewScanClearResults);  // the box only adds
}

TEST(PostOpenObjectCommand, StoresTheLastRequestAndRunsTheFollowUpOnRefusal) {
  ScriptedScanAsker asker;
  auto device = BareDevice(100, 512);
  auto other = BareDevice(100, 512);
  // Overwritten by the next request before a handler runs. Its command has been posted all the
  // same, hence two entries in asker.posted.
  PostOpenObjectCommand(other.get(), nullptr, 1, 0, 0, 0, u"first", 7);
  VfsTree volume(VfsTreeSource{}, sizeof(VfsEntryRecord));
  PostOpenObjectCommand(device.get(), &volume, 0x22, 4096, 8192, 5, u"", 0x4321);
  EXPECT_EQ(asker.posted, (std::vector<uint16_t>{kCmdOpenScanObject, kCmdOpenScanObject}));
  std::vector<OpenObjectRequest> seen;
  OpenObjectCommandRun([&](const OpenObjectRequest& r) {
    seen.push_back(r);
    // false stands for a scan that did not start, which makes OpenObjectCommandRun post the
    // follow-up 0x4321.
    return false;
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].device, device.get());
  EXPECT_EQ(seen[0].volume, &volume);
  EXPECT_EQ(seen[0].moduleMask, 0x22u);
  EXPECT_EQ(seen[0].start, 4096);
  EXPECT_EQ(seen[0].length, 8192);
  EXPECT_EQ(seen[0].value, 5);
  EXPECT_FALSE(seen[0].hasName);  // an empty name is none
  EXPECT_EQ(asker.posted.back(), 0x4321);
  // Handled: the stored device is gone, a second command does nothing.
  OpenObjectCommandRun([&](const OpenObjectRequest& r) {
    seen.push_back(r);
    return true;
  });
  EXPECT_EQ(seen.size(), 1u);
  // Started: no follow-up.
  PostOpenObjectCommand(device.get(), nullptr, 1, 0, 0, 0, u"vol", 0x4321);
  // Drops the kCmdOpenScanObject just posted, so that an empty list afterwards proves that no
  // follow-up came.
  asker.posted.clear();
  OpenObjectCommandRun([&](const OpenObjectRequest& r) {
    EXPECT_EQ(r.name, u"vol");
    return true;
  });
  EXPECT_TRUE(asker.posted.empty());
}

}  // namespace
}  // namespace zova
