#include "scan/ui/full_scan_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "scan/fs_fragment_test_support.h"
#include "scan/merged_results.h"
#include "scan/scan_test_support.h"
#include "scan/ui/fs_fragments_dialog.h"
#include "scan/ui/scan_results_list.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/progress.h"
#include "ui/progress_bar.h"
#include "ui/screen_view.h"
#include "ui/static_text.h"

namespace zova {
namespace {

const void* Texts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case kMsgScanLbaLine: return "Scan LBA: %~I - %~I (%IV)";
    case kMsgScanningStatus: return "Scanning...";
    case kMsgScannedStatus: return "Scanned:";
    case kMsgScanChanged: return "!!Changed:";
    default: return "";
  }
}

class FullScanTextsTest : public ::testing::Test {
 protected:
  FullScanTextsTest() {
    SetMessageTextCallback(Texts);
    state->run.rangeFirstSector = 0;
    state->run.rangeEndSector = 1000;
    state->run.blockSectors = 8;
  }
  ~FullScanTextsTest() override { SetMessageTextCallback(nullptr); }
  std::u16string Info() {
    char16_t text[kFullScanTextUnits] = {};
    FullScanInfoText(*state, text, kFullScanTextUnits);
    return text;
  }
  std::u16string Status() {
    char16_t text[kFullScanTextUnits] = {};
    FullScanStatusText(*state, text, kFullScanTextUnits);
    return text;
  }
  std::unique_ptr<DeviceObject> device = BareDevice(1000, 512);
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreateUnlinked()};

 private:
  DeviceScanState* DeviceScanStateCreateUnlinked() {
    DeviceScanState* s = DeviceScanStateCreate(nullptr);
    s->scanDevice = device.get();
    s->deviceBytes = 1000 * 512;
    return s;
  }
};

TEST_F(FullScanTextsTest, TheInfoNamesTheScannersTheGridAndAPartialRange) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  probe->active = true;
  EXPECT_EQ(Info().rfind(u"Probe (J) - ", 0), 0u);  // the whole device: no range, then its name
  state->run.scanFlags = kScanFlagLinear;
  state->run.rangeFirstSector = 100;
  // "~" keeps the line together.
  EXPECT_EQ(Info().rfind(u"Probe Scan LBA: 100 - 999 (461\u00A0kB)\u00A0- ", 0), 0u);
  state->pendingTrackFlags = 0x10;  // another device
  EXPECT_EQ(Info().rfind(u"Probe !!Changed:\u00A0Scan LBA: 100", 0), 0u);
}

// 100 % only once the scan is complete; the running scan says so.
TEST_F(FullScanTextsTest, TheStatusShowsTheScannedShare) {
  state->run.scannedSectors = 500;
  state->run.scannedBytes = 500 * 512;
  EXPECT_EQ(FullScanPercent(*state), 50);
  EXPECT_EQ(Status(), u"Scanned:\u00A0" u"500 (50%)");
  state->run.scannedSectors = 1000;
  state->run.scannedBytes = 1000 * 512;
  state->run.runState = ScanRunState::kRunning;
  EXPECT_EQ(FullScanPercent(*state), 99);
  EXPECT_EQ(Status(), u"Scanning...\u00A0" u"1\u00A0" u"000 (99%)");
  state->run.runState = ScanRunState::kIdle;
  state->run.scanPosition = 1000;
  state->run.scanFlags = kScanFlagLinear;
  EXPECT_EQ(FullScanPercent(*state), 100);
}

// The compact window in a panel's one-row strip: the bar and the status
// line share the top row, which says what is scanned and how far, as the
// strip has no info line.
class FullScanStripTest : public DialogRunTest {
 protected:
  FullScanStripTest() {
    SetMessageTextCallback(Texts);
    state->scanDevice = device.get();
    state->deviceBytes = 1000 * 512;
    state->run.rangeFirstSector = 0;
    state->run.rangeEndSector = 1000;
    state->run.blockSectors = 8;
    AddProbe(*state, kFsKindB)->active = true;
  }
  ~FullScanStripTest() override { SetMessageTextCallback(nullptr); }
  std::unique_ptr<DeviceObject> device = BareDevice(1000, 512);
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

TEST_F(FullScanStripTest, TheStripShowsItsBarAndStatusOnOneRow) {
  auto* window = new FullScanWindow(*state, true, false);
  EXPECT_EQ(window->list, nullptr);
  EXPECT_EQ(window->infoLine, nullptr);
  ASSERT_NE(window->progressBar, nullptr);
  ASSERT_NE(window->statusLine, nullptr);
  GroupAdd(ScreenRoot(), window);
  ViewLocate(window, MakeRect(0, 24, 70, 25));  // the strip's row
  const Rect bar = ViewBounds(window->progressBar);
  const Rect status = ViewBounds(window->statusLine);
  EXPECT_EQ(bar.a.y, 0);
  EXPECT_EQ(status.a.y, 0);
  EXPECT_EQ(status.b.y, 1);
  EXPECT_GE(status.a.x, bar.b.x);
  EXPECT_EQ(status.b.x, 70);
  state->run.scannedSectors = 500;
  state->run.scannedBytes = 500 * 512;
  FullScanInfoUpdate(*window);
  EXPECT_EQ(std::u16string(window->statusText).rfind(u"Probe 50% ", 0), 0u);
  const std::vector<std::string> rows = Screen();
  EXPECT_NE(rows[24].find("Probe 50%"), std::string::npos) << rows[24];
  GroupRemove(ScreenRoot(), window);
  ViewDestroy(window);
}

// A scanner whose results link to the fragment table; its item 0 is the
// table's candidate A.
class LinkedProbe : public ProbeScanModule {
 public:
  LinkedProbe(DeviceScanState& state, ScanTable& table, int32_t candidate)
      : ProbeScanModule(state, kFsKindE), table_(table), candidate_(candidate) {}
  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool, ScanLinkRecord& link) override {
    ScanModuleGetResultLink(*this, item, key, value, link);
    link.table = &table_;
    if (link.item == 0) link.subIndex = candidate_;
    return true;
  }

 private:
  ScanTable& table_;
  int32_t candidate_;
};

class FullScanFragmentsTest : public DialogRunTest {
 protected:
  FullScanFragmentsTest() {
    probe = static_cast<LinkedProbe*>(ScanModuleInit(std::make_unique<LinkedProbe>(*t.state, t.table, t.a)));
    window = new FullScanWindow(*t.state, false, true);
    GroupAdd(ScreenRoot(), window);
    for (int16_t i = 0; i < kScanModuleSlots; ++i)
      if (t.state->modules.moduleSlots[size_t(i)] == probe) t.state->results.focusSlot = i;
  }
  ~FullScanFragmentsTest() override {
    FullScanStopped(*window);
    GroupRemove(ScreenRoot(), window);
    ViewDestroy(window);
  }
  struct Shown {
    bool shown = false;
    int32_t candidate = -2;
    FsFragmentRows rows;
    int32_t listed = -1;  // the rows the list shows once the dialog runs
  };
  // Runs the command; what the FS Fragments dialog showed before Esc.
  Shown Run(uint16_t command) {
    Shown seen;
    app.onIdle = [&](View*) {
      if (auto* d = static_cast<FsFragmentsDialog*>(probe->attachedView.get()); d && d->owner) {
        seen.shown = true;
        seen.candidate = d->list->selection.candidateIndex;
        seen.rows = FsFragmentRowsOf(d->list->selection);
        seen.listed = d->list->count;
      }
      PostKey(kKeyEsc);
    };
    ViewSendCommand(window, command, 0);
    return seen;
  }
  FsFragmentRows Expected(int32_t candidate) {
    ScanFragmentSelection s;
    FsFragmentSelectionBuild(s, t.Link(candidate), 0, 0, true, nullptr);
    FsFragmentRows rows = FsFragmentRowsOf(s);
    FsFragmentSelectionFree(s);
    return rows;
  }

  FsFragmentSelectionTable t;
  LinkedProbe* probe = nullptr;
  FullScanWindow* window = nullptr;
};

// "Volume FS Fragments..." lists the focused volume's candidate, "All FS
// Fragments..." the whole table; a page header names no volume.
TEST_F(FullScanFragmentsTest, TheFragmentCommandsShowTheFocusedLink) {
  t.state->results.focusItem = 0;
  const Shown one = Run(kCmdScanVolumeFragments);
  EXPECT_TRUE(one.shown);
  EXPECT_EQ(one.candidate, t.a);
  EXPECT_EQ(one.rows, Expected(t.a));
  EXPECT_EQ(one.rows.size(), 6u);
  EXPECT_EQ(one.listed, 6);
  const Shown all = Run(kCmdScanAllFragments);
  EXPECT_TRUE(all.shown);
  EXPECT_EQ(all.candidate, -1);
  EXPECT_EQ(all.rows, Expected(-1));
  EXPECT_NE(all.rows, one.rows);
  EXPECT_EQ(all.listed, int32_t(all.rows.size()));
  EXPECT_EQ(window->handling, 0);
  t.state->results.focusItem = -1;  // the header of page 0
  probe->attachedView.reset();
  EXPECT_FALSE(Run(kCmdScanVolumeFragments).shown);
  EXPECT_FALSE(probe->attachedView);
}


// A RAID configuration has no file-system module: Open ends the embedded
// window with the chosen result for the shell to build, and Open with its
// parameters asks for the configuration to be edited first.
class FullScanRaidOpenTest : public DialogRunTest {
 protected:
  FullScanRaidOpenTest() {
    state->scanDevice = device.get();
    ProbeScanModule* raid = AddProbe(*state, kScanKindRaid);
    raid->active = true;
    ScanModuleAddResultPage(*raid, 0, kMsgRaidConfigurations);
    ScanItemValues values;
    values.size = 65536;
    values.checks = 5;
    values.quality = {900, -1, 900, -1};
    EXPECT_EQ(ScanModuleSetResultItem(*raid, 0, values, 0), 0);
    raid->openPages = 1;
    window = new FullScanWindow(*state, true, true);
    GroupAdd(ScreenRoot(), window);
    ScanStatePublishResults(*state);
    ScanRowsRebuild(*state, true);
    ListSetItemCountEx(window->list, state->results.resultRowCount, false);
    for (int32_t row = 0; row < state->results.resultRowCount; ++row)
      if (const ScanResultItem* item = ScanRowItem(*state, row); item && !item->header) resultRow = row;
  }
  ~FullScanRaidOpenTest() override {
    FullScanStopped(*window);
    GroupRemove(ScreenRoot(), window);
    ViewDestroy(window);
  }
  // The command posted to the shell with the device, or 0.
  uint16_t PostedForDevice() const {
    for (int i = 0; i < EventQueueCount(); ++i) {
      const UiEvent* e = EventQueueSlot(i);
      if (e->kind == kEventCommand && e->info() == uintptr_t(device.get())) return e->code();
    }
    return 0;
  }

  std::unique_ptr<DeviceObject> device = BareDevice(1000, 512);
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  FullScanWindow* window = nullptr;
  int32_t resultRow = -1;
};

TEST_F(FullScanRaidOpenTest, OpenHandsTheConfigurationToTheShell) {
  ASSERT_GE(resultRow, 0);
  for (const uint16_t command : {kCmdScanOpenFocused, kCmdScanOpenFocusedParams}) {
    ListSetFocused(window->list, resultRow, true);
    state->save.changedSinceSave = state->save.unsavedChanges = false;  // nothing to offer for saving
    ViewSendCommand(window, command, 0);
    EXPECT_EQ(PostedForDevice(), kCmdScanOpenResult) << command;
    EXPECT_EQ(state->openParamsOnly, command == kCmdScanOpenFocusedParams);
    Drain();
  }
}

// The scanners' calculation progress shows in the status line of the
// window that shows their scan. The record outlives a window that goes
// while the scan runs, shown nowhere, and moves to the next window; with
// the scan idle it goes with the window.
TEST_F(FullScanRaidOpenTest, CalculationProgressShowsInTheStatusLine) {
  SetMessageTextCallback(Texts);
  const auto shown = [](const StaticText* view) {
    return view->text ? std::u16string(reinterpret_cast<const char16_t*>(view->text)) : std::u16string();
  };
  window->BindData(nullptr, 0);
  Progress* record = ScanCalcProgress(*state);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ScanProgressWindow(*state), record);
  EXPECT_TRUE(ProgressIsSubOf(record, window->statusLine));
  ScanModuleBase* raid = ScanStateFindModule(state.get(), kScanKindRaid);
  ASSERT_NE(raid, nullptr);
  ScanModuleProgressTick(*raid, kMsgScanningStatus, nullptr, 40, 0);
  window->ShowProgress(*state, *raid);
  ProgressRefreshNow(record);  // the window's timer
  EXPECT_EQ(shown(window->statusLine), u"40%. .Scanning...");

  state->run.runState = ScanRunState::kRunning;
  FullScanLetGoCalcProgress(*window, *state);
  EXPECT_EQ(ScanCalcProgress(*state), record) << "a running scan keeps it";
  EXPECT_FALSE(ProgressIsSubOf(record, window->statusLine));
  EXPECT_EQ(window->statusLine->text, TextPtr(window->statusText)) << "the line no longer reads the record";
  ProgressRefreshNow(record);  // drawn nowhere
  FullScanTakeCalcProgress(*window, *state);
  EXPECT_EQ(ScanCalcProgress(*state), record) << "the next window takes the same record";
  EXPECT_TRUE(ProgressIsSubOf(record, window->statusLine));

  state->run.runState = ScanRunState::kIdle;
  FullScanLetGoCalcProgress(*window, *state);
  EXPECT_EQ(ScanCalcProgress(*state), nullptr);
  EXPECT_EQ(ScanProgressWindow(*state), nullptr);
  SetMessageTextCallback(nullptr);
}

}  // namespace
}  // namespace zova
