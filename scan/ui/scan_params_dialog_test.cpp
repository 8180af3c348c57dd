/*
 * Exercises the dialog through its controls and commands: the fixture fills one record, Open binds
 * it to the shared dialog, and each test then changes controls or sends commands and reads back
 * the controls, the record or its values. Most tests drive the bound dialog without a modal run,
 * calling Valid and EndModal directly; the last ones run it modally and act from the idle hook.
 * Questions about a new scan go to a scripted asker, which counts them and gives the prepared
 * answer. Dialog, record and values must stay alive together, because the dialog keeps a pointer
 * to the record.
 */
#include "scan/ui/scan_params_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/format_settings.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "host/test_temp_folder.h"
#include "scan/scan_test_support.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/scroll_bar.h"
#include "ui/static_text.h"
#include "ui/view_state.h"
#include "volume/scan_results.h"
#include "volume/stand_in_fs_test_support.h"

namespace zova {
namespace {

constexpr int64_t kSectors = 1'000'000;
// The exact quotient is 19,531.25, so a step is rounded down to whole sectors.
constexpr int64_t kStep = 19'531;  // 10,000,000 bytes in 512-byte sectors
constexpr uint32_t Bit(int32_t kind) { return 1u << kind; }

// The file systems whose boxes the dialog shows.
constexpr FsFacts kFactsA = {.type = test::kStandInTypeA, .name = "Alpha", .scanKind = kFsKindA, .scanBox = 2};
constexpr FsFacts kFactsB = {.type = test::kStandInTypeB, .name = "Beta", .scanKind = kFsKindB, .scanBox = 0};
constexpr FsFacts kFactsD = {.type = test::kStandInTypeD, .name = "Delta", .scanKind = kFsKindD, .scanBox = 4};

// Sets the UTF-8 flag for the plain char strings it returns. Only the two range lines have real
// texts; other ids yield "?", so tests of the hint compare message ids instead of wording.
const void* Texts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case kMsgWholeDiskArea: return "Scan area: The whole disk";
    case kMsgScanLbaLine: return "Scan LBA: %~I - %~I (%IV)";
    default: return "?";
  }
}

class ScanParamsDialogTest : public DialogRunTest {
 protected:
  // The starting point of the tests: whole disk, Raw and A ticked, jumping on, no earlier scan.
  // Raw is the one linear-only kind, and A is among the kinds that call for the raw hint while B
  // is not, so the kind tests can reach every branch by toggling A, B and Raw. A kilobyte of 1000
  // fixes the size shown for the range.
  ScanParamsDialogTest() {
    SetMessageTextCallback(Texts);
    SetKilobyteSetting(1000);
    values.firstSector = 0;
    values.lastSector = kSectors - 1;
    ScanParamsKindsToBoxes(Bit(kScanKindRaw) | Bit(kFsKindA), values.kindBoxes);
    values.jumping = 1;
    values.logPath = path;
    record.mode = kScanParamsOfferLoad | kScanParamsNormal;
    record.device = device.get();
    record.values = &values;
    record.rawHintKinds = Bit(kFsKindA) | Bit(kFsKindC) | Bit(kFsKindE);
    record.linearOnlyKinds = Bit(kScanKindRaw);
    record.jumpingDefault = 1;
  }
  ~ScanParamsDialogTest() override {
    // Must happen in the destructor body, before the members go: the kept dialog still points at
    // this fixture's record.
    ScanParamsDialogsFree();
    SetMessageTextCallback(nullptr);
  }
  ScanParamsDialog* Open() {
    dialog = ScanParamsDialogShared();
    dialog->Bind(record);
    // The dialog is shared and survives a second Open in the same test, so it is added to the
    // screen only while it has no owner.
    if (!dialog->owner) GroupAdd(ScreenRoot(), dialog);
    return dialog;
  }
  // As the user would: the box flips, then it tells its page.
  void Toggle(Cluster* box, uint32_t bit = 1) {
    // XOR flips just the given item, which matters for clusters holding several flags. The notice
    // that follows is what makes the dialog react; without it only the control's value would
    // differ.
    ClusterSetValue(box, ClusterGetValue(box) ^ bit);
    ViewNotifyOwner(box, kCmdValueChanged);
  }
  bool Box(int32_t kind) { return ClusterGetValue(dialog->kindBoxes[size_t(kind)]) & 1; }
  std::u16string Area() { return dialog->areaText; }
  int64_t First() { return int64_t(dialog->first->GetValue64()); }
  int64_t Last() { return int64_t(dialog->last->GetValue64()); }

  test::StandInFileSystem a{kFactsA}, b{kFactsB}, d{kFactsD};
  std::unique_ptr<DeviceObject> device = BareDevice(kSectors, 512);
  char16_t path[kScanPathUnits] = {};
  ScanParamsValues values;
  ScanParamsDialogRecord record;
  ScanParamsDialog* dialog = nullptr;
  ScriptedScanAsker asker;
};

TEST_F(ScanParamsDialogTest, TheWholeDiskFirstThenTheRange) {
  Open();
  EXPECT_TRUE(dialog->wholeDisk);
  EXPECT_EQ(Area(), u"Scan area: The whole disk");
  EXPECT_FALSE(ViewIsVisible(dialog->first));
  EXPECT_EQ(dialog->stepSectors, kStep);
  // 1,000,000 / 19,531 is about 51.2, so a 52nd step is needed to cover the remainder.
  EXPECT_EQ(dialog->stepCount, 52);
  ViewSendCommand(dialog, kCmdScanParamsPartition, 0);  // only reveals the inputs
  EXPECT_FALSE(dialog->wholeDisk);
  EXPECT_TRUE(ViewIsVisible(dialog->first));
  // 1,000,000 sectors of 512 bytes are 512,000,000 bytes, which is 512 MB at 1000 bytes per
  // kilobyte.
  EXPECT_EQ(Area(), u"Scan LBA: 0 - 999\u00A0999 (512\u00A0MB)");
}

TEST_F(ScanParamsDialogTest, StepSizeOfALargeDisk) {
  auto big = BareDevice(1'000'000'000'000 / 512, 512);
  record.device = big.get();
  values.lastSector = 100;
  Open();
  // The disk has 1,953,125,000 sectors, so here a step is one hundredth of the disk and no longer
  // the 10,000,000 bytes of the small one.
  EXPECT_EQ(dialog->stepSectors, 19'531'250);
  EXPECT_FALSE(dialog->wholeDisk);
}

TEST_F(ScanParamsDialogTest, ScrollBarsStepAndPushTheOtherEnd) {
  values.lastSector = 100;
  Open();
  // First goes from 0 to 19,531 and passes the last sector, 100, so the last one is pushed to
  // 39,062.
  ScanParamsScroll(*dialog, true, kBarStepForward, 0);
  EXPECT_EQ(First(), kStep);
  EXPECT_EQ(Last(), 2 * kStep);  // pushed to first + step
  // For a released thumb the position counts steps: 3 gives sector 58,593, which may stay above
  // the last sector until Valid checks the range.
  ScanParamsScroll(*dialog, true, kBarThumbReleased, 3);
  EXPECT_EQ(First(), 3 * kStep);
  EXPECT_EQ(Last(), 2 * kStep);  // the release does not push
  // The last sector drops from 39,062 to 19,531, below the first one at 58,593, so the first is
  // pushed to 19,531 - 19,531 = 0.
  ScanParamsScroll(*dialog, false, kBarStepBack, 0);
  EXPECT_EQ(Last(), kStep);
  EXPECT_EQ(First(), 0);  // pushed down to last - step
  ScanParamsScroll(*dialog, false, kBarToEnd, 0);
  EXPECT_EQ(Last(), kSectors - 1);
  ScanParamsScroll(*dialog, false, kBarPageForward, 0);
  EXPECT_EQ(Last(), kSectors - 1);  // capped
  // A page is ten steps, so the first sector moves from 0 to 195,310.
  ScanParamsScroll(*dialog, true, kBarPageForward, 0);
  EXPECT_EQ(First(), 10 * kStep);
  ScanParamsScroll(*dialog, true, kBarPageBack, 0);
  EXPECT_EQ(First(), 0);
}

TEST_F(ScanParamsDialogTest, RawAloneScansLinearlyAndHintsFollow) {
  Open();
  Toggle(dialog->kindBoxes[kFsKindA]);
  EXPECT_EQ(ClusterGetValue(dialog->jumping), 0u);  // only the linear-only Raw
  EXPECT_EQ(dialog->kindMask, Bit(kScanKindRaw));
  Toggle(dialog->kindBoxes[kFsKindB]);
  EXPECT_EQ(ClusterGetValue(dialog->jumping), 1u);  // the default again
  // B alone remains. It is not one of the raw-hint kinds, so the general hint about Raw is
  // expected.
  Toggle(dialog->kindBoxes[kScanKindRaw]);
  EXPECT_EQ(dialog->hint->text, TextArg(kMsgRawFindsMoreHint));
  EXPECT_FALSE(ViewIsEnabled(dialog->rawTypes));
  Toggle(dialog->kindBoxes[kFsKindA]);
  EXPECT_EQ(dialog->hint->text, TextArg(kMsgRawImprovesHint));  // A is a raw-hint kind
  Toggle(dialog->kindBoxes[kFsKindA]);
  Toggle(dialog->kindBoxes[kFsKindB]);
  EXPECT_EQ(dialog->hint->text, TextArg(kMsgReadDocsHint));
  EXPECT_FALSE(ViewIsEnabled(dialog->scan));
}

TEST_F(ScanParamsDialogTest, RawSignaturesCalculationAndRawGoTogether) {
  ScanParamsKindsToBoxes(Bit(kFsKindA), values.kindBoxes);
  Open();
  // Raw is off at this point, so ticking the calculation has to switch its box on as well.
  Toggle(dialog->calcOptions, kScanCalcRawSignatures);
  EXPECT_TRUE(Box(kScanKindRaw));
  Toggle(dialog->kindBoxes[kScanKindRaw]);
  EXPECT_EQ(ClusterGetValue(dialog->calcOptions) & kScanCalcRawSignatures, 0u);
  Toggle(dialog->kindBoxes[kScanKindRaw]);
  EXPECT_NE(ClusterGetValue(dialog->calcOptions) & kScanCalcRawSignatures, 0u);

  // Once the raw scanner has read the range, neither follows the other.
  record.rawFinished = true;
  // Clears Raw again. With rawFinished set, the calculation item keeps its tick, where the same
  // click cleared it above.
  Toggle(dialog->kindBoxes[kScanKindRaw]);
  EXPECT_NE(ClusterGetValue(dialog->calcOptions) & kScanCalcRawSignatures, 0u);
}

TEST_F(ScanParamsDialogTest, ChangesToAnEarlierScanAsk) {
  // The earlier scan covered the whole disk, jumping, with Raw and A. Changes within these bounds
  // are silent, and adding B or switching to linear reading is not.
  ScanParamsOldValues old{0, kSectors - 1, 1, Bit(kScanKindRaw) | Bit(kFsKindA)};
  record.old = &old;
  Open();
  Toggle(dialog->kindBoxes[kFsKindA]);  // clearing a kind asks nothing
  EXPECT_EQ(asker.questions, 0);
  Toggle(dialog->kindBoxes[kFsKindA]);  // one the old scan had
  EXPECT_EQ(asker.questions, 0);
  asker.answerYes = false;
  Toggle(dialog->kindBoxes[kFsKindB]);
  EXPECT_EQ(asker.questions, 1);
  EXPECT_FALSE(Box(kFsKindB));  // No: the box is cleared again
  Toggle(dialog->jumping);
  EXPECT_EQ(ClusterGetValue(dialog->jumping), 1u);  // the old value back
  EXPECT_EQ(record.old, &old);

  asker.answerYes = true;
  asker.answerClear = true;
  // A Yes drops the old values from the record, which is why later changes in the same run no
  // longer ask.
  Toggle(dialog->kindBoxes[kFsKindB]);
  EXPECT_TRUE(Box(kFsKindB));
  EXPECT_EQ(record.old, nullptr);
  EXPECT_EQ(dialog->newScanFlags, kScanRestart | kScanClearResults);
  EXPECT_EQ(ClusterGetValue(dialog->restart), kScanRestart | kScanClearResults);
  Toggle(dialog->restart, kScanRestart);  // agreed once, it stays
  EXPECT_NE(ClusterGetValue(dialog->restart) & kScanRestart, 0u);
}

TEST_F(ScanParamsDialogTest, ScanChecksTheRangeKindsAndEarlierResults) {
  Open();
  // Starting from the whole disk, this reveals the range inputs before the test types into them.
  ViewSendCommand(dialog, kCmdScanParamsPartition, 0);
  dialog->first->SetValue64(50);
  dialog->last->SetValue64(40);
  EXPECT_FALSE(dialog->Valid(kCmdOk));  // reversed
  dialog->last->SetValue64(uint64_t(kSectors));
  EXPECT_FALSE(dialog->Valid(kCmdOk));  // beyond the disk
  dialog->first->SetText(TextPtr("x"), false);
  EXPECT_FALSE(dialog->Valid(kCmdOk));  // not a number
  dialog->first->SetValue64(50);
  dialog->last->SetValue64(60);
  EXPECT_TRUE(dialog->Valid(kCmdOk));
  // The range checks belong to the OK command; cancelling must work whatever the inputs hold.
  EXPECT_TRUE(dialog->Valid(kCmdCancel));

  ScanParamsOldValues old{0, 55, 1, Bit(kScanKindRaw) | Bit(kFsKindA)};
  record.old = &old;
  asker.answerYes = false;
  EXPECT_FALSE(dialog->Valid(kCmdOk));  // outside the old range: asked, No
  EXPECT_EQ(asker.questions, 1);
  // 50 to 55 lies inside the old 0 to 55 and nothing else differs, so the count of questions stays
  // at one.
  dialog->last->SetValue64(55);
  EXPECT_TRUE(dialog->Valid(kCmdOk));
  EXPECT_EQ(asker.questions, 1);

  for (Cluster* box : dialog->kindBoxes)
    if (box) ClusterSetValue(box, 0);
  EXPECT_FALSE(dialog->Valid(kCmdOk));  // no scanner
}

TEST_F(ScanParamsDialogTest, AnExistingLogIsOverwrittenOnlyWhenAgreed) {
  test::TempFolder folder{"zova-scanparams"};
  folder.Write("old.log", "[devscan]\r\n");
  // The path is given a drive letter and backslashes, the form in which the dialog takes paths.
  std::string dos = "C:" + (folder / "old.log").string();
  std::replace(dos.begin(), dos.end(), '/', '\\');
  Open();
  const std::u16string wide(dos.begin(), dos.end());
  dialog->path->SetText(TextPtr(wide.c_str()), true);
  EXPECT_FALSE(dialog->Valid(kCmdOk));  // the question ends without a Yes
  // Cuts the seven characters of "old.log" to name a file that does not exist in the same folder,
  // so no question is due.
  const std::u16string fresh = wide.substr(0, wide.size() - 7) + u"new.log";
  dialog->path->SetText(TextPtr(fresh.c_str()), true);
  EXPECT_TRUE(dialog->Valid(kCmdOk));
}

TEST_F(ScanParamsDialogTest, EndStoresTheValues) {
  Open();
  Toggle(dialog->kindBoxes[kFsKindD]);
  dialog->EndModal(kCmdOk);
  ScanParamsBoxWords expected{};
  ScanParamsKindsToBoxes(Bit(kScanKindRaw) | Bit(kFsKindA) | Bit(kFsKindD), expected);
  EXPECT_EQ(values.kindBoxes, expected);
  EXPECT_EQ(values.logPath, path);

  values.logPath = nullptr;  // the caller keeps no path: the dialog's own stands in, and goes
  Open();
  EXPECT_EQ(values.logPath, dialog->ownPath);
  EXPECT_FALSE(ViewIsEnabled(dialog->autosave));
  dialog->EndModal(kCmdCancel);
  EXPECT_EQ(values.logPath, nullptr);
}

TEST_F(ScanParamsDialogTest, EndingCommandsNeedTheirMode) {
  record.mode = kScanParamsNormal;
  Open();
  // The mode lacks the load offer, so the command is swallowed without ending the dialog.
  ViewSendCommand(dialog, kCmdScanParamsLoad, 0);
  EXPECT_FALSE(ViewIsEnabled(dialog->load));
  // Binding again with another mode must rearrange the controls of the same dialog object, since
  // it is not rebuilt.
  record.mode = kScanParamsRaidCalc;
  dialog->Bind(record);
  EXPECT_FALSE(ViewIsVisible(dialog->kindBoxes[kFsKindA]));
  EXPECT_TRUE(ViewIsVisible(dialog->raidParams));
  EXPECT_FALSE(ViewIsEnabled(dialog->scan));  // the RAID word is not set
}

TEST_F(ScanParamsDialogTest, SimpleFormClampsTheRange) {
  int64_t first = 0, last = 99;
  bool loaded = false;
  // The run is modal and blocks the test, so the command that ends it has to come from the idle
  // hook.
  app.onIdle = [](View* waiting) { ViewPostCommand(waiting, kCmdOk, 0); };
  EXPECT_TRUE(ScanParamsRunModal(nullptr, *device, nullptr, loaded, first, last, 0));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 99);
  EXPECT_FALSE(loaded);
  Drain();

  // "&Load..." with a loader that loads: the run ends as a scan.
  int calls = 0;
  app.onIdle = [](View* waiting) { ViewPostCommand(waiting, kCmdScanParamsLoad, 0); };
  EXPECT_TRUE(ScanParamsRunModal(
      nullptr, *device,
      [&calls](View*, DeviceObject&) {
        ++calls;
        return true;
      },
      loaded, first, last, 0));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(loaded);
}

// What the user sees: every kind box drawn with its state when the dialog
// opens, and a click ticks the box under it.
TEST_F(ScanParamsDialogTest, EveryKindBoxIsDrawnWhenTheDialogOpens) {
  std::vector<std::string> shown;
  // The screen is captured while the dialog is still waiting, before the posted cancel closes it.
  app.onIdle = [this, &shown](View* waiting) {
    shown = Screen();
    ViewPostCommand(waiting, kCmdCancel, 0);
  };
  EXPECT_EQ(ScanParamsDialogExecute(nullptr, record), kCmdCancel);
  // Searching for "] Alpha" finds the row whether or not the box is ticked, so a wrong mark fails
  // below with the row printed.
  const int boxes = FindRow(shown, "] Alpha");
  std::string all;
  for (const std::string& r : shown) all += r + "\n";
  ASSERT_GE(boxes, 0) << "no Alpha box on the screen:\n" << all;
  const std::string& row = shown[size_t(boxes)];
  EXPECT_NE(row.find("[x] Alpha"), std::string::npos) << row;
  EXPECT_NE(row.find("[ ] Beta"), std::string::npos) << row;
  EXPECT_NE(row.find("[ ] Delta"), std::string::npos) << row;
  EXPECT_NE(row.find("[x] Raw"), std::string::npos) << row;
  Drain();

  // A click on Beta's box ticks it, the others keep their marks.
  Steps({InputStep{"[ ] Beta", {}, nullptr}}, kKeyEsc);
  ScanParamsDialogExecute(nullptr, record);
  // The run does not set the fixture's pointer, and Box reads through it. The controls can still
  // be read after the run because the dialog is kept.
  dialog = ScanParamsDialogShared();
  EXPECT_TRUE(Box(kFsKindB));
  EXPECT_TRUE(Box(kFsKindA));
  EXPECT_FALSE(Box(kFsKindD));
}

// The dialog comes back where the user last left it.
TEST_F(ScanParamsDialogTest, TheDialogOpensWhereItWasLastClosed) {
  app.onIdle = [](View* waiting) { ViewPostCommand(waiting, kCmdCancel, 0); };
  ScanParamsDialogExecute(nullptr, record);
  Drain();
  DialogSetPlacement(dialog = ScanParamsDialogShared(), Point{4, 5});
  // Starts at a place other than the expected one, so the test fails if the idle hook is not
  // reached.
  Point at{-1, -1};
  app.onIdle = [this, &at](View* waiting) {
    at = ViewBounds(dialog).a;
    ViewPostCommand(waiting, kCmdCancel, 0);
  };
  ScanParamsDialogExecute(nullptr, record);
  EXPECT_EQ(at.x, 4);
  EXPECT_EQ(at.y, 5);
}

}  // namespace
}  // namespace zova
