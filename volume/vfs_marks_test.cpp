#include "volume/vfs_marks.h"

#include <gtest/gtest.h>

#include <vector>

#include "volume/vfs_content.h"
#include "volume/vfs_iter.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::MakeFixedNodes;
using test::TestTree;

class VfsMarksTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeFixedNodes(tree); }
  int32_t Folder(int32_t parent, int32_t key) { return AddChild(tree, parent, key, nullptr); }
  int32_t File(int32_t node, uint32_t word = 0) {
    return VfsEntryListAdd(tree, node, word, 0, 0, VfsEntryCaption(), nullptr);
  }
  int32_t Kind(int32_t node, int32_t entry = kVfsNodeItem) { return VfsItemMarkKind(tree, VfsItemId{node, entry}); }

  TestTree tree;
  test::SettingsGuard settings;
};

TEST_F(VfsMarksTest, MarkingEntriesOneByOne) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t f = Folder(a, 21);
  File(f);
  File(f);
  VfsSelectItem(tree, VfsItemId{f, 0}, VfsMarkMode::Mark);
  EXPECT_EQ(Kind(f), kVfsPartlyMarkedState);
  for (const int32_t n : {a, int32_t(kVfsRootNode), int32_t(kVfsVolumeNode)})
    EXPECT_EQ(Kind(n), kVfsPartlyMarkedState) << n;
  EXPECT_EQ(Kind(f, 0), kVfsWhollyMarked);
  EXPECT_EQ(Kind(f, 1), kVfsUnmarked);
  VfsSelectItem(tree, VfsItemId{f, 1}, VfsMarkMode::Mark);
  EXPECT_EQ(Kind(f), kVfsWhollyMarked);
  EXPECT_EQ(Kind(a), kVfsWhollyMarked);  // it holds nothing else
  EXPECT_TRUE(VfsTakeChanges(tree).marks);
}

TEST_F(VfsMarksTest, UnmarkingOneOfThreeMarksTheOthersExplicitly) {
  const int32_t f = Folder(kVfsRootNode, 20);
  Folder(kVfsRootNode, 22);  // a sibling keeps $Root from following f
  for (int i = 0; i < 3; ++i) File(f);
  VfsSelectItem(tree, VfsItemId{f, kVfsNodeItem}, VfsMarkMode::Mark);
  EXPECT_EQ(Kind(f), kVfsWhollyMarked);
  VfsSelectItem(tree, VfsItemId{f, 1}, VfsMarkMode::Unmark);
  EXPECT_EQ(Kind(f), kVfsPartlyMarkedState);
  EXPECT_EQ(Kind(f, 0), kVfsWhollyMarked);
  EXPECT_EQ(Kind(f, 1), kVfsUnmarked);
  EXPECT_EQ(Kind(f, 2), kVfsWhollyMarked);
  EXPECT_TRUE(tree.Row(f).entries.At(0).word & kVfsEntryMarked);
  VfsSelectItem(tree, VfsItemId{f, 1}, VfsMarkMode::Toggle);
  EXPECT_EQ(Kind(f), kVfsWhollyMarked);
}

// Unmarking one file deep below a folder marked as a whole: every folder up
// to the volume stays partly marked, so the other files still count.
TEST_F(VfsMarksTest, UnmarkingDeepBelowKeepsTheRestMarked) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t f = Folder(a, 21);
  for (int i = 0; i < 3; ++i) File(f);
  VfsSelectItem(tree, VfsItemId{f, kVfsNodeItem}, VfsMarkMode::Mark);
  EXPECT_EQ(Kind(kVfsRootNode), kVfsWhollyMarked);
  VfsSelectItem(tree, VfsItemId{f, 1}, VfsMarkMode::Unmark);
  for (const int32_t n : {f, a, int32_t(kVfsRootNode), int32_t(kVfsVolumeNode)})
    EXPECT_EQ(Kind(n), kVfsPartlyMarkedState) << n;
  EXPECT_EQ(Kind(f, 0), kVfsWhollyMarked);
  EXPECT_EQ(Kind(f, 1), kVfsUnmarked);
  EXPECT_EQ(Kind(f, 2), kVfsWhollyMarked);
}

TEST_F(VfsMarksTest, UnmarkingTheVolumeClearsEveryMark) {
  const int32_t f = Folder(kVfsRootNode, 20);
  File(f);
  File(f);
  VfsSelectItem(tree, VfsItemId{f, 0}, VfsMarkMode::Mark);
  VfsSelectRoots(tree, VfsMarkMode::Unmark);
  EXPECT_EQ(Kind(kVfsVolumeNode), kVfsUnmarked);
  EXPECT_EQ(Kind(f), kVfsUnmarked);
  EXPECT_EQ(Kind(f, 0), kVfsUnmarked);
  EXPECT_TRUE(tree.Row(f).entries.At(0).word & kVfsEntryMarked);  // stale, no longer counting
}

TEST_F(VfsMarksTest, StatesOfInvalidItems) {
  const int32_t loose = VfsAddNode(tree, 40, 0, 1, 0, 0);
  EXPECT_EQ(Kind(loose), kVfsInvalidItem);
  VfsDetachNode(tree, kVfsVolumeNode, kVfsAllFoundNode);
  EXPECT_EQ(Kind(kVfsAllFoundNode), kVfsInvalidSpecialFolder);
  EXPECT_EQ(Kind(-1), kVfsInvalidItem);
  EXPECT_EQ(Kind(kVfsRootNode, 0), kVfsInvalidItem);
  VfsMarkItemCore(tree, loose, -1, VfsMarkMode::Mark);
  EXPECT_FALSE(tree.Flags(loose) & kVfsMarkBits);
  VfsMarkItemCore(tree, 1 << 30, 5, VfsMarkMode::Toggle);
  EXPECT_EQ(tree.updateDepth, 0);
}

TEST_F(VfsMarksTest, SelectRootsOnTheRawSearchVolume) {
  TestTree raw(kFsRaw);
  MakeFixedNodes(raw);
  const int32_t top = AddChild(raw, kVfsVolumeNode, 20, nullptr);
  VfsSelectRoots(raw, VfsMarkMode::Mark);
  EXPECT_EQ(VfsNodeMarkKind(raw, kVfsRawNode), kVfsWhollyMarked);
  EXPECT_EQ(VfsNodeMarkKind(raw, kVfsRootNode), kVfsWhollyMarked);
  EXPECT_EQ(VfsNodeMarkKind(raw, top), kVfsWhollyMarked);
  for (int32_t n = 1; n <= 5; ++n) EXPECT_EQ(VfsNodeMarkKind(raw, n), kVfsUnmarked) << n;
  VfsSelectRoots(raw, VfsMarkMode::Toggle);  // something is marked: everything goes
  EXPECT_EQ(VfsNodeMarkKind(raw, top), kVfsUnmarked);
}

TEST_F(VfsMarksTest, MarkStateBitsSummariseWhatIsMarked) {
  const int32_t f = Folder(kVfsRootNode, 20);
  File(f, kVfsEntryRemoved);
  File(f, kVfsEntryFound);
  EXPECT_EQ(VfsNodeMarkState(tree, f), kVfsEmpty);
  VfsSelectItem(tree, VfsItemId{f, 0}, VfsMarkMode::Mark);
  EXPECT_EQ(VfsNodeMarkState(tree, f), kVfsGroupRemoved | kVfsEmpty);
  const int32_t sub = AddChild(tree, f, 21, nullptr, kVfsNotLoaded);
  File(sub, 0);
  VfsNodeRefresh(tree, sub);
  VfsSelectItem(tree, VfsItemId{sub, kVfsNodeItem}, VfsMarkMode::Mark);
  EXPECT_EQ(VfsNodeMarkState(tree, f), kVfsGroupRemoved | kVfsGroupNormal);  // sub is not known empty
}

TEST_F(VfsMarksTest, TheSingleMarkedItem) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t b = Folder(a, 21);
  File(b);
  File(b, kVfsEntryLinked);
  Folder(kVfsRootNode, 22);
  VfsSelectItem(tree, VfsItemId{b, 1}, VfsMarkMode::Mark);
  const VfsSingleMark one = VfsSingleMarkedItem(tree, false, kVfsRootNode, -1);
  EXPECT_EQ(one.item, (VfsItemId{b, 1}));
  EXPECT_TRUE(one.folderOrLink);
  // Standing on the stop node, the search takes its one marked child and ends.
  const VfsSingleMark stopped = VfsSingleMarkedItem(tree, false, kVfsRootNode, a);
  EXPECT_EQ(stopped.item, (VfsItemId{b, kVfsIterNodeItem}));
  EXPECT_TRUE(stopped.reached);
  VfsSelectItem(tree, VfsItemId{b, 0}, VfsMarkMode::Mark);
  EXPECT_EQ(VfsSingleMarkedItem(tree, false, kVfsRootNode, -1).item, (VfsItemId{b, kVfsIterNodeItem}));
}

TEST_F(VfsMarksTest, ExpandedSubtrees) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t b = Folder(a, 21);
  VfsMarkSubtree(tree, kVfsVolumeNode, true);
  EXPECT_TRUE(tree.Flags(b) & kVfsExpanded);
  VfsMarkSubtree(tree, kVfsVolumeNode, false);
  EXPECT_FALSE(tree.Flags(b) & kVfsExpanded);
  EXPECT_TRUE(tree.Flags(kVfsVolumeNode) & kVfsExpanded);
}

std::vector<VfsItemId> Walk(const VfsTree& tree, int32_t node) {
  std::vector<VfsItemId> items;
  VfsIterator it;
  if (!VfsIterInit(tree, node, true, it)) return items;
  do items.push_back(VfsIterNext(tree, it));
  while (VfsIterCount(tree, it));
  return items;
}

TEST_F(VfsMarksTest, IterationOrderFollowsTheSetting) {
  const int32_t f = Folder(kVfsRootNode, 20);
  File(f);
  File(f);
  const int32_t c0 = Folder(f, 21), c1 = Folder(f, 22), c2 = Folder(f, 23);
  const std::vector<VfsItemId> entries{{f, 0}, {f, 1}};
  const std::vector<VfsItemId> children{{c0, kVfsIterNodeItem}, {c1, kVfsIterNodeItem}, {c2, kVfsIterNodeItem}};
  std::vector<VfsItemId> filesFirst = entries;
  filesFirst.insert(filesFirst.end(), children.begin(), children.end());
  EXPECT_EQ(Walk(tree, f), filesFirst);
  VolSettings().filesFirst = false;
  std::vector<VfsItemId> foldersFirst = children;
  foldersFirst.insert(foldersFirst.end(), entries.begin(), entries.end());
  EXPECT_EQ(Walk(tree, f), foldersFirst);
  EXPECT_EQ(Walk(tree, c0).size(), 0u);
  VfsIterator it;
  EXPECT_FALSE(VfsIterInit(tree, -4, true, it));
  EXPECT_FALSE(VfsIterInit(tree, INT32_MAX, true, it));
  it.phase = VfsIterPhase::Children;
  it.node = f;
  it.position = 99;
  EXPECT_EQ(VfsIterNext(tree, it).node, tree.NodeCapacity());
}

}  // namespace
}  // namespace zova
