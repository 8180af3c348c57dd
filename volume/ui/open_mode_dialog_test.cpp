#include "volume/ui/open_mode_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/answers.h"
#include "base/command_ids.h"
#include "base/msgtext.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "volume/scan_results.h"
#include "volume/sector_range_reader.h"
#include "volume/scan_results_test_support.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/test_device.h"

namespace zova {
namespace {

// A scan module whose selection remembers the class mask it was built with.
class ClassModule : public ScanModule {
 public:
  class Selection : public FsFragmentSelection {
   public:
    explicit Selection(ClassModule& module) : module_(module) {}
    int32_t ItemCount() const override { return 3; }
    Item ItemLookup(int32_t i) const override { return {i, true}; }
    int32_t CellText(int32_t, int32_t, char16_t* out, int32_t capacity) const override {
      if (capacity > 0) out[0] = 0;
      return 0;
    }
    ScanModule* Module() const override { return &module_; }
    int32_t ViewMode() const override { return 0; }
    void SaveMarks() override { ++module_.saved; }
    void RestoreMarks() override { ++module_.restored; }

   private:
    ClassModule& module_;
  };
  int32_t Kind() const override { return 4; }
  bool ResultLink(int32_t, ScanResultLink& link) override {
    link.count = 3;
    return true;
  }
  int64_t ItemField(int32_t, int32_t) const override { return 0; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink& link, bool) override {
    // A mask the link does not enable is not applied.
    masks.push_back(link.enable ? link.mask : 0);
    return std::make_unique<Selection>(*this);
  }
  void ClearFragmentMarks() override {}
  std::vector<uint32_t> masks;
  int32_t saved = 0, restored = 0;
};

// A scan module that found nothing for the volume.
class EmptyModule : public ClassModule {
 public:
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
};

// A scan module that keeps one result, under a volume start, and links
// only that result.
class KeyedModule : public ClassModule {
 public:
  static constexpr int64_t kStart = 0x100000;
  static constexpr int32_t kResult = 2;
  int32_t FindResult(int64_t key) override { return key == kStart ? kResult : -1; }
  bool ResultLink(int32_t resultIndex, ScanResultLink& link) override {
    linked.push_back(resultIndex);
    if (resultIndex != kResult) return false;
    link.resultIndex = resultIndex;
    return true;
  }
  std::vector<int32_t> linked;
};

const void* Lookup(uint32_t id, uint16_t* flags) {
  static const std::map<uint32_t, const char*> texts = {
      {2143, "Assemble Virtual FS"}, {2171, "Quick volume scan"}, {2172, "Default virtual FS"},
      {2176, "Custom mode"},         {3140, "Main"},              {3141, "Additional"},
      {3454, "advanced INDX merging"}, {2489, "Volume FS Fragments..."}, {2175, "Full volume scan"},
  };
  const auto it = texts.find(id);
  if (it == texts.end()) return nullptr;
  if (flags) *flags |= kMessageFlagUtf8;
  return it->second;
}

int32_t g_dialogRuns = 0;
int32_t ConfirmFragments(View*, FsFragmentSelection&) {
  ++g_dialogRuns;
  return kAnswerOk;
}

class OpenModeDialogTest : public DialogRunTest {
 protected:
  ~OpenModeDialogTest() override {
    SetMessageTextCallback(nullptr);
    SetFsFragmentsDialogRunner(nullptr);
  }
  OpenModeDialogTest() {
    options.volume = &volume;
    options.pureResultsAvailable = 1;
    options.scanModule = &module;
    options.fragmentTable = &module;
    options.selection = &selection;
    options.state = &state;
  }
  test::SynthDisk disk;
  test::SyntheticVolume volume{disk};
  ClassModule module;
  FragmentSelectionSlot selection;
  VfsAssemblyState state;
  VfsAssemblyOptions options;
};

TEST_F(OpenModeDialogTest, StepsChooseTheClassesTheSelectionIsBuiltWith) {
  // "--" once: the default classes lose Unknown; the custom mode follows.
  app.onIdle = [&](View*) {
    ViewSendCommand(UiGetTopWindow(), kCmdClassStepDown, 0);
    PostKey(kKeyEnter);
  };
  ASSERT_TRUE(RunOpenVolumeModeDialog(nullptr, options, 0));
  ASSERT_EQ(module.masks.size(), 1u);
  EXPECT_EQ(module.masks[0], 0x228u);
  EXPECT_EQ(state.foundLevel, 0x228);
  EXPECT_EQ(state.chosenMode, 2);
  EXPECT_EQ(state.fragmentsChosen, 1);
  EXPECT_EQ(module.saved, 1);  // the marks of the choice are kept

  // Asked again, the choice stands: the classes come back as they were.
  module.masks.clear();
  volume.vfsAssembled = 1;
  Steps({}, kKeyEnter);
  ASSERT_TRUE(RunOpenVolumeModeDialog(nullptr, options, 0));
  EXPECT_EQ(module.restored, 1);
  EXPECT_EQ(state.foundLevel, 0x228);
  EXPECT_EQ(state.chosenMode, 2);

  // Without a choice the default classes are taken.
  OpenModeDialogTest::state = VfsAssemblyState{};
  selection.reset();
  module.masks.clear();
  Steps({}, kKeyEnter);
  ASSERT_TRUE(RunOpenVolumeModeDialog(nullptr, options, 0));
  ASSERT_EQ(module.masks.size(), 1u);
  EXPECT_EQ(module.masks[0], uint32_t(kVfsDefaultFoundLevel));
  EXPECT_EQ(state.chosenMode, 1);
}

// The modes with the class gauge on the Main page: the gauge and its
// "--" and "++" stand on their own row below the mode choice; on the
// Additional page the fragments button shows its caption and opens the FS
// Fragments dialog, whose confirmed choice makes the mode a custom one.
TEST_F(OpenModeDialogTest, TheGaugeAndTheFragmentsButtonAreDrawnInPlace) {
  SetMessageTextCallback(Lookup);
  SetFsFragmentsDialogRunner(ConfirmFragments);
  g_dialogRuns = 0;
  std::vector<std::string> main, additional;
  const auto click = [this](const std::vector<std::string>& rows, const char* text) {
    const int y = FindRow(rows, text);
    if (y >= 0) PostClick(int(rows[size_t(y)].find(text)) + 1, y);
  };
  app.onIdle = [&](View*) {
    main = Screen();
    click(main, "Additional");
    app.onIdle = [&](View*) {
      additional = Screen();
      click(additional, "Volume FS Fragments...");
      app.onIdle = [](View*) { PostKey(kKeyEnter); };
    };
  };
  ASSERT_TRUE(RunOpenVolumeModeDialog(nullptr, options, kOpenModeOfferScan));
  const int quick = FindRow(main, "Quick volume scan");
  const int scan = FindRow(main, "Full volume scan");
  const int gauge = FindRow(main, "++");
  ASSERT_GE(quick, 0);
  ASSERT_GT(scan, quick);
  EXPECT_EQ(FindRow(main, "--"), gauge);
  EXPECT_GT(gauge, scan) << "the gauge stands on the page below the modes";
  EXPECT_GE(FindRow(additional, "Volume FS Fragments..."), 0) << "the button shows its caption";
  EXPECT_EQ(g_dialogRuns, 1);
  EXPECT_EQ(state.chosenMode, 2);
  EXPECT_EQ(state.fragmentsChosen, 1);
}

// A volume with neither its own results nor found ones, and no selection
// to choose found ones into: the scan is the only mode, so the question
// asks for it at once and ends instead of asking again and again.
TEST_F(OpenModeDialogTest, TheScanAsTheOnlyModeIsRequestedAtOnce) {
  test::FakeScan scan;
  EmptyModule empty;
  options.pureResultsAvailable = 0;
  options.scanModule = &empty;
  options.fragmentTable = &empty;
  options.selection = nullptr;
  EXPECT_FALSE(RunOpenVolumeModeDialog(nullptr, options, 0));
  ASSERT_EQ(scan.requests.size(), 1u);
  EXPECT_EQ(scan.requests[0].command, 0) << "the scan was the only mode";
  EXPECT_EQ(scan.requests[0].volume, &volume);
}

// The same volume on a device whose scan of the volume's kind covered it
// already: a further scan would find nothing new and bring the question
// back, so none is asked for and the volume takes what it holds itself.
TEST_F(OpenModeDialogTest, NoScanIsAskedForWhereTheScanCoveredTheVolume) {
  test::PatternDisk image(1 << 20);
  ASSERT_NE(image.device(), nullptr);
  SectorRangeReader reader(image.device());
  test::SyntheticVolume onDisk(disk, image.device());
  onDisk.reader = &reader;
  EmptyModule empty;
  options.volume = &onDisk;
  options.pureResultsAvailable = 0;
  options.scanModule = &empty;
  options.fragmentTable = &empty;
  options.selection = nullptr;
  struct Case {
    int64_t coveredEnd;
    bool scanAsked;
  };
  for (const Case c : {Case{1 << 19, true}, Case{1 << 20, false}}) {
    SCOPED_TRACE(testing::Message() << "covered to " << c.coveredEnd);
    test::FakeScan scan;
    scan.coveredEnd = c.coveredEnd;
    state = VfsAssemblyState{};
    EXPECT_EQ(RunOpenVolumeModeDialog(nullptr, options, 0), !c.scanAsked);
    EXPECT_EQ(scan.requests.size(), c.scanAsked ? 1u : 0u);
    if (!c.scanAsked) {
      EXPECT_EQ(state.chosenMode, int32_t(VfsOpenMode::PureResults));
    }
  }
  onDisk.reader = nullptr;
}

// A volume opened from the partitions rather than from its scan result
// finds its result under its key: the found results are present and the
// default mode takes them. A volume the scan holds nothing for, by its key
// or by the result it was opened from, keeps its own results only.
TEST_F(OpenModeDialogTest, AVolumeFindsItsScanResultByItsKey) {
  KeyedModule keyed;
  options.scanModule = &keyed;
  options.fragmentTable = &keyed;
  struct Case {
    int64_t start;
    int32_t openedFrom;
    int32_t linked;
    VfsOpenMode mode;
  };
  const Case cases[] = {
      {KeyedModule::kStart, -1, KeyedModule::kResult, VfsOpenMode::Default},
      {KeyedModule::kStart + 512, -1, -1, VfsOpenMode::PureResults},
      {0, KeyedModule::kResult, KeyedModule::kResult, VfsOpenMode::Default},
      {KeyedModule::kStart, 5, 5, VfsOpenMode::PureResults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << ", opened from result " << c.openedFrom);
    state = VfsAssemblyState{};
    selection.reset();
    keyed.linked.clear();
    keyed.masks.clear();
    volume.scanResultIndex = c.openedFrom;
    options.firstKey = c.start;
    Steps({}, kKeyEnter);
    ASSERT_TRUE(RunOpenVolumeModeDialog(nullptr, options, 0));
    ASSERT_FALSE(keyed.linked.empty());
    EXPECT_EQ(keyed.linked[0], c.linked);
    EXPECT_EQ(state.chosenMode, int32_t(c.mode));
    EXPECT_EQ(state.resultsPresent, c.mode == VfsOpenMode::Default);
    EXPECT_EQ(keyed.masks.size(), c.mode == VfsOpenMode::Default ? 1u : 0u) << "the selection built from the result";
  }
}

}  // namespace
}  // namespace zova
