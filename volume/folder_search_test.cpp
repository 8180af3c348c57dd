/*
 * Runs folder searches over synthetic volumes and checks what they mark, list and count. A test
 * describes a disk, scripts the options dialog through onSearchOptions of the recording views, and
 * starts the search with VolumeStartFolderSearch. Nothing runs in the background: the test drives
 * the idle steps itself until running drops, then reads counters, marks and the last status
 * message. Answers to the search's questions come from views.answer, which has to be set before
 * the call that asks.
 */
#include "volume/folder_search.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::SynthDisk;
using test::SyntheticVolume;

// Bounds the loop, so that a search that never ends fails the test instead of hanging it.
constexpr int kMaxSlices = 100000;

// Runs the idle work until the search ends.
void RunToEnd(VolumePanel& volume) {
  for (int i = 0; i < kMaxSlices && volume.search.running; ++i) FolderSearchIdleStep(volume.search);
  // A fatal assertion leaves only this helper; the calling test still goes on to its own checks.
  ASSERT_FALSE(volume.search.running);
}

// Item numbers follow the order of creation: in kVfsRootNode item 0 is a.txt and item 1 is b.bin,
// which the tests rely on when they address items.
class FolderSearchTest : public ::testing::Test {
 protected:
  // A folder of three files, two of them text files; a sub-folder with one.
  FolderSearchTest() {
    a = disk.File(0, u"a.txt", 10);
    disk.File(0, u"b.bin", 20);
    disk.File(0, u"c.txt", 30);
    sub = disk.Folder(0, u"sub");
    disk.File(sub, u"d.txt", 40);
    volume = std::make_unique<SyntheticVolume>(disk);
  }

  // Sets the dialog to mark matches in the tree and starts with neither an owner nor a panel.
  // False means that no new search began.
  bool Start(const char16_t* mask, bool folders = false) {
    // The callback stays in views after this returns and holds only the mask's pointer, so the
    // mask has to outlive it; the callers pass string literals.
    views.onSearchOptions = [mask, folders](RecoveryOptions& o) {
      WStrLCopy(o.nameMasks, mask, kRecoveryNameMaskUnits - 1);
      o.listOnPanel = 0;
      o.includeDirNames = folders;
      o.unmark = int32_t(VfsMarkMode::Mark);
    };
    return VolumeStartFolderSearch(*volume, nullptr, nullptr);
  }

  // Members are destroyed in reverse order, so the volume goes first, while the disk and the views
  // still exist.
  test::RecordingViews views;
  SynthDisk disk;
  std::unique_ptr<SyntheticVolume> volume;
  int32_t a = 0;
  int32_t sub = 0;
};

// The mask lets a.txt, c.txt and, one folder down, d.txt through, so three are found and all three
// are files.
TEST_F(FolderSearchTest, MatchesAreMarkedInTheTree) {
  ASSERT_TRUE(Start(u"*.txt"));
  RunToEnd(*volume);
  const FolderSearch& s = volume->search;
  EXPECT_EQ(s.found, 3);
  EXPECT_EQ(s.filesFound, 3);
  // Only a lower bound: the four files alone make 4, and the test leaves open what else is
  // counted.
  EXPECT_GE(s.examined, 4);
  EXPECT_EQ(views.statusId, kMsgSearchCompleted);
  EXPECT_EQ(views.statusFirst, 3);
  EXPECT_GT(VfsItemMarkKind(*volume, {kVfsRootNode, 0}), 0) << "a.txt";
  EXPECT_EQ(VfsItemMarkKind(*volume, {kVfsRootNode, 1}), kVfsUnmarked) << "b.bin";
  EXPECT_TRUE(volume->searchDone);
  EXPECT_FALSE(VfsIsBusy(*volume)) << "busy only during a slice";
}

TEST_F(FolderSearchTest, FoldersAreDeliveredOnlyWhenAsked) {
  ASSERT_TRUE(Start(u"*"));
  RunToEnd(*volume);
  EXPECT_EQ(volume->search.found, volume->search.filesFound) << "sub-folders entered, not delivered";
  EXPECT_EQ(volume->search.found, 4);
  // Clears the marks of the first search, so that the second starts from an unmarked tree.
  VfsSelectRoots(*volume, VfsMarkMode::Unmark);
  ASSERT_TRUE(Start(u"sub", true));
  RunToEnd(*volume);
  EXPECT_EQ(volume->search.found, 1) << "the folder passes the name mask";
  EXPECT_EQ(volume->search.filesFound, 0);
}

// Marking the root and then unmarking a.txt leaves mixed marks below it. The toggling search meets
// both kinds, so its summary is neither none nor all.
TEST_F(FolderSearchTest, MarkSummaries) {
  VfsSelectItem(*volume, {kVfsRootNode, kNodeItself}, VfsMarkMode::Mark);
  VolumeOpenNode(*volume, kVfsRootNode, 0);
  VfsSelectItem(*volume, {kVfsRootNode, 0}, VfsMarkMode::Unmark);
  views.onSearchOptions = [](RecoveryOptions& o) {
    o.listOnPanel = 0;
    o.unmark = int32_t(VfsMarkMode::Toggle);
  };
  ASSERT_TRUE(VolumeStartFolderSearch(*volume, nullptr, nullptr));
  RunToEnd(*volume);
  EXPECT_EQ(volume->search.foundMarkSummary, kMarkSummarySome) << "the first unmarked, later ones marked";
}

TEST_F(FolderSearchTest, ResultsGoToASearchPanel) {
  test::FakePanel tree(*volume, kPanelKindDirTree);
  test::FakePanel results(*volume, kPanelKindSearchResults);
  views.panels = {&tree, &results};
  views.onSearchOptions = [](RecoveryOptions& o) {
    WStrLCopy(o.nameMasks, u"*.txt", kRecoveryNameMaskUnits - 1);
    o.listOnPanel = 1;
  };
  // No panel is passed in; with listOnPanel set, it is the results panel among views.panels that
  // goes into search mode.
  ASSERT_TRUE(VolumeStartFolderSearch(*volume, nullptr, nullptr));
  EXPECT_TRUE(results.searchMode);
  RunToEnd(*volume);
  EXPECT_EQ(results.results.size(), 3u);
  EXPECT_GE(results.refreshes, 1);
  EXPECT_FALSE(results.searchRunning);
  EXPECT_EQ(VfsNodeMarkKind(*volume, kVfsVolumeNode), kVfsUnmarked) << "nothing is marked";
  // A panel that takes no more ends the walk as completed.
  results.results.clear();
  // The list was emptied just above, so the limit of 1 applies to the second search alone: of its
  // three matches one is kept.
  results.resultLimit = 1;
  views.answer = kAnswerYes;  // close the panel's last search
  // The options callback of the first start is still in place, so the mask is *.txt again.
  ASSERT_TRUE(VolumeStartFolderSearch(*volume, nullptr, nullptr));
  RunToEnd(*volume);
  EXPECT_EQ(results.results.size(), 1u);
  EXPECT_EQ(views.statusId, kMsgSearchCompleted);
}

// No slice is run here, so the search is still at its beginning when the question comes. Answering
// No keeps it running, and Yes ends it.
TEST_F(FolderSearchTest, StoppingAsks) {
  ASSERT_TRUE(Start(u"*"));
  views.answer = kAnswerNo;
  EXPECT_FALSE(SearchStopPrompt(volume->search, nullptr, true));
  EXPECT_TRUE(volume->search.running);
  EXPECT_FALSE(Start(u"*")) << "one search at a time";
  views.answer = kAnswerYes;
  EXPECT_TRUE(SearchStopPrompt(volume->search, nullptr, true));
  EXPECT_FALSE(volume->search.running);
}

// The scope is a.txt, a file with no folder below it to walk, so the start itself returns false
// and running stays unset.
TEST_F(FolderSearchTest, AnEntryScopeStartsNothing) {
  test::FakePanel list(*volume, kPanelKindFileList);
  views.panels = {&list};
  VolumeOpenNode(*volume, kVfsRootNode, 0);
  list.currentState = kPanelItemCurrent;
  list.currentItem = {kVfsRootNode, 0};
  // The options dialog leaves the scope on the list's current file.
  views.onSearchOptions = [](RecoveryOptions& o) { o.sourceItem = {kVfsRootNode, 0}; };
  EXPECT_FALSE(VolumeStartFolderSearch(*volume, nullptr, &list));
  EXPECT_FALSE(volume->search.running);
}

// The chain has 1024 + 5 = 1029 nested folders, more than there are levels. The 1024 levels are
// the volume, the root folder and 1022 folders below it, and the expected 1023 loads are one fewer
// than the levels. The search still has to end normally.
TEST(FolderSearchDepthTest, DeepNestingStopsAtTheLimit) {
  SynthDisk disk;
  int32_t folder = 0;
  // The last folder made becomes the parent of the next, which gives one chain and not siblings.
  for (int i = 0; i < kFolderSearchMaxDepth + 5; ++i) folder = disk.Folder(folder, u"d");
  disk.File(folder, u"deepest.txt", 1);
  test::RecordingViews views;
  SyntheticVolume volume(disk);
  views.onSearchOptions = [](RecoveryOptions& o) {
    o.listOnPanel = 0;
    o.unmark = int32_t(VfsMarkMode::Mark);
  };
  ASSERT_TRUE(VolumeStartFolderSearch(volume, nullptr, nullptr));
  RunToEnd(volume);
  // Levels: the volume, the root folder, then the folders read below it.
  EXPECT_EQ(volume.loads, kFolderSearchMaxDepth - 1);
  EXPECT_EQ(volume.search.filesFound, 0) << "the file below the limit is not reached";
}

}  // namespace
}  // namespace zova
