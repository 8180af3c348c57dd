#include "recovery/ui/search_options_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/strings.h"
#include "recovery/recovery_test_support.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/recovery_options.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr uint16_t kKeyCtrlTab = 0x0F04;  // the next page

std::u16string Masks(const RecoveryOptions& o) { return std::u16string(o.nameMasks); }

// The texts the tests find on the screen; every other one reads "Text".
const void* Texts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case 1681: return "List matching items on a panel";
    case 1682: return "Mark matching items";
    case 1683: return "Unmark matching items";
    case 1702: return "name filter:";
    case 1710: return "marked only";
    case 1720: return "file size:";
    case 1725: return "All marked from";
    case 1728: return "All items from";
    case 1690: return "File Categories:";
    case 2895: return "non-removed";
    case 3401: return "removed";
    default: return "Text";
  }
}

class SearchOptionsDialogTest : public DialogRunTest {
 protected:
  SearchOptionsDialogTest() {
    SetMessageTextCallback(Texts);
    o.selection = 0x01;  // the normal files
    o.directoryWalk = 1;
    o.sourceEntry.attributes = 0x10;
  }
  ~SearchOptionsDialogTest() override { SetMessageTextCallback(nullptr); }
  // Scripted input, then Enter.
  void Steps(std::deque<InputStep> steps) { DialogRunTest::Steps(std::move(steps), kKeyEnter); }
  RecoveryOptions o;
  test::ScriptedAsker asker;
};

// The text item edits the caller's mask buffer through the record.
TEST_F(SearchOptionsDialogTest, OkKeepsTheGivenChoices) {
  WStrLCopy(o.nameMasks, u"*.TXT", kRecoveryNameMaskUnits - 1);
  o.nameFilter = o.nameMasks;
  o.listOnPanel = 1;
  PostKey(kKeyEnter);
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(Masks(o), u"*.TXT");
  EXPECT_EQ(o.nameFilter, o.nameMasks);
  EXPECT_TRUE(o.listOnPanel);
}

TEST_F(SearchOptionsDialogTest, CancelChangesNothing) {
  WStrLCopy(o.nameMasks, u"A*", kRecoveryNameMaskUnits - 1);
  PostKey(kKeyEsc);
  EXPECT_FALSE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(Masks(o), u"A*");
  EXPECT_EQ(o.nameFilter, nullptr);
}

TEST_F(SearchOptionsDialogTest, TypedMasksReachTheOptions) {
  WStrLCopy(o.nameMasks, u"*.*;", kRecoveryNameMaskUnits - 1);
  Steps({{"name filter:", {kKeyTab}, "deep*"}});  // on, then the masks shown beside it
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(Masks(o), u"DEEP*") << "the focused line is replaced by typing; masks are stored upper-cased";
  EXPECT_EQ(o.nameFilter, o.nameMasks);
}

// The category rows and the detailed choice behind "File Categories:"
// choose what is searched for; a search for nothing is refused.
TEST_F(SearchOptionsDialogTest, TheCategoriesChooseWhatIsSearchedFor) {
  constexpr uint16_t kKeySpace = 0x3900;
  o.present = kRecoveryBaseCategories;
  o.selection = kRecoveryBaseCategories;
  Steps({{"[x] removed", {}}});
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(o.selection & kRecoveryBaseCategories, 0x5u);
  Drain();
  // The detailed list: "by FS", then normal, found, removed, found removed.
  Steps({{"File Categories:", {kKeyDown, kKeyDown, kKeyDown, kKeyDown}}, {nullptr, {kKeySpace}}, {nullptr, {kKeyEnter}}});
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(o.selection & kRecoveryBaseCategories, 0x7u) << "removed chosen in the list";
  Drain();
  o.selection = 0x5;
  Steps({{"[x] non-removed", {}}, {nullptr, {kKeyEnter}}, {nullptr, {kKeyEsc}}});
  EXPECT_FALSE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(asker.Count(2890), 1) << "No file categories are selected";
}

// A volume of one file whose root is marked.
class SearchOnAVolumeTest : public SearchOptionsDialogTest {
 protected:
  SearchOnAVolumeTest() : volume(Disk()) {
    VolumeOpenNode(volume, kVfsRootNode, 0);
    VfsSelectRoots(volume, VfsMarkMode::Mark);
    o.volume = &volume;
    o.valid = 1;
    o.selection = kRecoveryMarkedOnly;
    o.scope = kRecoveryScopeAllFrom;
    o.sourceItem = {kVfsRootNode, kNodeItself};
  }
  test::SynthDisk& Disk() {
    disk.File(0, u"a.txt", 10, test::kTestTime);
    return disk;
  }
  test::SynthDisk disk;
  test::RecordingViews views;
  test::SyntheticVolume volume;
};

// Marking finds the unmarked items, unmarking the marked ones: the list
// choice and "marked only" follow each other.
TEST_F(SearchOnAVolumeTest, TheListChoiceAndMarkedOnlyFollowEachOther) {
  Steps({{"Mark matching items", {}}});
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_FALSE(o.selection & kRecoveryMarkedOnly) << "Mark clears marked only";
  EXPECT_FALSE(o.listOnPanel);
  EXPECT_EQ(o.unmark, 0);
  EXPECT_TRUE(o.selection & kDisplayNormal) << "the volume's categories, chosen";
  Drain();
  Steps({{"Mark matching items", {}}, {"marked only", {}}});
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_TRUE(o.selection & kRecoveryMarkedOnly);
  EXPECT_EQ(o.unmark, 1) << "marked only with Mark becomes Unmark";
}

// "marked only" opens the source anew: the scope names the marked items,
// or all of them once the box is cleared.
TEST_F(SearchOnAVolumeTest, MarkedOnlyOpensTheSourceAnew) {
  std::vector<std::string> before, after;
  app.onIdle = [&](View*) {
    before = Screen();
    const int y = FindRow(before, "marked only");
    if (y >= 0) PostClick(int(before[size_t(y)].find("marked only")) + 1, y);
    app.onIdle = [&](View*) {
      after = Screen();
      PostKey(kKeyEnter);
    };
  };
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_GE(FindRow(before, "All marked from"), 0);
  EXPECT_GE(FindRow(after, "All items from"), 0);
  EXPECT_LT(FindRow(after, "All marked from"), 0);
  EXPECT_FALSE(o.selection & kRecoveryMarkedOnly);
  EXPECT_TRUE(o.sourceSet);
}

// Nothing marked: unmarking has nothing to work on, so it is not offered
// and an earlier Unmark comes back as List.
TEST_F(SearchOnAVolumeTest, AnUnmarkedRootOffersNoUnmark) {
  VfsSelectRoots(volume, VfsMarkMode::Unmark);
  ASSERT_EQ(VfsNodeMarkKind(volume, kVfsVolumeNode), 0);
  o.selection = 0;
  o.listOnPanel = 0;
  o.unmark = 1;
  std::vector<std::string> screen;
  app.onIdle = [&](View*) {
    screen = Screen();
    PostKey(kKeyEnter);
  };
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_GE(FindRow(screen, "Mark matching items"), 0);
  EXPECT_LT(FindRow(screen, "Unmark matching items"), 0);
  EXPECT_TRUE(o.listOnPanel) << "Unmark became List";
  Drain();
  VfsSelectRoots(volume, VfsMarkMode::Mark);
  o.listOnPanel = 0;
  o.unmark = 1;
  app.onIdle = [&](View*) {
    screen = Screen();
    PostKey(kKeyEnter);
  };
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_GE(FindRow(screen, "Unmark matching items"), 0);
  EXPECT_EQ(o.unmark, 1);
  EXPECT_FALSE(o.listOnPanel);
}

// The filter rows of the second page reach the search, once they hold.
TEST_F(SearchOptionsDialogTest, ASizeRowBelowItsMinimumKeepsTheDialogOpen) {
  o.sizeFilterOn = 1;
  o.minSize = 100;
  o.maxSize = 50;
  PostKey(kKeyEnter);
  EXPECT_FALSE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o)) << "left by the idle step";
  EXPECT_EQ(asker.Count(1470), 1);
  Drain();
  o.maxSize = 0;
  PostKey(kKeyEnter);
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(o.sizeFilterOn, 1);
  EXPECT_EQ(o.minSize, 100);
}

// The Search button works from the first page only.
TEST_F(SearchOptionsDialogTest, SearchIsRefusedOnTheOtherPage) {
  PostKey(kKeyCtrlTab);
  DialogRunTest::Steps({{nullptr, {kKeyEnter}}}, kKeyEsc);  // on Additional; then Esc
  EXPECT_FALSE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  Drain();
  Steps({{nullptr, {kKeyCtrlTab}}, {nullptr, {kKeyCtrlTab}}});  // round to the first page; then Enter
  EXPECT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
}

}  // namespace
}  // namespace zova
