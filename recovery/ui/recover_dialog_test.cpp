#include "recovery/ui/recover_dialog.h"

#include <gtest/gtest.h>

#include <bit>
#include <deque>
#include <string>
#include <vector>

#include "base/message_ids.h"
#include "base/strings.h"
#include "recovery/fs_recovery_volume.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_source.h"
#include "recovery/recovery_test_support.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kKeyCtrlS = 0x1F04;
constexpr uint16_t kKeyCtrlTab = 0x0F04;  // the next page

// The texts the tests find on the screen; every other one reads "Text".
const void* AnyText(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case 1717: return "Recover to a directory on another disk:";
    case 1775: return "List, Size...";
    case 3570: return "File list...";
    case 3571: return "Sector list...";
    case 1716: return "Size";
    case 1720: return "file size:";
    case 3150: return "Change...";
    case 1703: return "overall";
    case 1690: return "File Categories:";
    case 2895: return "non-removed";
    case 3401: return "removed";
    case 3415: return "by signatures (Raw)";
    default: return "Text";
  }
}

// Scripted input, then Esc.
class StepsTest : public DialogRunTest {
 protected:
  void Steps(std::deque<InputStep> steps) { DialogRunTest::Steps(std::move(steps), kKeyEsc); }
};

// A run over a single 10-byte file: its count is its size, nothing is
// walked.
class RecoverDialogTest : public StepsTest {
 protected:
  RecoverDialogTest() {
    SetMessageTextCallback(AnyText);
    o.sourceSet = 1;
    o.selection = 0x01;
    o.present = 0x0F;
    o.sourceEntry.attributes = 0x20;
    o.sourceEntry.size = 10;
    o.calcInAdvance = 1;
    run.options = &o;
  }
  ~RecoverDialogTest() override { SetMessageTextCallback(nullptr); }

  RecoveryOptions o;
  RecoveryRun run;
  test::ScriptedAsker asker;
};

TEST_F(RecoverDialogTest, RecoverTakesTheChoicesAndCtrlSSkipsTheCheck) {
  std::u16string destination = u"U:\\out";
  o.efsMode = 1;  // portable (Backup)
  o.skipDestinationCheck = 1;  // from an earlier pass: each pass asks anew
  std::vector<std::string> screen;
  app.onIdle = [&](View*) {
    screen = Screen();
    PostKey(kKeyCtrlS, 0x13);
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  EXPECT_GE(FindRow(screen, "10 B"), 0) << "a single file's size shows at once";
  EXPECT_EQ(o.efsMode, 1) << "the encrypted-file choice comes back";
  EXPECT_EQ(asker.Count(kMsgSkipCheckQuestion), 1);
  EXPECT_EQ(o.skipDestinationCheck, 1);
  EXPECT_EQ(destination, u"U:\\out");
  EXPECT_EQ(o.selection & 0x0F, 0x01u);
  EXPECT_EQ(run.precount.files, 1) << "a single file counts itself";
  EXPECT_EQ(run.precount.totalBytes, 10);
}

// "..." beside the destination offers the recovery's directory chooser,
// from the current directory when the line is empty; the line takes the
// choice, and Cancel leaves it as it was.
TEST_F(RecoverDialogTest, TheDestinationButtonOffersTheChooser) {
  const auto clickChooser = [this] {
    const std::vector<std::string> rows = Screen();
    const int y = FindRow(rows, "Recover to a directory on another disk:");
    ASSERT_GE(y, 0);
    const size_t x = rows[size_t(y)].find("...");
    ASSERT_NE(x, std::string::npos);
    PostClick(int(x) + 1, y);
  };
  std::u16string destination;
  asker.chosenDirectory = u"V:\\chosen\\";
  Steps({{nullptr, {kKeyEnter}}});
  const auto steps = app.onIdle;
  app.onIdle = [&, steps](View*) {
    clickChooser();
    app.onIdle = steps;
  };
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  ASSERT_EQ(asker.offeredDirectories.size(), 1u);
  EXPECT_FALSE(asker.offeredDirectories[0].empty()) << "the current directory is offered";
  EXPECT_EQ(asker.offeredDirectories[0].back(), u'\\');
  EXPECT_EQ(destination, u"V:\\chosen\\");
  Drain();
  asker.chosenDirectory.clear();  // Cancel
  destination = u"U:\\kept";
  Steps({{nullptr, {kKeyEnter}}});
  const auto again = app.onIdle;
  app.onIdle = [&, again](View*) {
    clickChooser();
    app.onIdle = again;
  };
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  ASSERT_EQ(asker.offeredDirectories.size(), 2u);
  EXPECT_EQ(asker.offeredDirectories[1], u"U:\\kept");
  EXPECT_EQ(destination, u"U:\\kept");
}

// Filters left on by an earlier request do not apply to a single file: the
// dialog turns them off rather than keep them unseen.
TEST_F(RecoverDialogTest, ASingleFileLeavesNoFilterOn) {
  std::u16string destination = u"U:\\";
  o.sizeFilterOn = 1;
  o.minSize = 5;
  WStrLCopy(o.nameMasks, u"*.DOC", kRecoveryNameMaskUnits - 1);
  o.nameFilter = o.nameMasks;
  PostKey(kKeyEnter);
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  EXPECT_EQ(o.sizeFilterOn, 0);
  EXPECT_EQ(o.nameFilter, nullptr);
  EXPECT_EQ(run.precount.files, 1);
}

// A single file has no categories to choose from.
TEST_F(RecoverDialogTest, ASingleFileShowsNoCategories) {
  std::u16string destination = u"U:\\";
  std::vector<std::string> screen;
  app.onIdle = [&](View*) {
    screen = Screen();
    PostKey(kKeyEsc);
  };
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  ASSERT_GE(FindRow(screen, "List, Size..."), 0);
  EXPECT_LT(FindRow(screen, "File Categories:"), 0);
  EXPECT_LT(FindRow(screen, "non-removed"), 0);
}

// No category chosen at all is refused before anything is counted; a
// category chosen of which nothing is counted has no files to recover.
TEST_F(RecoverDialogTest, NothingToRecoverKeepsTheDialogOpen) {
  struct Case {
    uint32_t selection;
    uint16_t message;
    uint16_t notShown;
  };
  const Case cases[] = {
      {0, kMsgNoCategories, kMsgNoFilesToRecover},
      {0x100, kMsgNoFilesToRecover, kMsgNoCategories},  // a signature kind only
  };
  for (const Case& c : cases) {
    const int32_t shown = asker.Count(c.message), other = asker.Count(c.notShown);
    std::u16string destination = u"U:\\";
    o.sourceEntry.attributes = 0x10;  // a folder
    o.directoryWalk = 1;
    o.present = 0x0F | 0x100;
    o.selection = c.selection;
    run.precount = RecoveryPrecount{};
    PostKey(kKeyEnter);
    PostKey(kKeyEsc);
    EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel) << c.selection;
    EXPECT_EQ(asker.Count(c.message), shown + 1) << c.selection;
    EXPECT_EQ(asker.Count(c.notShown), other) << c.selection;
    Drain();
  }
}

TEST_F(RecoverDialogTest, ASizeRangeWhoseMaximumIsBelowItsMinimumIsRefused) {
  std::u16string destination = u"U:\\";
  o.sourceEntry.attributes = 0x10;
  o.directoryWalk = 1;
  o.sizeFilterOn = 1;
  o.minSize = 100;
  o.maxSize = 50;
  run.precount.valid = 1;  // counted already
  run.precount.files = 1;
  PostKey(kKeyEnter);
  PostKey(kKeyEsc);  // the dialog stayed
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  EXPECT_EQ(asker.Count(kMsgInvalidInput), 1);
  Drain();
  o.maxSize = 0;  // no upper bound
  PostKey(kKeyEnter);
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  EXPECT_EQ(o.sizeFilterOn, 1);
  EXPECT_EQ(o.minSize, 100);
  EXPECT_EQ(asker.Count(kMsgInvalidInput), 1);
}

// The Recover button works from the first page only.
TEST_F(RecoverDialogTest, RecoverIsRefusedOnTheOtherPages) {
  std::u16string destination = u"U:\\";
  PostKey(kKeyCtrlTab);
  Steps({{nullptr, {kKeyEnter}}});  // on Filters; then Esc
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  Drain();
  PostKey(kKeyCtrlTab);
  Steps({{nullptr, {kKeyCtrlTab}}, {nullptr, {kKeyCtrlTab}}, {nullptr, {kKeyEnter}}});  // round to the first page
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
}

// A folder of three files of 10, 100 and 1000 bytes on a synthetic volume.
class RecoverDialogCountTest : public StepsTest {
 protected:
  RecoverDialogCountTest() : volume(Disk()), adapter(volume) {
    SetMessageTextCallback(AnyText);
    VolumeOpenNode(volume, kVfsRootNode, 0);
    VfsSelectRoots(volume, VfsMarkMode::Mark);
    o.volume = &volume;
    o.valid = o.sourceSet = o.filterCheck = o.directoryWalk = o.calcInAdvance = 1;
    o.selection = kStateMaskMarkedOnly | kDisplayNormal;
    o.present = kRecoveryBaseCategories;
    o.scope = kRecoveryScopeAllFrom;
    o.sourceItem = {kVfsRootNode, kNodeItself};
    volume.VolumeReadItemEntry(o.sourceItem, 0, &o.sourceEntry, 0, nullptr, &o);
    o.sourceEntry.attributes |= 0x10;
    run.options = &o;
    run.volume = &adapter;
  }
  ~RecoverDialogCountTest() override { SetMessageTextCallback(nullptr); }
  test::SynthDisk& Disk() {
    for (const int64_t size : {10, 100, 1000})
      disk.File(0, u"f" + std::u16string(1, char16_t(u'0' + disk.items.size())), size, test::kTestTime);
    return disk;
  }
  test::SynthDisk disk;
  test::RecordingViews views;
  test::SyntheticVolume volume;
  FsRecoveryVolume adapter;
  RecoveryOptions o;
  RecoveryRun run;
  test::ScriptedAsker asker;
};

// "Size" counts what the choices shown select, filters being edited
// included, before they are stored.
TEST_F(RecoverDialogCountTest, SizeCountsTheFiltersBeingEdited) {
  std::u16string destination = u"U:\\";
  PostKey(kKeyCtrlTab);                      // Filters
  Steps({{"file size:", {}},                 // on
         {nullptr, {kKeyTab}, "50"},         // its minimum
         {nullptr, {kKeyCtrlTab}},
         {nullptr, {kKeyCtrlTab}},  // back on the first page
         {"List, Size...", {kKeyUp, kKeyEnter}}});  // up from "File list..." round to "Size"
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  EXPECT_TRUE(run.precount.valid);
  EXPECT_EQ(run.precount.files, 2) << "the 10-byte file lies below the minimum being edited";
  EXPECT_EQ(run.precount.totalBytes, 1100);
  EXPECT_EQ(o.sizeFilterOn, 0) << "Cancel stores nothing";
}

// A refused range keeps the dialog on the Filters page with the maximum
// focused: what is typed there mends the row, and Recover, back on the
// first page, counts with it.
TEST_F(RecoverDialogCountTest, ARefusedRangeIsMendedWhereTheDialogShowsIt) {
  std::u16string destination = u"U:\\";
  o.sizeFilterOn = 1;
  o.minSize = 100;
  o.maxSize = 50;
  Steps({{nullptr, {kKeyEnter}},
         {nullptr, {}, "200"},
         {nullptr, {kKeyCtrlTab}},
         {nullptr, {kKeyCtrlTab}},
         {nullptr, {kKeyEnter}}});
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  EXPECT_EQ(asker.Count(kMsgInvalidInput), 1);
  EXPECT_EQ(o.minSize, 100);
  EXPECT_EQ(o.maxSize, 200);
  EXPECT_EQ(run.precount.files, 1) << "only the 100-byte file lies in the mended range";
}

// The category rows choose within what the source holds; the choice
// reaches the options, signature kinds included, and makes a count stale.
TEST_F(RecoverDialogCountTest, TheCategoryRowsChooseWithinWhatTheSourceHolds) {
  struct Case {
    const char* what;
    uint32_t present;
    const char* click;
    uint32_t chosen;
  };
  const Case cases[] = {
      {"removed, both columns", 0x0F, "[ ] removed", 0x0B},
      {"removed, only what is there", 0x03, "[ ] removed", 0x03},
      {"nothing removed there", 0x05, "[ ] removed", 0x01},
      {"every signature kind", 0x0F | kRecoveryExtendedCategories, "[ ] by signatures (Raw)", 0xF81},
  };
  for (const Case& c : cases) {
    o.present = c.present;
    o.selection = kStateMaskMarkedOnly | kDisplayNormal;
    run.precount.valid = 1;  // counted before
    std::u16string destination = u"U:\\";
    PostKey(kKeyCtrlS, 0x13);  // no question about the destination
    Steps({{c.click, {}}, {nullptr, {kKeyEnter}}});
    EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover) << c.what;
    EXPECT_EQ(o.selection & (kRecoveryBaseCategories | kRecoveryExtendedCategories), c.chosen) << c.what;
    Drain();
  }
  o.selection = kStateMaskMarkedOnly | kDisplayNormal;
  o.present = 0x0F;
  run.precount.valid = 1;
  std::u16string destination = u"U:\\";
  Steps({{"[ ] removed", {}}});
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  EXPECT_FALSE(run.precount.valid) << "a category changed: the count no longer holds";
  EXPECT_EQ(o.selection & kRecoveryBaseCategories, kDisplayNormal) << "Cancel stores nothing";
}

// "Change..." offers the scopes of the request, each with its source; the
// one chosen becomes the dialog's and its source is opened.
TEST_F(RecoverDialogCountTest, ChangeOffersTheScopesAndTakesTheOneChosen) {
  test::FakePanel list(volume, kPanelKindFileList);
  views.panels = {&list};
  list.listed = kVfsRootNode;
  list.currentState = kPanelItemCurrent;
  list.currentItem = {kVfsRootNode, 1};
  list.rows = {{kVfsRootNode, 0}, {kVfsRootNode, 1}, {kVfsRootNode, 2}};
  ASSERT_TRUE(VolumePrepareScope(volume, o, &list, false, false, true, kRecoveryScopeAllFrom));
  RecoverSourceUpdate(o);
  ASSERT_GE(std::popcount(o.scopesAvailable), 2) << std::hex << o.scopesAvailable;
  const int32_t before = o.scope;
  std::u16string destination = u"U:\\";
  std::string screens;
  // A menu takes its keys from the queue: both go with the click.
  Steps({{"Change...", {kKeyUp, kKeyEnter}}, {nullptr, {}}});  // up from the first entry round to the last
  const auto steps = app.onIdle;
  app.onIdle = [&, steps](View* caller) {
    for (const std::string& row : Screen()) screens += row + "\n";
    steps(caller);
  };
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  EXPECT_NE(o.scope, before) << screens;
  EXPECT_EQ(o.scope, 31 - std::countl_zero(o.scopesAvailable)) << "the last entry: the highest mode offered";
  EXPECT_TRUE(o.sourceSet);
}

}  // namespace
}  // namespace zova
