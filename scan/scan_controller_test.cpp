#include "scan/scan_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "partition/model.h"
#include "scan/full_scan_loop.h"
#include "scan/raid_calc_test_support.h"
#include "scan/scan_controller_test_support.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

using test::ProbeMakers;
using test::ProbeOf;

constexpr int64_t kMiB = int64_t(1) << 20;
constexpr int64_t kGiB = int64_t(1) << 30;
// A file system's type with no module here: no scanner kind follows from it.
constexpr FsTypeCode kVolumeType = kFsRaw + 2;

class ScriptedControllerUi : public ScanControllerUi {
 public:
  ScriptedControllerUi() { SetScanControllerUi(this); }
  ~ScriptedControllerUi() override { SetScanControllerUi(nullptr); }
  bool ParamsDialog(View*, DeviceScanState&, View*, FullScanRequest& request) override {
    ++dialogs;
    seen.push_back({request.firstSector, request.lastSector, request.selectedModules, request.scanFlags});
    if (edit) edit(request);
    return accept;
  }
  bool RawSearchQuestion(View*, DeviceScanState&, FullScanRequest& request) override {
    ++rawQuestions;
    if (!rawAnswer) request.selectedModules &= ~kScanMaskRaw;
    return accept;
  }
  bool DeviceHasOpenObjects(DeviceObject&) override { return openObjects; }
  const PartitionList* Partitions(DeviceObject&) override { return list.get(); }
  View* BoundWindow(const DeviceScanState& state) override {
    auto* link = dynamic_cast<const TestWindowLink*>(state.window.link.get());
    return link ? link->window : nullptr;
  }
  void RebindWindow(View* window, DeviceScanState& state) override { rebound.push_back({window, &state}); }
  void Refused(View*, ScanRefusal why) override { refusals.push_back(why); }

  struct Seen {
    int64_t first, last;
    uint32_t kinds, flags;
  };
  std::vector<Seen> seen;
  std::function<void(FullScanRequest&)> edit;
  bool accept = true;
  bool rawAnswer = true;
  bool openObjects = false;
  int dialogs = 0;
  int rawQuestions = 0;
  std::unique_ptr<PartitionList> list;
  std::vector<std::pair<View*, DeviceScanState*>> rebound;
  std::vector<ScanRefusal> refusals;
};

// A partition with a recognised volume whose entry rates as given; a
// listed one has a row in the volume table with its structure check.
void AddVolume(PartitionList& list, int64_t start, int64_t size, CopyState entry = kCopyValid, bool listed = true,
               CopyState checked = kCopyAbsent) {
  PartitionRecord r;
  r.rowClass = kRowVolume;
  r.kind = kKindOther;
  r.start = start;
  r.size = size;
  r.volume.match.fsType = kVolumeType;
  r.volume.match.primary = entry;
  if (listed) {
    r.volume.volumeIndex = int32_t(list.model.volumes.size());
    list.model.volumes.emplace_back();
    list.model.volumes.back().verified1 = checked;
  }
  list.model.records.push_back(r);
}

TEST(ScanControllerTest, VolumeMargins) {
  struct Case {
    int64_t volume, margin;
  } cases[] = {{50 * kMiB, 25 * kMiB}, {100 * kGiB, kGiB}, {30 * kGiB, 322122547}, {kGiB, 200 * kMiB}};
  for (const Case& c : cases) EXPECT_EQ(DevScanVolumeMargin(c.volume), c.margin) << c.volume;
}

TEST(ScanControllerTest, TheVolumeRangeReachesTheDeviceStartAndTheNextPartition) {
  ScriptedControllerUi ui;
  auto device = BareDevice(4 * kGiB / 512, 512);
  const int64_t volumeSectors = 50 * kMiB / 512;  // a margin of 25 MiB
  struct Case {
    int64_t first;
    int64_t nextPartition;  // bytes; 0: none
    int64_t wantFirst, wantLast;
  } cases[] = {
      // Within the margin of the device start: from sector 0.
      {20 * kMiB / 512, 0, 0, 20 * kMiB / 512 + volumeSectors - 1},
      // Far from both: the volume's own edges.
      {kGiB / 512, 0, kGiB / 512, kGiB / 512 + volumeSectors - 1},
      // A partition 10 MiB behind: up to just before it.
      {kGiB / 512, kGiB + 60 * kMiB, kGiB / 512, (kGiB + 60 * kMiB) / 512 - 1},
      // The device end within the margin.
      {4 * kGiB / 512 - volumeSectors - 100, 0, 4 * kGiB / 512 - volumeSectors - 100, 4 * kGiB / 512 - 1},
  };
  for (const Case& c : cases) {
    ui.list = std::make_unique<PartitionList>();
    if (c.nextPartition) AddVolume(*ui.list, c.nextPartition, 100 * kMiB);
    int64_t first = c.first, last = c.first + volumeSectors - 1;
    DevScanVolumeRange(*device, kScanMaskRaw, first, last);
    EXPECT_EQ(first, c.wantFirst) << c.first;
    EXPECT_EQ(last, c.wantLast) << c.first;
  }
}

// Only a partition that rates as a real volume ends the range early; a
// damaged entry or a volume whose structure check failed does not.
TEST(ScanControllerTest, OnlyAValidPartitionEndsTheVolumeRange) {
  ScriptedControllerUi ui;
  auto device = BareDevice(4 * kGiB / 512, 512);
  const int64_t volumeSectors = 50 * kMiB / 512;
  const int64_t next = kGiB + 60 * kMiB;
  struct Case {
    CopyState entry;
    bool listed;
    CopyState checked;
    bool stops;
  } cases[] = {
      {kCopyValid, true, kCopyAbsent, true},       {kCopyValidSecond, true, kCopyValid, true},
      {kCopyCorrected, true, kCopyCorrected, true}, {kCopyInvalid, true, kCopyAbsent, false},
      {kCopyAbsent, true, kCopyAbsent, false},     {kCopyValid, true, kCopyInvalid, false},
      {kCopyValid, false, kCopyAbsent, false},
  };
  for (const Case& c : cases) {
    ui.list = std::make_unique<PartitionList>();
    AddVolume(*ui.list, next, 100 * kMiB, c.entry, c.listed, c.checked);
    int64_t first = kGiB / 512, last = first + volumeSectors - 1;
    DevScanVolumeRange(*device, kScanMaskRaw, first, last);
    EXPECT_EQ(last, c.stops ? next / 512 - 1 : kGiB / 512 + volumeSectors - 1)
        << c.entry << " " << c.listed << " " << c.checked;
  }
}

TEST(ScanControllerTest, TheBufferHoldsAChunkAndTheOverlapWithinItsCap) {
  uint32_t overlap = 0;
  // No device: the smallest chunk, the overlap rounded up to sectors.
  EXPECT_EQ(DevScanBufferBytes(nullptr, 512, 8192, 4097, overlap), 65536u + 9 * 512);
  EXPECT_EQ(overlap, 9u);
  // An overlap beyond the cap is shortened, the buffer stays within it.
  EXPECT_EQ(DevScanBufferBytes(nullptr, 4096, 2048, 0xFFFFFFFFu, overlap), kScanBufferMaxBytes);
  EXPECT_EQ(overlap, kScanBufferMaxBytes / 4096 - 16);
}

class ScanPrepareTest : public ::testing::Test {
 protected:
  ProbeMakers makers;
  ScriptedControllerUi ui;
  std::unique_ptr<DeviceObject> device = BareDevice(1000, 512);
  DeviceScanState* State() { return DeviceScanStateOf(*device); }
};

// A wiped disk (no partition list) is scanned for every registered file
// system.
TEST_F(ScanPrepareTest, AFirstScanAsksOnceAndAppliesTheRequest) {
  constexpr FsFacts kFactsA = {.type = test::kStandInTypeA, .scanKind = kFsKindA};
  constexpr FsFacts kFactsB = {.type = test::kStandInTypeB, .scanKind = kFsKindB};
  constexpr FsFacts kFactsD = {.type = test::kStandInTypeC, .scanKind = kFsKindD};
  test::StandInFileSystem a{kFactsA}, b{kFactsB}, d{kFactsD};
  ASSERT_TRUE(DevScanPrepare(nullptr, *device, nullptr, -1, -1, 0, kPrepareStart));
  ASSERT_EQ(ui.dialogs, 1);
  EXPECT_EQ(ui.seen[0].first, 0);
  EXPECT_EQ(ui.seen[0].last, 999);
  const uint32_t everyKind = kScanMaskRaw | 1u << kFsKindA | 1u << kFsKindB | 1u << kFsKindD;
  EXPECT_EQ(ui.seen[0].kinds, everyKind);
  EXPECT_EQ(ui.seen[0].flags, kScanFlagLinear);  // a small disk is read linearly
  DeviceScanState* s = State();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->modules.selectedModules, everyKind);
  EXPECT_EQ(s->run.rangeFirstSector, 0);
  EXPECT_EQ(s->run.rangeEndSector, 1000);
  EXPECT_EQ(s->run.blockSectors, 8192u);
  EXPECT_EQ(s->window.windowCommand, kCmdScanStart);
  EXPECT_FALSE(s->storedParamsValid);
  for (int32_t kind : {kScanKindRaw, kFsKindA, kFsKindB, kFsKindD}) {
    ASSERT_NE(ProbeOf(s, kind), nullptr) << kind;
    EXPECT_TRUE(ProbeOf(s, kind)->active) << kind;
  }
  EXPECT_EQ(ScanStateFindModule(s, kScanKindRaid), nullptr);
  EXPECT_EQ(ScanStateFindModule(s, kFsKindC), nullptr);  // a maker, but no file system
  EXPECT_GE(s->run.overlapSectors, kScanOverlapMin / 512);
}

// The range of 1,000 sectors with a block of 8,192: the doubling stops at
// once, then one more because the block exceeds the first sector 0.
TEST_F(ScanPrepareTest, AJumpingScanOfASmallRange) {
  ASSERT_TRUE(DevScanPrepare(nullptr, *device, nullptr, 0, 999, 1u << kFsKindB, 0));
  DeviceScanState* s = State();
  EXPECT_EQ(s->modules.selectedModules, kScanMaskRaw | (1u << kFsKindB));
  EXPECT_EQ(s->run.jumpStep, 16384);
  EXPECT_EQ(s->window.windowCommand, 0);  // not to start by itself
}

TEST_F(ScanPrepareTest, CancelledOrRefusedRequestsChangeNothing) {
  ui.accept = false;
  EXPECT_FALSE(DevScanPrepare(nullptr, *device, nullptr, -1, -1, 0, 0));
  ui.accept = true;
  const VfsTree other(VfsTreeSource{}, sizeof(VfsEntryRecord));
  ASSERT_TRUE(DevScanPrepare(nullptr, *device, &other, 0, 99, 1u << kFsKindA, kPrepareNoDialog));
  EXPECT_EQ(ui.rawQuestions, 1);
  EXPECT_EQ(State()->currentVolumeList, &other);
  // The device's scan belongs to that volume: a whole-disk scan is refused
  // with a reason, and the scan stays.
  DeviceScanState* before = State();
  EXPECT_FALSE(DevScanPrepare(nullptr, *device, nullptr, -1, -1, 0, 0));
  ASSERT_EQ(ui.refusals.size(), 1u);
  EXPECT_EQ(ui.refusals[0], ScanRefusal::kOtherVolume);
  EXPECT_EQ(State(), before);
}

TEST(ScanRaidRequestTest, ARaidCalculationWithoutItsModuleIsRefusedAloud) {
  ProbeMakers makers;
  ScriptedControllerUi ui;
  auto device = BareDevice(1000, 512);
  device->raidSet.members.resize(2);
  if (!DevHasRaidMembers(device.get())) GTEST_SKIP() << "no composite device without a set";
  EXPECT_FALSE(DevScanPrepare(nullptr, *device, nullptr, -1, -1, kScanSelectRaidCalc, 0));
  ASSERT_EQ(ui.refusals.size(), 1u);
  EXPECT_EQ(ui.refusals[0], ScanRefusal::kNoRaidCalculation);
  EXPECT_EQ(DeviceScanStateOf(*device), nullptr);
}

// A RAID-5 of four members attached out of order, prepared as the shell
// prepares a calculation: the view's row is larger than the usual block and
// buffer, so the state must take both from the view for anything to score.
TEST(ScanRaidRequestTest, APreparedCalculationRanksTheTrueRaidFirst) {
  ProbeMakers makers;
  ScanModuleMakers withRaid = ScanModuleMakersInstalled();
  withRaid[size_t(kScanKindRaid)] = {MakeRaidScanModule, IsRaidScanSection};
  ScanModuleMakersInstall(withRaid);
  test::RaidSpec spec;
  spec.layout = test::Layout::Raid5;
  spec.members = 4;
  spec.stripe = 64;
  spec.forward = true;
  spec.symmetric = true;
  RaidCalcParams params;
  RaidCalcParamsDefaults(params, spec.members, 512);
  params.levelMask = 0xF4;
  params.minStripe = 8192;
  params.maxStripe = 131072;
  params.minDelay = 1;
  params.maxDelay = 2;
  params.offsetStep = 0;
  const int32_t chunk = RaidCalcViewStripe(spec.members, 512, params, DevSettings().readAheadBytes);
  const std::vector<uint8_t> source =
      test::DriftingText(size_t(chunk) * 512 * size_t(test::DataPerRow(spec)), 53);
  test::CalcRig rig;
  rig.Build(source, spec, {2, 0, 3, 1});
  DeviceObject* view = rig.Open(params);
  ASSERT_TRUE(view);
  const uint64_t rowBytes = uint64_t(spec.members) * uint64_t(chunk) * 512;
  ASSERT_GT(rowBytes, uint64_t(kScanBlockBytesDefault));

  ASSERT_TRUE(DevScanPrepare(nullptr, *view, nullptr, -1, -1, kScanSelectRaidCalc, kPrepareLinear));
  DeviceScanState* state = DeviceScanStateOf(*view);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->modules.selectedModules, kScanSelectRaidCalc);
  EXPECT_EQ(int64_t(state->run.blockSectors), RaidCalcViewBlockSectors(*view));
  EXPECT_GE(uint64_t(state->run.scanBufferSize), rowBytes);
  EXPECT_EQ(ScanStateFindModule(state, kScanKindRaw), nullptr);
  auto* module = static_cast<RaidScanModule*>(ScanStateFindModule(state, kScanKindRaid));
  ASSERT_TRUE(module);
  ASSERT_TRUE(module->active);

  // The window's part: the buffers, then the loop.
  test::GiveBuffers(*state, state->run.scanBufferSize);
  state->run.readEnabled = true;
  state->run.runState = ScanRunState::kRunning;
  ASSERT_TRUE(test::RunToStop(*state));
  rig.Adopt(module);
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* config = module->ItemConfig(top);
  ASSERT_TRUE(config);
  const RaidCalcSpace& space = module->calc.space;
  EXPECT_EQ(int(space.types[size_t(config->typeIndex)].type), int(test::TypeOf(spec)));
  EXPECT_EQ(int64_t(space.axes.s0) << config->stripeIndex, int64_t(spec.stripe) * 512);
  EXPECT_EQ(int64_t(space.axes.d0) << config->delayIndex, spec.delay);
  for (int32_t p = 0; p < spec.members; ++p)
    EXPECT_EQ(RaidCalcOrderEntry(space, config->orderIndex, p), rig.MemberOf(p)) << "position " << p;
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

TEST(ScanControllerTest, ACalculationViewIsReadInWholeRows) {
  auto device = BareDevice(1 << 20, 512);
  device->raidSet.members.resize(3);
  if (!IsCompositeDevice(*device)) GTEST_SKIP() << "no composite device without a set";
  device->raidSet.type = RaidType::Stripe;
  device->raidSet.flags = kRaidCalculated;
  device->raidSet.stripe = 2048;  // a row of 3 MiB
  const uint32_t row = 3 * 2048;
  uint32_t overlap = 0;
  // One whole row, however small the transfer and large the block.
  for (uint32_t block : {row, 2 * row, 2 * row + 100}) {
    const uint32_t bytes = DevScanBufferBytes(device.get(), 512, block, 4096, overlap);
    EXPECT_EQ(bytes / 512 - overlap, row) << block;
    EXPECT_EQ(overlap, 8u);
  }
  // An ordinary set keeps the usual chunk.
  device->raidSet.flags = 0;
  EXPECT_LT(DevScanBufferBytes(device.get(), 512, row, 4096, overlap), row * 512u);
}

class ScanApplyTest : public ScanPrepareTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DevScanPrepare(nullptr, *device, nullptr, 0, 999, 1u << kFsKindB, kPrepareLinear));
    s = State();
    // Some of the scan done and a result kept.
    s->run.scanPosition = 400;
    s->run.scannedSectors = 400;
    s->modules.moduleStates[kFsKindB] = kModuleFinished | kModuleCalcComplete;
    ProbeOf(s, kFsKindB)->found = 3;
  }
  FullScanRequest Same() {
    FullScanRequest r;
    r.firstSector = s->run.rangeFirstSector;
    r.lastSector = s->run.rangeEndSector - 1;
    r.scanFlags = s->run.scanFlags;
    r.selectedModules = s->modules.selectedModules;
    r.moduleFlags = s->modules.moduleFlags;
    return r;
  }
  bool Restarted() const { return s->run.scannedSectors == 0 && s->modules.moduleStates[kFsKindB] == 0; }
  DeviceScanState* s = nullptr;
};

TEST_F(ScanApplyTest, OnlyTheAutosaveChangesKeepEverything) {
  FullScanRequest r = Same();
  const char16_t path[] = u"T:\\auto.log";
  std::copy(std::begin(path), std::end(path), r.autoSavePath);
  r.autoSaveInterval = 5 * 512 + 100;
  DevScanApplyParams(s, r);
  EXPECT_EQ(s->run.scanPosition, 400);
  EXPECT_EQ(s->run.scannedSectors, 400);
  EXPECT_EQ(s->modules.moduleStates[kFsKindB], kModuleFinished | kModuleCalcComplete);
  EXPECT_EQ(s->save.autoSaveInterval, 5 * 512);  // whole sectors
  EXPECT_EQ(std::u16string(s->save.autoSavePath), u"T:\\auto.log");
}

TEST_F(ScanApplyTest, ShrinkingKeepsTheResultsExtendingOrSwitchingRestarts) {
  FullScanRequest shrink = Same();
  shrink.firstSector = 100;
  shrink.lastSector = 899;
  DevScanApplyParams(s, shrink);
  EXPECT_FALSE(Restarted());
  EXPECT_EQ(s->run.rangeFirstSector, 100);
  EXPECT_EQ(s->run.rangeEndSector, 900);
  // Inside a finished range the smaller one is finished too.
  EXPECT_EQ(s->modules.moduleStates[kFsKindB], kModuleFinished | kModuleCalcComplete);
  EXPECT_EQ(ProbeOf(s, kFsKindB)->found, 3);

  FullScanRequest extend = Same();
  extend.lastSector = 999;
  DevScanApplyParams(s, extend);
  EXPECT_TRUE(Restarted());
  EXPECT_EQ(s->run.rangeEndSector, 1000);

  s->run.scannedSectors = 10;
  FullScanRequest jumping = Same();
  jumping.scanFlags = 0;
  DevScanApplyParams(s, jumping);
  EXPECT_TRUE(Restarted());
  EXPECT_EQ(s->run.jumpStep, 16384);
}

TEST_F(ScanApplyTest, ClearingTheResultsMakesANewStateForTheWindow) {
  View* window = reinterpret_cast<View*>(this);  // only passed on
  TestWindowOf(*s).window = window;
  DeviceScanState* old = s;
  FullScanRequest r = Same();
  r.clearResults = true;
  r.newScan = true;
  DevScanApplyParams(s, r);
  EXPECT_NE(s, old);
  EXPECT_EQ(State(), s);
  EXPECT_EQ(ui.BoundWindow(*s), window);
  ASSERT_EQ(ui.rebound.size(), 1u);
  EXPECT_EQ(ui.rebound[0].second, s);
  EXPECT_EQ(ProbeOf(s, kFsKindB)->found, 0);

  // While a volume is opened from the device nothing is applied.
  ui.openObjects = true;
  DeviceScanState* now = s;
  FullScanRequest again = Same();
  again.clearResults = true;
  DevScanApplyParams(s, again);
  EXPECT_EQ(s, now);
  EXPECT_EQ(State(), now);
}

TEST_F(ScanApplyTest, ARunningScanTakesNothing) {
  s->run.runState = ScanRunState::kRunning;
  FullScanRequest r = Same();
  r.newScan = true;
  DevScanApplyParams(s, r);
  EXPECT_EQ(s->run.scannedSectors, 400);
  s->run.runState = ScanRunState::kIdle;
}

// With a state of its own the device's next Full Scan leaves the stored
// parameters for the window (1173) instead of asking again.
TEST_F(ScanApplyTest, ASecondPrepareLeavesTheParametersForTheWindow) {
  const int before = ui.dialogs;
  ASSERT_TRUE(DevScanPrepare(nullptr, *device, nullptr, -1, -1, 0, 0));
  EXPECT_EQ(ui.dialogs, before);
  EXPECT_TRUE(s->storedParamsValid);
  EXPECT_EQ(s->window.windowCommand, kCmdScanParamsOnOpen);
  EXPECT_EQ(s->run.scannedSectors, 400);  // nothing applied yet
}

}  // namespace
}  // namespace zova
