#include "scan/ui/fs_fragments_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "partition/fs_facts.h"
#include "scan/scan_test_support.h"
#include "volume/stand_in_fs_test_support.h"
#include "ui/view_state.h"
#include "scan/fs_fragment_test_support.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view.h"

namespace zova {
namespace {

TEST(FsFragmentClassBoxes, TheBestAndCorrectGoTogether) {
  struct Case {
    uint32_t marked, shown;  // before
    uint32_t cls, value;
    bool hideBefore;
    uint32_t markedAfter, shownAfter, unmark;
    bool reset, hideAfter;
  } cases[] = {
      // Checking Correct also checks The best.
      {0x06, 0x06, kFsClassCorrect, kFsBoxMarked, true, 0x20E, 0x20E, 0, true, false},
      // Hiding The best also hides Correct.
      {0x22C, 0x22C, kFsClassBest, 0, false, 0x24, 0x24, 0x208, false, false},
      // Shown only on a marked class: it loses its marks; all shown still
      // marked keeps hiding the unmarked.
      {0x22C, 0x22C, kFsClassRelated, kFsBoxShown, true, 0x20C, 0x22C, 0x20, false, false},
      {0x22C, 0x20C, kFsClassBest, kFsBoxShown, true, 0x24, 0x20C, 0x208, false, false},
      {0x22C, 0x22C, kFsClassUnknown, 0, true, 0x228, 0x228, 0x04, false, true},
      // Shown only on an unmarked class: shown, Correct with The best.
      {0x04, 0x04, kFsClassCorrect, kFsBoxShown, false, 0x04, 0x20C, 0, false, false},
  };
  for (const Case& k : cases) {
    FsFragmentCriteria c;
    c.markedClasses = k.marked;
    c.shownClasses = k.shown;
    bool hide = k.hideBefore;
    const FsClassBoxChange change = FsFragmentClassBoxChanged(c, k.cls, k.value, hide);
    EXPECT_EQ(c.markedClasses, k.markedAfter) << k.cls << " " << k.value;
    EXPECT_EQ(c.shownClasses, k.shownAfter) << k.cls << " " << k.value;
    EXPECT_EQ(change.unmark, k.unmark) << k.cls << " " << k.value;
    EXPECT_EQ(change.reset, k.reset) << k.cls << " " << k.value;
    EXPECT_EQ(hide, k.hideAfter) << k.cls << " " << k.value;
  }
}

class FsFragmentsDialogTest : public DialogRunTest {
 protected:
  FsFragmentsDialogTest() { FsFragmentSelectionBuild(selection, t.Link(t.a), 0, 0, true, nullptr); }
  ~FsFragmentsDialogTest() override {
    if (dialog && dialog->owner) GroupRemove(dialog->owner, dialog);
    FsFragmentSelectionFree(selection);
  }
  // Binds and shows the scanner's dialog without running it.
  FsFragmentsDialog* Open() {
    if (!t.module->attachedView)
      t.module->attachedView = std::unique_ptr<View, void (*)(View*)>(new FsFragmentsDialog(t.module), ViewDestroy);
    dialog = static_cast<FsFragmentsDialog*>(t.module->attachedView.get());
    dialog->Bind(selection);
    if (!dialog->owner) GroupAdd(ScreenRoot(), dialog);
    return dialog;
  }
  void Flip(Cluster* box, uint32_t value) {
    ClusterSetValue(box, value);
    ViewNotifyOwner(box, kCmdValueChanged);
  }
  std::u16string Status() const { return dialog->statusText; }
  FsFragmentRows Rows() const { return FsFragmentRowsOf(dialog->list->selection); }

  FsFragmentSelectionTable t;
  ScanFragmentSelection selection;
  FsFragmentsDialog* dialog = nullptr;
};

TEST_F(FsFragmentsDialogTest, ClassBoxesFilterAndMarkByClass) {
  Open();
  EXPECT_EQ(ClusterGetValue(dialog->boxes[0]), kFsBoxMarked);  // the best
  EXPECT_EQ(ClusterGetValue(dialog->boxes[4]), 0u);            // extraneous hidden
  EXPECT_EQ(Status(), u"5 (6)");
  // Extraneous shown and marked: g2 (record 3) comes in, marked.
  Flip(dialog->boxes[4], kFsBoxMarked);
  EXPECT_EQ(Rows().size(), 7u);
  EXPECT_EQ(Status(), u"6 (7)");
  // Unknown shown only: records 5 and 6 stay listed, unmarked.
  Flip(dialog->boxes[3], kFsBoxShown);
  EXPECT_EQ(Status(), u"4 (7)");
  // Hide unmarked: the shown classes narrow to the marked ones.
  ViewSendCommand(dialog, kCmdFragHideUnmarked, 0);
  EXPECT_EQ(dialog->list->selection.criteria.shownClasses & kFsClassUnknown, 0u);
  EXPECT_EQ(ClusterGetValue(dialog->boxes[3]), 0u);
  EXPECT_EQ(Status(), u"4 (5)");  // g0's unmarked second record stays with its group
  ViewSendCommand(dialog, kCmdFragShowUnmarked, 0);
  // Hiding The best hides Correct too.
  Flip(dialog->boxes[0], 0);
  EXPECT_EQ(ClusterGetValue(dialog->boxes[1]), 0u);
  EXPECT_EQ(Status(), u"2 (2)");
  // The default choice comes back.
  ViewSendCommand(dialog, kCmdFragDefault, 0);
  EXPECT_EQ(dialog->list->selection.criteria.markedClasses, kFsClassesDefault);
  EXPECT_EQ(Status(), u"5 (6)");
}

TEST_F(FsFragmentsDialogTest, HeaderClicksSortUpDownAndOff) {
  Open();
  FsFragmentList& list = *dialog->list;
  const int32_t lba = list.DisplayColumn(kFsColumnPosition);
  EXPECT_EQ(list.DataColumn(lba), kFsColumnPosition);
  list.HeaderClicked(lba);
  EXPECT_EQ(list.selection.criteria.sortColumn, kFsColumnPosition);
  EXPECT_FALSE(list.selection.criteria.descending);
  EXPECT_EQ(Rows().front().first, 6);  // the lowest position first
  list.HeaderClicked(lba);
  EXPECT_TRUE(list.selection.criteria.descending);
  EXPECT_EQ(Rows().front().first, 0);
  list.HeaderClicked(lba);
  EXPECT_EQ(list.selection.criteria.sortColumn, kFsColumnNone);
  EXPECT_FALSE(list.selection.criteria.descending);
}

TEST_F(FsFragmentsDialogTest, MarkSpecifiedTakesBothBoundsInclusive) {
  Open();
  FsFragmentList& list = *dialog->list;
  list.MarkAll(false);
  EXPECT_EQ(t.table.markedCount, 0);
  // Records 4 and 5 sit at 20480 and 16384: both bounds are hit exactly.
  FsFragmentCriteria bounds;
  bounds.minPosition = 16384 - 1;
  bounds.maxPosition = 20480;
  bounds.highNumber = 500;  // record 5's number
  EXPECT_EQ(list.MarkSpecified(bounds, true), 2);
  EXPECT_TRUE(t.table.itemWords[4] & kScanItemMarked);
  EXPECT_TRUE(t.table.itemWords[5] & kScanItemMarked);
  EXPECT_EQ(t.table.markedCount, 2);
  // By hand: a removed mark is noted for the menu.
  list.SetItemMark(3, kMarkToggle);
  EXPECT_TRUE(list.markRemoved);
  EXPECT_EQ(Status(), u"1 (6)");
  uint8_t prefix[4];
  EXPECT_EQ(list.GetMarkChars(4, prefix, 4), 1);
  EXPECT_EQ(prefix[0], '+');
  EXPECT_EQ(list.GetMarkChars(1, prefix, 4), 2);  // g0's second record
  EXPECT_EQ(prefix[1], '\t');
}

TEST_F(FsFragmentsDialogTest, CancelPutsTheMarksAndCriteriaBack) {
  const int32_t markedBefore = t.table.markedCount;
  app.onIdle = [&](View*) {
    FsFragmentsDialog* d = static_cast<FsFragmentsDialog*>(t.module->attachedView.get());
    ViewSendCommand(d, kCmdFragUnmarkAll, 0);
    PostKey(kKeyEsc);
  };
  EXPECT_EQ(ShowFsFragmentsDialog(nullptr, selection, true, true), kCmdCancel);
  EXPECT_EQ(t.table.markedCount, markedBefore);
  EXPECT_TRUE(t.table.itemWords[0] & kScanItemMarked);
  // OK keeps what the dialog did and hands the rows back.
  app.onIdle = [&](View*) {
    FsFragmentsDialog* d = static_cast<FsFragmentsDialog*>(t.module->attachedView.get());
    ViewSendCommand(d, kCmdFragUnmarkAll, 0);
    ViewPostCommand(d, kCmdOk, 0);
  };
  EXPECT_EQ(ShowFsFragmentsDialog(nullptr, selection, false, true), kCmdOk);
  EXPECT_EQ(t.table.markedCount, 0);
  EXPECT_EQ(selection.rows.size(), 6u);
  // An empty selection is not shown.
  ScanFragmentSelection empty;
  EXPECT_EQ(ShowFsFragmentsDialog(nullptr, empty, false, false), kCmdCancel);
}

// A scanner's command reaches it with the dialog's selection; marks changed
// rebuild the rows.
TEST_F(FsFragmentsDialogTest, TheScannersCommandsReachItWithTheSelection) {
  std::vector<int32_t> commands;
  const ScanFragmentSelection* handed = nullptr;
  t.module->onFragmentCommand = [&](int32_t command, FragmentListContext& context) -> int64_t {
    commands.push_back(command);
    handed = context.selection;
    return command == kCmdFragDumpPseudo ? 1 : 0;
  };
  Open();
  dialog->list->hideUnmarked = true;
  ViewSendCommand(dialog, kCmdFragDataAttr, 0);
  EXPECT_TRUE(dialog->list->hideUnmarked);  // nothing changed
  ViewSendCommand(dialog, kCmdFragDumpPseudo, 0);
  EXPECT_EQ(commands, (std::vector<int32_t>{kCmdFragDataAttr, kCmdFragDumpPseudo}));
  EXPECT_EQ(handed, &dialog->list->selection);
  EXPECT_FALSE(dialog->list->hideUnmarked);
}

// "Load..." ends the dialog; the volume's runner hands the load to the
// scanner, and what it chose is the dialog's OK.
TEST_F(FsFragmentsDialogTest, LoadEndsTheDialogAndTheScannerLoads) {
  std::vector<const ScanFragmentSelection*> loads;
  bool choose = false;
  t.module->onLoadFragments = [&](const ScanFragmentSelection& s) {
    loads.push_back(&s);
    return choose;
  };
  const auto load = [&] {
    app.onIdle = [&](View*) { ViewPostCommand(t.module->attachedView.get(), kCmdFragLoad, 0); };
  };
  load();
  EXPECT_EQ(ShowFsFragmentsDialog(nullptr, selection, false, true), kCmdFragLoad);
  EXPECT_TRUE(loads.empty());
  load();
  EXPECT_EQ(ShowVolumeFragmentsDialog(nullptr, selection), kCmdCancel);
  choose = true;
  load();
  EXPECT_EQ(ShowVolumeFragmentsDialog(nullptr, selection), kCmdOk);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1], &selection);
}

// A scanner that names its classes its own way: its titles on the boxes,
// and the classes it leaves unnamed cannot be changed.
TEST_F(FsFragmentsDialogTest, AScannerNamesItsOwnClasses) {
  static constexpr uint16_t kOwn[7] = {kMsgFragClassTop, kMsgFragClassRest, 0, kMsgFragClassOtherTop,
                                       kMsgFragClassOtherRest, 0, 0};
  static constexpr FsFacts kFacts = {
      .type = test::kStandInTypeA, .name = "Own", .scanKind = kFsKindA, .fragmentClassTitles = kOwn};
  test::StandInFileSystem own{kFacts};
  FsFragmentsDialog named(t.module);
  for (int32_t b = 0; b < kFsClassBoxes; ++b) {
    bool wide = false;
    const void* text = ClusterItemText(named.boxes[size_t(b)], 0, &wide);
    const std::string shown = text && !wide ? static_cast<const char*>(text) : "";
    if (kOwn[b] != 0) {
      EXPECT_TRUE(ViewIsEnabled(named.boxes[size_t(b)])) << b;
      EXPECT_EQ(named.boxes[size_t(b)]->texts, TextArg(kOwn[b])) << b;
    } else {
      EXPECT_FALSE(ViewIsEnabled(named.boxes[size_t(b)])) << b;
      EXPECT_EQ(shown, "") << b;
    }
  }
  // Without own names the common titles stand and every box can change.
  FsFragmentsDialog common(nullptr);
  EXPECT_EQ(common.boxes[0]->texts, TextArg(kMsgFragClassBest));
  for (Cluster* box : common.boxes) EXPECT_TRUE(ViewIsEnabled(box));
}

}  // namespace
}  // namespace zova
