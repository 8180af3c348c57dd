/*
 * Drives insertion, key lookup, rekeying and index merging on a small tree, then checks the
 * returned node, the created flag and the state left behind. Insertion uses the request's parent
 * only to choose among nodes and attaches nothing, so a case that depends on a node's folder calls
 * VfsAttachChild before the next sighting. Results are often checked by a new search for the key
 * as well, which catches an index that no longer agrees with the nodes.
 */
#include "volume/vfs_insert.h"

#include <gtest/gtest.h>

#include <optional>

#include "volume/stand_in_fs_test_support.h"
#include "volume/vfs_content.h"
#include "volume/vfs_limits.h"
#include "volume/vfs_link.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::CaptionOf;
using test::MakeFixedNodes;
using test::NameMaker;
using test::TestTree;

class VfsInsertTest : public ::testing::Test {
 protected:
  // Folders are hung under kVfsRootNode, so the fixed nodes must exist before a test adds
  // anything.
  void SetUp() override { MakeFixedNodes(tree); }

  // By default this is a live object of code 1 with no folder, name or option. It goes to the main
  // index, and value and dates keep the request's defaults.
  VfsInsertResult Insert(int32_t key1, int32_t key2, int32_t parent = -1, const VfsName* name = nullptr,
                         uint32_t options = 0, uint32_t flags = 0, int32_t code = 1) {
    VfsNodeRequest r;
    r.parent = parent;
    r.key1 = key1;
    r.key2 = key2;
    r.code = code;
    r.flags = flags;
    r.name = name;
    r.options = options;
    return VfsInsertNode(tree, tree.MainKeyIndex(), r);
  }
  int32_t Folder(int32_t key) { return AddChild(tree, kVfsRootNode, key, nullptr); }

  TestTree tree;
  NameMaker name;
};

// What a second sighting of a known key becomes.
TEST_F(VfsInsertTest, SecondSightingsOfOneKey) {
  // The options and code belong to the second sighting; the first is a plain insert with code 1.
  struct Case {
    const char* what;
    uint32_t options;
    int32_t code;
    bool sameNode;
    bool created;
  };
  const Case cases[] = {
      {"no options: a superseded duplicate", 0, 1, false, true},
      {"any existing node", kVfsInsertAnyExisting, 1, true, false},
      {"a placeholder without a name", 0, kVfsCodePlaceholder, true, false},
      {"keep the candidate", kVfsInsertKeepCandidate, 1, true, false},
      {"always new: a second live node", kVfsInsertAlwaysNew, 1, false, true},
  };
  int32_t key = 1000;
  for (const Case& c : cases) {
    // A new key for each case, 1001 to 1005, keeps the nodes of one case from being candidates in
    // the next.
    ++key;
    const int32_t first = Insert(key, 1).node;
    const VfsInsertResult again = Insert(key, 1, -1, nullptr, c.options, 0, c.code);
    EXPECT_EQ(again.node == first, c.sameNode) << c.what;
    EXPECT_EQ(again.created, c.created) << c.what;
    // Whatever the second sighting became, the key still leads to the first node, even beside a
    // second live one.
    EXPECT_EQ(VfsFindByKeyDefault(tree, key, 1), first) << c.what;
  }
  // The plain duplicate: superseded, empty, outside the index.
  const int32_t dup = Insert(1001, 1, -1, nullptr).node;
  // Key 1001 is the first case's, so this was its third sighting: a live node and one duplicate
  // were already there.
  EXPECT_TRUE(tree.Flags(dup) & kVfsSuperseded);
  EXPECT_TRUE(tree.Flags(dup) & kVfsEmpty);
  EXPECT_TRUE(tree.MainKeyIndex().Valid());
}

TEST_F(VfsInsertTest, SameKeyUnderAnotherFolderBecomesAnAlias) {
  const int32_t f1 = Folder(10), f2 = Folder(11);
  const VfsName file = name(u"file");
  const VfsInsertResult a = Insert(500, 0, f1, &file);
  // The known node needs a parent of its own, so that f2 in the next request is a different
  // folder.
  VfsAttachChild(tree, f1, a.node);
  const VfsInsertResult b = Insert(500, 0, f2, &file);
  ASSERT_NE(b.node, a.node);
  EXPECT_TRUE(b.created);
  // An alias does not repeat the object's key 500: key 1 is the alias kind and key 2 the number of
  // the node it leads to.
  EXPECT_EQ(tree.Node(b.node).key1, kVfsKindAlias);
  EXPECT_EQ(tree.Node(b.node).key2, a.node);
  EXPECT_EQ(tree.Flags(b.node) & kVfsAliasFlags, kVfsAliasFlags);
  EXPECT_EQ(tree.AliasIndex().Count(), 1);
  EXPECT_EQ(VfsResolveAlias(tree, b.node), a.node);
}

TEST_F(VfsInsertTest, FurtherSightingAsANamedEntry) {
  const int32_t f = Folder(10);
  const VfsName first = name(u"first"), second = name(u"second");
  const int32_t known = Insert(600, 0, f, &first).node;
  VfsAttachChild(tree, f, known);
  // The request names no folder. The entry lands in f because the known node hangs there, and the
  // removed flag describes this sighting, so it shows up in the entry's word.
  const VfsInsertResult again = Insert(600, 0, -1, &second, kVfsInsertAsEntry, kVfsRemoved);
  EXPECT_EQ(again.node, known);
  EXPECT_FALSE(again.created);
  const VfsEntryList& entries = tree.Row(f).entries;
  ASSERT_EQ(entries.Count(), 1);
  EXPECT_EQ(entries.At(0).word, kVfsLinkedEntryWord | kVfsEntryRemoved);
  EXPECT_EQ(entries.At(0).value, known);
  EXPECT_TRUE(tree.Flags(f) & kVfsNamedEntries);
  char16_t out[16];
  int32_t value = 0;
  // The entry answers with its own name, "second", while its value leads to the node first seen as
  // "first".
  VfsEntryName(tree, VfsItemId{f, 0}, out, &value, 15);
  EXPECT_EQ(test::Text(out), u"second");
  EXPECT_EQ(value, known);
  EXPECT_FALSE(tree.Flags(f) & kVfsGroupRemoved);  // a linked entry counts in no group
}

// The live object takes the removed node's number and key, and the removed state moves out to a
// new node in the same folder. Code, name and flag are checked on both sides, since a mix of the
// two would be easy to miss.
TEST_F(VfsInsertTest, LiveSightingTakesOverARemovedNode) {
  const int32_t f = Folder(10);
  const VfsName oldName = name(u"old"), newName = name(u"new");
  const VfsInsertResult removed = Insert(700, 0, f, &oldName, 0, kVfsRemoved, 5);
  VfsAttachChild(tree, f, removed.node);
  const int32_t before = tree.NodeCount();
  const VfsInsertResult live = Insert(700, 0, f, &newName, kVfsInsertTakeOver, 0, 6);
  EXPECT_EQ(live.node, removed.node);
  EXPECT_FALSE(live.created);
  EXPECT_FALSE(tree.Flags(live.node) & kVfsRemoved);
  EXPECT_EQ(tree.Attr(live.node).code, 6);
  EXPECT_EQ(CaptionOf(tree, live.node), u"new");
  ASSERT_EQ(tree.NodeCount(), before + 1);
  // Nodes are numbered in order of creation, so the single node added since has the old count as
  // its number.
  const int32_t moved = before;
  EXPECT_EQ(tree.Node(moved).parent, f);
  EXPECT_TRUE(tree.Flags(moved) & kVfsRemoved);
  EXPECT_EQ(tree.Attr(moved).code, 5);
  EXPECT_EQ(CaptionOf(tree, moved), u"old");
  EXPECT_EQ(VfsFindByKeyDefault(tree, 700, 0), live.node);
}

TEST_F(VfsInsertTest, MatchByNameRevivesARemovedNode) {
  const VfsName file = name(u"file");
  const int32_t n = Insert(710, 0, -1, &file, 0, kVfsRemoved).node;
  // Neither sighting has a folder, so key and name alone make the match. The removed node becomes
  // live in place and takes code 9.
  const VfsInsertResult again = Insert(710, 0, -1, &file, kVfsInsertMatchName | kVfsInsertTakeOver, 0, 9);
  EXPECT_EQ(again.node, n);
  EXPECT_FALSE(tree.Flags(n) & kVfsRemoved);
  EXPECT_EQ(tree.Attr(n).code, 9);
}

// One object is seen three times: by DOS name, by long name, and by DOS name again. The last
// sighting must still find the node without undoing the long name, and the final count of one node
// beyond the fixed ones shows that no duplicate was made.
TEST_F(VfsInsertTest, LongNameReplacesTheDosNameNeverTheOtherWay) {
  const VfsName dos = name(u"LONGFI~1.TXT", kVfsNameSpaceDos), full = name(u"long file name.txt", 1);
  const int32_t n = Insert(800, 0, -1, &dos).node;
  EXPECT_EQ(Insert(800, 0, -1, &full, kVfsInsertLongName).node, n);
  EXPECT_EQ(CaptionOf(tree, n), u"long file name.txt");
  EXPECT_EQ(Insert(800, 0, -1, &dos, kVfsInsertLongName).node, n);
  EXPECT_EQ(CaptionOf(tree, n), u"long file name.txt");
  EXPECT_EQ(tree.NodeCount(), kVfsFixedNodes + 1);
}

TEST_F(VfsInsertTest, PlaceholdersAreFilledInPlace) {
  const int32_t p = VfsAddNodeSimple(tree, 900, 0, kVfsNotLoaded, nullptr);
  const VfsName real = name(u"real");
  // No option is needed because the placeholder has no name; one with a name is filled only with
  // kVfsInsertFillPlaceholder.
  const VfsInsertResult filled = Insert(900, 0, -1, &real, 0, kVfsFound, 4);
  EXPECT_EQ(filled.node, p);
  EXPECT_EQ(tree.Attr(p).code, 4);
  EXPECT_TRUE(tree.Flags(p) & kVfsFound);
  EXPECT_TRUE(tree.Flags(p) & kVfsNotLoaded);  // its own state is kept
  EXPECT_EQ(CaptionOf(tree, p), u"real");
}

TEST_F(VfsInsertTest, SeveralNamesOfOneObjectAreChained) {
  const int32_t f1 = Folder(10);
  const VfsName a = name(u"a"), b = name(u"b"), c = name(u"c");
  const int32_t n = Insert(950, 0, f1, &a).node;
  VfsAttachChild(tree, f1, n);
  // The key is known but "b" is not among its names, so a superseded node is made to hold the name
  // and the live node is marked as linked to it.
  const int32_t second = Insert(950, 0, -1, &b, kVfsInsertMatchName).node;
  EXPECT_TRUE(tree.Flags(second) & kVfsSuperseded);
  EXPECT_TRUE(tree.Flags(n) & kVfsNameLinked);
  // Either name now finds the object; a third name extends the chain.
  EXPECT_EQ(Insert(950, 0, -1, &b, kVfsInsertMatchName).node, n);
  // The link flag now appears on the second node: the chain runs from n to second to third, and a
  // search by name must follow it to the end.
  const int32_t third = Insert(950, 0, -1, &c, kVfsInsertMatchName).node;
  EXPECT_NE(third, second);
  EXPECT_TRUE(tree.Flags(second) & kVfsNameLinked);
  EXPECT_EQ(Insert(950, 0, -1, &c, kVfsInsertMatchName).node, n);
  // The third name's node is still the last one, so finding the object by "c" added nothing.
  EXPECT_EQ(tree.NodeCount(), third + 1);
  EXPECT_EQ(CaptionOf(tree, n), u"a");
}

TEST_F(VfsInsertTest, FindByKeyPrefersTheLiveNode) {
  const int32_t live = Insert(10, 1).node;
  // Without options this makes a superseded duplicate, which the lookups and the list below must
  // pass over.
  Insert(10, 1);
  EXPECT_EQ(VfsFindByKeyDefault(tree, 10, 1), live);
  EXPECT_EQ(VfsFindByKeyDefault(tree, 10, 2), -1);
  EXPECT_EQ(VfsFindByKeyOrFirst(tree, 10, 7), live);  // loaded, not superseded
  const std::vector<int32_t> all = VfsListNodesByKey(tree, tree.MainKeyIndex(), 10, 1, -1, 1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], live);
}

// A refused rekey must leave the node findable under its old key, and a successful one must move
// it to its new place in the order without disturbing its neighbours.
TEST_F(VfsInsertTest, Rekeying) {
  const int32_t a = Insert(20, 0).node;
  const int32_t b = Insert(21, 0).node;
  EXPECT_FALSE(VfsNodeRekey(tree, 5, 1, 1));
  EXPECT_FALSE(VfsNodeRekey(tree, a, 21, 0));  // a live node holds the key
  EXPECT_EQ(VfsFindByKeyDefault(tree, 20, 0), a);
  EXPECT_TRUE(VfsNodeRekey(tree, a, 5, 5));
  EXPECT_EQ(VfsFindByKeyDefault(tree, 5, 5), a);
  EXPECT_EQ(VfsFindByKeyDefault(tree, 20, 0), -1);
  EXPECT_EQ(VfsFindByKeyDefault(tree, 21, 0), b);
  EXPECT_FALSE(VfsNodeRekey(tree, -1, 0, 0));
  EXPECT_FALSE(VfsNodeRekey(tree, tree.NodeCount(), 0, 0));
  EXPECT_TRUE(tree.MainKeyIndex().Valid());
}

TEST_F(VfsInsertTest, TablesGrowByTheStep) {
  // A tree without the fixed nodes, so that the count starts at zero and the first insert makes
  // the first growth step.
  TestTree fresh;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 64; ++i) {
    VfsAddNode(fresh, i, 0, 1, 0, 0);
    if (capacities.empty() || capacities.back() != fresh.NodeCapacity()) capacities.push_back(fresh.NodeCapacity());
  }
  // A power of two grows by half and other sizes go up to the next power: 16 to 24, 24 to 32, 32
  // to 48, 48 to 64. The 64th node still fits, so there is no further step.
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 24, 32, 48, 64}));
  EXPECT_EQ(fresh.MainKeyIndex().Capacity(), 64);
}

TEST_F(VfsInsertTest, KeysInAnyOrderKeepTheIndexSorted) {
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    // A fixed sequence gives the same scattered keys on each run. The shift leaves 24 bits, so the
    // cast cannot turn negative and key 1 stays within 0 to 2999, with key 2 within 0 to 3.
    x = x * 1103515245 + 12345;
    Insert(int32_t(x >> 8) % 3000, int32_t(x & 3), -1, nullptr, kVfsInsertAlwaysNew);
  }
  ASSERT_TRUE(tree.MainKeyIndex().Valid());
  const VfsKeyIndex& index = tree.MainKeyIndex();
  int32_t previous = -1;
  for (VfsKeyIndex::Pos p = index.Begin(); !index.AtEnd(p); p = index.Next(p)) {
    const int32_t n = index.At(p);
    if (previous >= 0) {
      const VfsNode& a = tree.Node(previous);
      // Equal neighbours are allowed because kVfsInsertAlwaysNew can put the same key in twice;
      // only a step backwards is an error.
      EXPECT_LE(VfsCompareNodeKey(tree, previous, tree.Node(n).key1, tree.Node(n).key2, tree.Flags(n), -1), 0)
          << a.key1 << "," << a.key2;
    }
    previous = n;
  }
}

TEST_F(VfsInsertTest, MergingAPrivateIndex) {
  const int32_t f = Folder(10);
  const VfsName dir = name(u"dir");
  // The main index knows the folder; a private build saw it again with code
  // -2 and a child of its own.
  const int32_t known = Insert(30, 0, f, &dir).node;
  VfsAttachChild(tree, f, known);
  VfsKeyIndex privateIndex;
  VfsNodeRequest r;
  r.parent = f;
  r.key1 = 30;
  r.code = kVfsCodeAbsorbable;
  r.name = &dir;
  // The search for a known node is skipped, so the private build gets a node of its own and the
  // merge has a duplicate to join.
  r.options = kVfsInsertAlwaysNew;
  const int32_t again = VfsInsertNode(tree, privateIndex, r).node;
  VfsAttachChild(tree, f, again);
  const int32_t child = AddChild(tree, again, 31, nullptr);
  // The rest of the request is reused. Key 40 is unknown to the main index, so this node must come
  // through the merge as it is.
  r.key1 = 40;
  const int32_t fresh = VfsInsertNode(tree, privateIndex, r).node;
  VfsMergeKeyIndex(tree, privateIndex, false);
  // Joining detaches the duplicate and hands its child to the known node, so the private build's
  // listing is not lost.
  EXPECT_TRUE(tree.Flags(again) & kVfsSuperseded);
  EXPECT_EQ(tree.Node(again).parent, -1);
  EXPECT_EQ(tree.Node(child).parent, known);
  EXPECT_EQ(VfsFindByKeyDefault(tree, 40, 0), fresh);
  EXPECT_EQ(VfsFindByKeyDefault(tree, 30, 0), known);
  // Each update bracket opened during the merge has been closed again.
  EXPECT_EQ(tree.updateDepth, 0);
}

// A second sighting that is a live node of its own joins the known one only
// where the file system's keys name one object, and then only bare.
TEST_F(VfsInsertTest, AnAttachedSightingJoinsWhereTheFactsSaySo) {
  constexpr FsFacts kOneObjectPerKey = {.type = test::kStandInFs, .mergesAttachedNodes = true};
  struct Case {
    const char* what;
    bool oneObjectPerKey;
    bool withChild;
    bool joins;
  };
  const Case cases[] = {
      {"no facts: kept apart", false, false, false},
      {"one object per key: joined", true, false, true},
      {"one object per key, with a listing of its own: kept apart", true, true, false},
  };
  const VfsName dir = name(u"dir");
  int32_t key = 50;
  for (const Case& c : cases) {
    key += 10;
    // Declared inside the loop, so the file system's facts end with the case and cannot reach the
    // next one.
    std::optional<test::StandInFileSystem> fs;
    if (c.oneObjectPerKey) fs.emplace(kOneObjectPerKey);
    const int32_t f = Folder(key);
    VfsAttachChild(tree, f, Insert(key + 1, 0, f, &dir).node);
    VfsKeyIndex privateIndex;
    VfsNodeRequest r;
    r.parent = f;
    r.key1 = key + 1;
    // An ordinary code, unlike kVfsCodeAbsorbable in the test above, so joining here depends on
    // the facts and on the node having no child.
    r.code = 1;
    r.name = &dir;
    r.options = kVfsInsertAlwaysNew;
    const int32_t again = VfsInsertNode(tree, privateIndex, r).node;
    VfsAttachChild(tree, f, again);
    if (c.withChild) AddChild(tree, again, key + 2, nullptr);
    VfsMergeKeyIndex(tree, privateIndex, false);
    // Both signs must agree: a joined node is superseded and detached, and one kept apart is
    // neither.
    EXPECT_EQ(bool(tree.Flags(again) & kVfsSuperseded), c.joins) << c.what;
    EXPECT_EQ(tree.Node(again).parent == -1, c.joins) << c.what;
  }
}

// A limit inside a tree operation: the exception reaches the caller, the
// bracket is balanced and the tree still answers.
TEST_F(VfsInsertTest, MaxStructSizeLeavesTheBracketBalanced) {
  const int32_t f = Folder(10);
  VfsEntryList& entries = tree.Row(f).entries;
  constexpr int64_t kJustBelowLimit = 0x0AAA9547;
  try {
    VfsArrayGrowChecked(entries, kJustBelowLimit);  // address space only; never touched
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "no address space for the full list";
  }
  // The list now counts as full although its slots were never written, so the next add has to grow
  // it and meets the limit.
  entries.SetCount(entries.Capacity());
  bool raised = false;
  try {
    VfsEntryListAdd(tree, f, 0, 0, 0, VfsEntryCaption(), nullptr);
  } catch (const VfsLimitError& e) {
    raised = true;
    EXPECT_STREQ(e.what(), kVfsMaxStruct64Text);
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(tree.updateDepth, 0);
  // The failed growth left the list at its old size.
  EXPECT_EQ(entries.Capacity(), kJustBelowLimit);
  // The count returns to zero before the list is freed, because the slots hold no real entries.
  // The add that follows starts again at index 0.
  entries.SetCount(0);
  VfsEntryListFree(entries);
  EXPECT_EQ(VfsEntryListAdd(tree, f, 0, 0, 0, VfsEntryCaption(), nullptr), 0);
}

}  // namespace
}  // namespace zova
