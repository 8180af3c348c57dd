#include "volume/vfs_tree.h"

#include <gtest/gtest.h>

#include "base/msgtext.h"
#include "volume/vfs_node_text.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::CaptionOf;
using test::MakeFixedNodes;
using test::NameMaker;
using test::PathOf;
using test::TestTree;

const void* FolderTexts(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  if (id == kMsgAllFoundFolder) return "[All Found / Virtual FS]";
  if (id == kMsgOtherResultsFolder) return "[Other Results + Full Scan]";
  return nullptr;
}

TEST(VfsTree, FreshTreeAndTheVolumeCaption) {
  TestTree tree;
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_EQ(tree.volumeIndex, -1);
  EXPECT_EQ(tree.loadOption, 1);
  EXPECT_EQ(tree.removedView, 1);
  EXPECT_EQ(tree.currentKeyIndex, &tree.MainKeyIndex());
  EXPECT_EQ(CaptionOf(tree, 0), u"$Volume");
  NameRecordSet(tree, u"Data", u"NTFS");
  EXPECT_EQ(CaptionOf(tree, 0), u"Data - NTFS");
}

TEST(VfsTree, FixedCaptionsWhateverTheNodesHold) {
  SetMessageTextCallback(FolderTexts);
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName other = name(u"other");
  VfsSetNodeName(tree, kVfsRootNode, &other);
  EXPECT_EQ(CaptionOf(tree, kVfsRootNode), u"$Root");
  EXPECT_EQ(CaptionOf(tree, kVfsAllFoundNode), u"[All Found / Virtual FS]");
  EXPECT_EQ(CaptionOf(tree, kVfsOtherResultsNode), u"[Other Results + Full Scan]");
  SetMessageTextCallback(nullptr);
}

TEST(VfsTree, SyntheticNames) {
  TestTree tree;
  MakeFixedNodes(tree);
  for (int i = tree.NodeCount(); i <= 42; ++i) VfsAddNode(tree, 1000 + i, 0, 1, 0, 0);
  VfsAddNode(tree, 100, 5 * 65536 + 7, 1, 0, kVfsDetached);
  const int32_t extent = tree.NodeCount() - 1;
  tree.Attr(42).flags |= kVfsGroupNormal;
  EXPECT_EQ(CaptionOf(tree, extent), u"[file100-7]");
  EXPECT_EQ(CaptionOf(tree, 42), u"$F00042");
  tree.Attr(42).flags &= ~kVfsGroups;
  EXPECT_EQ(CaptionOf(tree, 42), u"$R00042");
  for (int i = tree.NodeCount(); i < 100000; ++i) VfsAddNode(tree, 2000000 + i, 0, 1, 0, 0);
  EXPECT_EQ(CaptionOf(tree, 42), u"$R000042");
}

TEST(VfsTree, LeadingNulsShowAsUnderscores) {
  TestTree tree;
  MakeFixedNodes(tree);
  const char16_t chars[] = {0, 0, u'a', 0};
  const VfsName name{chars, 4, 0};
  const int32_t n = AddChild(tree, kVfsRootNode, 10, &name);
  char16_t out[8];
  EXPECT_EQ(VfsNodeName(tree, n, out, 7), 4);
  EXPECT_EQ(out[0], u'_');
  EXPECT_EQ(out[1], u'_');
  EXPECT_EQ(out[2], u'a');
  EXPECT_EQ(out[3], 0);  // inner NULs are kept
}

TEST(VfsTree, CaptionsOutOfRangeAndOfNamelessAliases) {
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName target = name(u"target");
  const int32_t t = AddChild(tree, kVfsRootNode, 10, &target);
  const int32_t folder = AddChild(tree, kVfsRootNode, 11, nullptr);
  ASSERT_TRUE(VfsLinkFoundNodeSimple(tree, folder, t));
  const int32_t alias = tree.NodeCount() - 1;
  EXPECT_EQ(tree.Node(alias).key1, kVfsKindAlias);
  EXPECT_EQ(CaptionOf(tree, alias), u"target");
  for (const int32_t bad : {-1, tree.NodeCount(), INT32_MAX}) EXPECT_EQ(CaptionOf(tree, bad), u"") << bad;
  char16_t one[2];
  EXPECT_EQ(VfsNodeCaption(tree, t, one, nullptr, 1), 1);
  EXPECT_EQ(one[0], u't');
  EXPECT_EQ(VfsNodeCaption(tree, t, one, nullptr, -3), 0);
}

TEST(VfsTree, PathsOfNodesAndItems) {
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName a = name(u"a"), b = name(u"b"), c = name(u"c");
  const int32_t na = AddChild(tree, kVfsVolumeNode, 10, &a);
  const int32_t nb = AddChild(tree, na, 11, &b);
  const int32_t nc = AddChild(tree, nb, 12, &c);
  EXPECT_EQ(PathOf(tree, nc, true), u"\\a\\b\\c");
  EXPECT_EQ(PathOf(tree, nc, false), u"\\a\\b");
  EXPECT_EQ(PathOf(tree, kVfsVolumeNode, true), u"\\");
  EXPECT_EQ(PathOf(tree, -7, true), u"\\");
  EXPECT_EQ(PathOf(tree, nc, true, 4), u"\\...");
  EXPECT_EQ(PathOf(tree, nc, true, 2), u"\\a");
  char16_t none[1] = {u'x'};
  EXPECT_EQ(VfsNodePath(tree, nc, none, true, 0), 0);
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(VfsNodePath(tree, nc, none, true, -5), 0);
  const int32_t e = VfsEntryListAdd(tree, nc, 0, 0, 0, VfsEntryCaption(), nullptr);
  char16_t out[64];
  VfsItemPath(tree, VfsItemId{nc, e}, out, false, 63);
  EXPECT_EQ(test::Text(out), u"\\a\\b\\c");
  VfsItemPath(tree, VfsItemId{nc, kVfsNodeItem}, out, false, 63);
  EXPECT_EQ(test::Text(out), u"\\a\\b");
}

TEST(VfsTree, NamesWithBackslashesAreOnlyShown) {
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName odd = name(u"x\\y");
  const int32_t n = AddChild(tree, kVfsVolumeNode, 10, &odd);
  EXPECT_EQ(PathOf(tree, n, true), u"\\x\\y");
  VfsNodeRequest again;
  again.key1 = 10;
  again.code = 1;
  again.name = &odd;
  again.options = kVfsInsertMatchName;
  EXPECT_EQ(VfsInsertNode(tree, tree.MainKeyIndex(), again).node, n);
}

TEST(VfsTree, DeepPathsAreCutAt256Levels) {
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName d = name(u"d");
  int32_t n = kVfsVolumeNode;
  for (int level = 0; level < 300; ++level) n = AddChild(tree, n, 10 + level, &d);
  const std::u16string path = PathOf(tree, n, true, 8192);
  EXPECT_EQ(path.substr(0, 5), u"...\\d");
  EXPECT_EQ(path.size(), 3 + 256 * 2u);
  EXPECT_TRUE(VfsNodeIsValid(tree, n));
}

TEST(VfsTree, BusyModeAndRefreshSuspension) {
  TestTree tree;
  tree.entriesUnavailable = 1;
  EXPECT_FALSE(VfsSetBusyMode(tree, true));
  EXPECT_FALSE(tree.busyMode);
  tree.entriesUnavailable = 0;
  EXPECT_TRUE(VfsSetBusyMode(tree, true));
  EXPECT_FALSE(VfsSetBusyMode(tree, true));
  EXPECT_TRUE(VfsIsBusy(tree));
  EXPECT_FALSE(VfsSuspendRefresh(tree));
  tree.Cache().refused = true;
  EXPECT_TRUE(VfsSetBusyMode(tree, false));
  EXPECT_EQ(tree.listingChanges, 1);
  EXPECT_FALSE(VfsSetBusyMode(tree, false));
  EXPECT_TRUE(VfsSuspendRefresh(tree));
  VfsResumeRefresh(tree);
  EXPECT_EQ(tree.listingChanges, 1);  // nothing was refused meanwhile
}

TEST(VfsTree, ChangesAreTakenOnlyOutsideBusyMode) {
  TestTree tree;
  VfsNoteChange(tree, 5, 2, true, true, false);
  VfsSetBusyMode(tree, true);
  EXPECT_FALSE(VfsTakeChanges(tree).content);
  VfsSetBusyMode(tree, false);
  const VfsChanges changes = VfsTakeChanges(tree);
  EXPECT_TRUE(changes.content);
  EXPECT_FALSE(changes.marks);
  EXPECT_FALSE(VfsTakeChanges(tree).content);
}

TEST(VfsTree, ValidityOfNodesAndEntries) {
  TestTree tree;
  MakeFixedNodes(tree);
  const int32_t loose = VfsAddNode(tree, 50, 0, 1, 0, 0);
  const int32_t inside = AddChild(tree, kVfsRootNode, 51, nullptr);
  const int32_t extent = AddChild(tree, kVfsRootNode, 52, nullptr, kVfsDetached);
  const int32_t ok = VfsEntryListAdd(tree, inside, 0, 0, 0, VfsEntryCaption(), nullptr);
  const int32_t bad = VfsEntryListAdd(tree, inside, kVfsEntryInvalid, 0, 0, VfsEntryCaption(), nullptr);
  EXPECT_FALSE(VfsNodeIsValid(tree, loose));
  EXPECT_TRUE(VfsNodeIsValid(tree, inside));
  EXPECT_FALSE(VfsNodeIsValid(tree, extent));
  EXPECT_TRUE(VfsItemExists(tree, VfsItemId{inside, ok}));
  EXPECT_FALSE(VfsItemExists(tree, VfsItemId{inside, bad}));
  EXPECT_TRUE(VfsItemIsValid(tree, VfsItemId{inside, bad}));
  EXPECT_FALSE(VfsItemIsValid(tree, VfsItemId{inside, 2}));
  EXPECT_FALSE(VfsItemIsValid(tree, VfsItemId{-3, 0}));
  EXPECT_FALSE(VfsItemIsValid(tree, VfsItemId{loose, kVfsIterNodeItem}));
}

TEST(VfsTree, DefaultEntriesOfNodesAndEntries) {
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName docs = name(u"docs");
  const int32_t n = AddChild(tree, kVfsRootNode, 10, &docs);
  tree.Attr(n).dates = VfsDatePair{100, 200};
  VfsEntryRecord r;
  r.size = 77;
  VfsDefaultItemEntry(tree, VfsItemId{n, kVfsNodeItem}, &r, sizeof r);
  EXPECT_EQ(r.attributes, kVfsAttrFolder);
  EXPECT_EQ(r.firstDate, 100);
  EXPECT_EQ(r.lastDate, 200);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(test::Text(r.name), u"docs");
  VfsDefaultItemEntry(tree, VfsItemId{n, 3}, &r, sizeof r);
  EXPECT_EQ(test::Text(r.name), u"?");
  EXPECT_EQ(r.id.entry, 3);
}

TEST(VfsTree, ClearingEmptiesTablesAndKeepsNameBlocks) {
  TestTree tree;
  MakeFixedNodes(tree);
  NameMaker name;
  const VfsName file = name(u"file");
  const int32_t n = AddChild(tree, kVfsRootNode, 10, &file);
  const VfsNameRef entryName = tree.Names().VfsNameAdd(file);
  VfsEntryListAdd(tree, n, kVfsCodeNamedEntry, 0, entryName, VfsEntryCaption{&file, false}, nullptr);
  tree.Attr(n).flags |= kVfsNamedEntries;
  tree.VfsClearTree();
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_EQ(tree.GroupCount(), 0);
  EXPECT_EQ(tree.MainKeyIndex().Count(), 0);
  EXPECT_EQ(tree.updateDepth, 0);
  ASSERT_EQ(tree.Names().BlockCount(), 1);
  EXPECT_EQ(tree.Names().BlockLiveNames(0), 0);
  MakeFixedNodes(tree);
  EXPECT_EQ(tree.NodeCount(), kVfsFixedNodes);
}

}  // namespace
}  // namespace zova
