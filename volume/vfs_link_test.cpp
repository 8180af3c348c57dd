/*
 * Exercises the links between nodes, aliases and listing entries on a small tree, and reads flags,
 * parents, dates and child lists back after the changes. The fixture builds the fixed nodes anew
 * for each test, and tests add folders and files through its Folder and File helpers. Where a test
 * needs a node without a parent, it detaches one or adds one without attaching it, because
 * VfsAttachNode turns away a node that has a parent.
 */
#include "volume/vfs_link.h"

#include <gtest/gtest.h>

#include "volume/vfs_content.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::CaptionOf;
using test::MakeFixedNodes;
using test::NameMaker;
using test::TestTree;

class VfsLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeFixedNodes(tree); }
  int32_t Folder(int32_t parent, int32_t key, uint32_t flags = 0) { return AddChild(tree, parent, key, nullptr, flags); }
  // The default caption holds no name and its keep is false, so a valid entry adds an unnamed item
  // to the folder's caption; no dates are passed on.
  int32_t File(int32_t node, uint32_t word) { return VfsEntryListAdd(tree, node, word, 0, 0, VfsEntryCaption(), nullptr); }

  TestTree tree;
  NameMaker name;
};

TEST_F(VfsLinkTest, AttachingAnAncestorMakesAnAlias) {
  const int32_t n = Folder(kVfsRootNode, 20);
  // Without this the node's parent would turn the attach away before the ancestor check.
  VfsDetachNode(tree, kVfsVolumeNode, kVfsRootNode);
  // Node 8 now hangs nowhere; hanging it under its own child would close a
  // cycle, so it is linked there instead.
  EXPECT_TRUE(VfsAttachNode(tree, n, -1, kVfsRootNode));
  EXPECT_EQ(tree.Node(kVfsRootNode).parent, -1);
  const int32_t alias = tree.Row(n).children.At(0);
  EXPECT_EQ(tree.Node(alias).key1, kVfsKindAlias);
  EXPECT_EQ(tree.Node(alias).key2, kVfsRootNode);
  EXPECT_TRUE(tree.Flags(kVfsRootNode) & kVfsLinked);
  EXPECT_FALSE(VfsAttachNode(tree, n, 0, kVfsRootNode));  // with a position: refused
  // n already hangs under node 8, and that parent is checked before the ancestor test, so no alias
  // is tried.
  EXPECT_FALSE(VfsAttachNode(tree, n, -1, n));  // under itself: an alias, once
}

TEST_F(VfsLinkTest, AliasCyclesEndEveryWalk) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t b = Folder(a, 21);
  // a keeps its own parent, and the new node under b carries a's number in key2. Walking down
  // through the alias would come back to it without end.
  ASSERT_TRUE(VfsLinkFoundNodeSimple(tree, b, a));  // a shown inside its own child
  const int32_t alias = tree.Row(b).children.At(0);
  // The alias's target holds the alias below itself.
  EXPECT_EQ(VfsResolveAlias(tree, alias), a);
  EXPECT_EQ(test::PathOf(tree, alias, true), u"\\$Root\\$R00009\\$R00010\\$R00009");
  EXPECT_TRUE(VfsNodeHasContent(tree, alias));
  EXPECT_EQ(VfsNodeState(tree, alias), 0);
  VfsNodeSetFlagsUp(tree, alias, kVfsGroupFound);  // stops at the alias (a detached node)
  EXPECT_TRUE(tree.Flags(alias) & kVfsGroupFound);
  EXPECT_FALSE(tree.Flags(b) & kVfsGroupFound);
}

TEST_F(VfsLinkTest, LinkingTwiceMakesOneAlias) {
  const int32_t f = Folder(kVfsRootNode, 12);
  const int32_t n = Folder(kVfsRootNode, 30);
  EXPECT_TRUE(VfsLinkFoundNodeSimple(tree, f, n));
  const int32_t count = tree.NodeCount();
  // The alias keyed by n already has a parent, so VfsLinkFoundNode finds it and returns false
  // without adding a node.
  EXPECT_FALSE(VfsLinkFoundNodeSimple(tree, f, n));
  EXPECT_EQ(tree.NodeCount(), count);
  EXPECT_EQ(tree.Row(f).children.Count(), 1);
  EXPECT_TRUE(VfsLinkFoundNodeSimple(tree, kVfsRootNode, n));  // its own folder
}

TEST_F(VfsLinkTest, EntriesCarryTheirGroupsUpward) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t b = Folder(a, 21);
  File(b, kVfsEntryRemoved);
  for (const int32_t n : {b, a, int32_t(kVfsRootNode), int32_t(kVfsVolumeNode)})
    EXPECT_TRUE(tree.Flags(n) & kVfsGroupRemoved) << n;
  // Cleared so that the flags set by the first file can't hide a second walk that reaches the
  // volume node.
  tree.Attr(kVfsVolumeNode).flags &= ~kVfsGroups;
  File(Folder(kVfsMetaDataNode, 23), kVfsEntryRemoved);
  EXPECT_TRUE(tree.Flags(kVfsMetaDataNode) & kVfsGroupRemoved);
  EXPECT_FALSE(tree.Flags(kVfsVolumeNode) & kVfsGroupRemoved);  // the walk ends at a fixed node below 8
  const int32_t c = Folder(kVfsRootNode, 22);
  // VfsEntryListAdd passes no group up for a linked entry, so c stays without one though the entry
  // is found.
  File(c, kVfsEntryLinked | kVfsEntryFound);
  EXPECT_FALSE(tree.Flags(c) & kVfsGroups);
  File(c, kVfsEntryFound | kVfsEntryRemoved);
  EXPECT_TRUE(tree.Flags(c) & kVfsGroupFoundRemoved);
}

TEST_F(VfsLinkTest, RemovedFoldersPassTheirStateDown) {
  tree.removedInherits = 1;
  const int32_t gone = Folder(kVfsRootNode, 20, kVfsRemoved);
  // The entry's word has no removed bit, so its removed state comes from the folder, and switching
  // removedInherits off takes that away with no change to the entry.
  const int32_t e = File(gone, 0);
  EXPECT_TRUE(VfsItemIsRemoved(tree, VfsItemId{gone, e}));
  EXPECT_TRUE(tree.Flags(gone) & kVfsGroupRemoved);
  EXPECT_FALSE(tree.Flags(gone) & kVfsGroupNormal);
  tree.removedInherits = 0;
  EXPECT_FALSE(VfsItemIsRemoved(tree, VfsItemId{gone, e}));
}

TEST_F(VfsLinkTest, RecomputedGroupsFollowTheContent) {
  // Counts the nodes that hold a group bit afresh, as a check on the number the tree itself keeps.
  auto counted = [&] {
    int32_t n = 0;
    for (int32_t i = 0; i < tree.NodeCount(); ++i) n += (tree.Flags(i) & kVfsGroups) ? 1 : 0;
    return n;
  };
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t b = Folder(a, 21);
  File(b, kVfsEntryFound);
  EXPECT_EQ(tree.GroupCount(), counted());
  // A direct write to the word updates nothing else, so the groups are stale until
  // VfsNodeSetGroupFlags works them out again for b and its parent.
  tree.Row(b).entries.At(0).word = 0;  // the entry turned out normal
  VfsNodeSetGroupFlags(tree, b, kVfsGroups);
  EXPECT_EQ(tree.Flags(b) & kVfsGroups, kVfsGroupNormal);
  EXPECT_EQ(tree.Flags(a) & kVfsGroups, kVfsGroupNormal);
  EXPECT_EQ(tree.GroupCount(), counted());
  VfsEntryListFree(tree.Row(b).entries);
  VfsNodeSetGroupFlags(tree, b, kVfsGroups);
  EXPECT_EQ(tree.Flags(b) & kVfsGroups, 0u);
  EXPECT_EQ(tree.Flags(a) & kVfsGroups, 0u);
  EXPECT_EQ(tree.GroupCount(), counted());
}

TEST_F(VfsLinkTest, ClearingAListingLeavesPlaceholders) {
  const VfsName x = name(u"x");
  const int32_t f = Folder(kVfsRootNode, 20);
  int32_t children[3];
  for (int i = 0; i < 3; ++i) children[i] = AddChild(tree, f, 30 + i, &x, kVfsEmpty);
  File(f, 0);
  // Set by hand so that the clear has flags to take off, on f and on the folder above.
  tree.Attr(f).flags |= kVfsEmpty;
  tree.Attr(kVfsRootNode).flags |= kVfsEmpty;
  int32_t hint = 0;
  VfsEntryRecord r;
  // Puts one record in the item cache; the count further down shows that clearing the folder drops
  // it.
  tree.Cache().ItemCacheFetch(VfsItemId{f, 0}, hint, 0, &r, sizeof r, false, false);
  ASSERT_EQ(tree.Cache().Used(), 1);
  EXPECT_TRUE(VfsNodeClearListing(tree, f));
  for (const int32_t c : children) {
    EXPECT_EQ(tree.Node(c).parent, -1);
    EXPECT_EQ(tree.Attr(c).code, kVfsCodePlaceholder);
    EXPECT_EQ(tree.Node(c).name, 0u);
  }
  EXPECT_FALSE(tree.Row(f).children.Exists());
  EXPECT_FALSE(tree.Row(f).entries.Exists());
  EXPECT_TRUE(tree.Flags(f) & kVfsNotLoaded);
  EXPECT_FALSE(tree.Flags(f) & kVfsEmpty);
  EXPECT_FALSE(tree.Flags(kVfsRootNode) & kVfsEmpty);
  int32_t cached = 0;
  tree.Cache().ItemCacheForEach([&](const VfsEntryRecord&, int32_t) { return ++cached, false; });
  EXPECT_EQ(cached, 0);
  EXPECT_FALSE(VfsNodeClearListing(tree, -1));
  // The next load fills the placeholders again.
  VfsNodeRequest again;
  // Key 31 belongs to the second child. The detached placeholder is still in the key index, so the
  // insert returns that node and not a new one.
  again.key1 = 31;
  again.code = 1;
  again.name = &x;
  EXPECT_EQ(VfsInsertNode(tree, tree.MainKeyIndex(), again).node, children[1]);
}

TEST_F(VfsLinkTest, ExpanderStates) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool entry;
    int32_t state;
  };
  const Case cases[] = {
      {"loaded, no lists, known empty", kVfsEmpty, false, 0},
      {"loaded, no lists, not known empty", 0, false, 2},
      {"one entry", kVfsEmpty, true, 1},
      {"not loaded", kVfsNotLoaded, false, 2},
  };
  int32_t key = 100;
  for (const Case& c : cases) {
    const int32_t n = Folder(kVfsRootNode, key++);
    // Overwrites what Folder set, so each row starts from exactly its own flags. The file is added
    // afterwards, and its row expects state 1 although it began with the empty flag.
    tree.Attr(n).flags = c.flags;
    if (c.entry) File(n, 0);
    EXPECT_EQ(VfsNodeState(tree, n), c.state) << c.what;
  }
  EXPECT_EQ(VfsNodeState(tree, -2), 0);
}

TEST_F(VfsLinkTest, RefreshMarksEmptyFoldersUpward) {
  const int32_t a = Folder(kVfsRootNode, 20);
  const int32_t b = Folder(a, 21, kVfsNotLoaded);
  EXPECT_TRUE(VfsNodeRefresh(tree, b));
  EXPECT_TRUE(tree.Flags(b) & kVfsEmpty);
  EXPECT_TRUE(tree.Flags(a) & kVfsEmpty);  // it holds only an empty folder
  const int32_t c = Folder(kVfsRootNode, 22, kVfsNotLoaded);
  File(c, 0);
  EXPECT_TRUE(VfsNodeRefresh(tree, c));
  EXPECT_FALSE(tree.Flags(c) & kVfsEmpty);  // files are content
  EXPECT_FALSE(VfsNodeRefresh(tree, 1 << 30));
}

// After a reset of the view the root folder hangs nowhere: once the pass
// filled it, it goes under the volume node with the orphans that hold
// something; an empty one stays out.
TEST_F(VfsLinkTest, SettlingHangsTheFilledRootAndOrphans) {
  for (const bool filled : {true, false}) {
    SCOPED_TRACE(filled);
    TestTree t;
    MakeFixedNodes(t);
    // Settling skips virtual nodes, so the root must lose that flag to be looked at.
    t.Attr(kVfsRootNode).flags &= ~kVfsVirtual;
    VfsDetachNode(t, kVfsVolumeNode, kVfsRootNode);
    if (filled) VfsEntryListAdd(t, kVfsRootNode, 0, 0, 0, VfsEntryCaption(), nullptr);
    const int32_t orphan = VfsAddNodeSimple(t, 30, 0, 0, nullptr);
    VfsEntryListAdd(t, orphan, 0, 0, 0, VfsEntryCaption(), nullptr);
    const int32_t empty = VfsAddNodeSimple(t, 31, 0, 0, nullptr);
    VfsSettleAssembledTree(t);
    EXPECT_EQ(t.Node(kVfsRootNode).parent, filled ? kVfsVolumeNode : -1);
    EXPECT_EQ(t.Node(orphan).parent, kVfsVolumeNode);
    EXPECT_EQ(t.Node(empty).parent, -1);
  }
}

TEST_F(VfsLinkTest, DatesSpreadToFoldersAndPlaceholders) {
  const int32_t p = VfsAddNodeSimple(tree, 50, 0, 0, nullptr);
  VfsAttachChild(tree, kVfsRootNode, p);
  const VfsDatePair d1{300, 400}, d2{200, 500};
  VfsEntryListAdd(tree, p, 0, 0, 0, VfsEntryCaption(), &d1);
  // The two pairs give {200, 500}: the earlier first date and the later last date. The last date
  // follows because p counts as a placeholder.
  VfsEntryListAdd(tree, p, 0, 0, 0, VfsEntryCaption(), &d2);
  EXPECT_EQ(tree.Attr(p).dates.first, 200);
  EXPECT_EQ(tree.Attr(p).dates.last, 500);
  VfsNodeMergeDates(tree, p, VfsDatePair{100, 450});
  EXPECT_EQ(tree.Attr(p).dates.first, 100);
  EXPECT_EQ(tree.Attr(p).dates.last, 500);  // the range only widens
}

TEST_F(VfsLinkTest, DroppingChildrenKeepsTheFixedNodes) {
  const int32_t a = Folder(kVfsVolumeNode, 20, kVfsExpanded);
  // Children are taken from the end while their number is above node 8, so a goes and the walk
  // stops at the fixed ones.
  VfsDropChildren(tree, kVfsVolumeNode);
  EXPECT_EQ(tree.Node(a).parent, -1);
  EXPECT_FALSE(tree.Flags(a) & kVfsExpanded);
  EXPECT_EQ(tree.Row(kVfsVolumeNode).children.Count(), 8);
}

TEST_F(VfsLinkTest, OutOfRangeArgumentsChangeNothing) {
  EXPECT_FALSE(VfsAttachNode(tree, -1, -1, 3));
  EXPECT_FALSE(VfsAttachNode(tree, 3, -1, INT32_MAX));
  EXPECT_FALSE(VfsDetachNode(tree, 3, 4));
  EXPECT_EQ(VfsEntryListAdd(tree, -5, 0, 0, 0, VfsEntryCaption(), nullptr), -1);
  EXPECT_FALSE(VfsLinkFoundNodeSimple(tree, 3, 99999));
  EXPECT_EQ(VfsAncestorFlags(tree, -1, ~0u), 0u);
  const int32_t f = Folder(kVfsRootNode, 20);
  EXPECT_TRUE(VfsAttachNode(tree, kVfsRootNode, -1, Folder(f, 21)) == false);  // already has a parent
  EXPECT_TRUE(VfsAttachNode(tree, f, 1 << 20, VfsAddNode(tree, 22, 0, 1, 0, 0)));  // beyond the end: at the end
  // Refused calls and finished ones alike must leave no update bracket open.
  EXPECT_EQ(tree.updateDepth, 0);
}

}  // namespace
}  // namespace zova
