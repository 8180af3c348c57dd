/*
 * Builds small trees in a test volume and checks where the cursor stands, what it reads and which
 * status it ends with. Sound trees cover stepping, searching and progress; damaged ones cover
 * repeated, cyclic and misordered pointers, wrong levels and broken leaves. The root is read by
 * ReadRoot and handed to Init, so the path itself reads only the blocks below it. Walk then turns
 * the positions into strings that the tests compare or count.
 */
#include "fs/btrfs/btrfs_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_block_read.h"
#include "fs/btrfs/btrfs_test_volume.h"

namespace zova {
namespace {

using test::BtrfsTestItem;
using test::BtrfsTestVolume;
using test::CountingSource;
using V = BtrfsTestVolume;

std::string Text(const BtrfsKey& k) {
  return std::to_string(k.objectid) + "," + std::to_string(k.type) + "," + std::to_string(k.offset);
}

// No pointer names a root, so any level is accepted and no first key is demanded. The read status
// is dropped; a failed read shows as a null node, which Init refuses.
BtrfsNodeRef ReadRoot(BtrfsBlockSource& source, const BtrfsParams& params, int n = 0) {
  FsStatus status = kFsOk;
  return BtrfsReadTreeBlock(source, params, nullptr, {V::Logical(n), 0, 0, kBtrfsAnyLevel, false, {}}, status);
}

// Every position a walk of Steps stands on: "p:" key pointers, "i:" leaf items.
std::vector<std::string> Walk(BtrfsTreePath& path) {
  std::vector<std::string> seen;
  // The position is recorded before the first step, so the path must already stand on an item, and
  // that item is part of the result. The cap turns a cursor that loops into a failed comparison
  // instead of a test that hangs.
  do seen.push_back((path.AtLeaf() ? "i:" : "p:") + Text(path.item().key));
  while (path.Step(true) && seen.size() < 10000);
  return seen;
}

// Each item carries one byte of data, the low byte of its offset: offset 256 stores 0.
std::vector<BtrfsTestItem> Keys(std::initializer_list<BtrfsKey> keys) {
  std::vector<BtrfsTestItem> items;
  for (const BtrfsKey& k : keys) items.push_back({k, {uint8_t(k.offset)}});
  return items;
}

TEST(BtrfsTreePath, StepsVisitPointersAndItemsInKeyOrder) {
  // A snapshot's root over leaves its source still owns: children are not
  // checked by owner.
  V v;
  v.PutLeaf(1, V::Items(256, 0, 3), 256);
  v.PutLeaf(2, V::Items(256, 3, 3), 256);
  v.PutNode(0, 1, {V::Ptr({256, 1, 0}, 1), V::Ptr({256, 1, 3}, 2)}, 257);
  BtrfsTreePath path(v.source, v.params, nullptr);
  int read = 0, done = 0;
  path.SetNodeReadCallback([&](const BtrfsNode& n, const BtrfsKeyPtr& p, int level) {
    EXPECT_EQ(n.bytenr, p.blockptr);
    EXPECT_EQ(level, 0);
    ++read;
  });
  path.SetNodeDoneCallback([&](const BtrfsNode&, uint64_t) { ++done; });
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  EXPECT_TRUE(path.AtRoot());
  // A pointer is seen before the items of its leaf, and each leaf starts with the key of its
  // pointer.
  const std::vector<std::string> want = {"p:256,1,0", "i:256,1,0", "i:256,1,1", "i:256,1,2",
                                         "p:256,1,3", "i:256,1,3", "i:256,1,4", "i:256,1,5"};
  EXPECT_EQ(Walk(path), want);
  EXPECT_EQ(path.status(), kFsOk);
  // Only the two leaves are counted. The root was read outside the path, and a walk that ends on
  // the root does not report it as done.
  EXPECT_EQ(read, 2);
  EXPECT_EQ(done, 2);
}

// Three leaves under one root:
//   1: (256,1,0) (256,12,5) (256,84,9)
//   2: (256,96,2) (256,96,3) (257,1,0)
//   3: (257,12,256) (257,108,0) (300,1,0)
class BtrfsSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    v.PutLeaf(1, Keys({{256, 1, 0}, {256, 12, 5}, {256, 84, 9}}));
    v.PutLeaf(2, Keys({{256, 96, 2}, {256, 96, 3}, {257, 1, 0}}));
    v.PutLeaf(3, Keys({{257, 12, 256}, {257, 108, 0}, {300, 1, 0}}));
    v.PutNode(0, 1, {V::Ptr({256, 1, 0}, 1), V::Ptr({256, 96, 2}, 2), V::Ptr({257, 12, 256}, 3)});
    ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  }

  // The volume is declared before the path, which keeps references to its source and parameters.
  V v;
  BtrfsTreePath path{v.source, v.params, nullptr};
};

BtrfsSearchKey Key(uint64_t objectid, uint8_t type, uint64_t offset) {
  BtrfsSearchKey k;
  k.objectid = objectid;
  k.type = type;
  k.offset = offset;
  return k;
}

// Every case starts from the root, so the shared path carries no position from one case to the
// next. Each expected key follows from the three leaves drawn above the fixture.
TEST_F(BtrfsSearchTest, PositionsAsTheKeyAsks) {
  struct Case {
    const char* what;
    BtrfsSearchKey key;
    const char* found;  // null: the search fails
  };
  BtrfsSearchKey k;
  std::vector<Case> cases;
  cases.push_back({"present", Key(256, 96, 3), "256,96,3"});
  // The next item in the leaf is (257,1,0), and with neither flag set a near miss is a failure.
  cases.push_back({"missing", Key(256, 96, 4), nullptr});
  k = Key(256, 96, 4), k.atOrBefore = true;
  cases.push_back({"missing, at or before", k, "256,96,3"});
  // The pointer (256,96,2) sorts after the key, so the search enters the first leaf and saves its
  // last item. The second leaf then begins beyond the key, and the saved position is restored.
  k = Key(256, 96, 0), k.atOrBefore = true;
  cases.push_back({"at or before, in the leaf before", k, "256,84,9"});
  // With the offset open the key matches the second pointer, yet the search goes in by the first
  // one and crosses over, since matches could have begun there.
  k = Key(256, 96, 0), k.ignoreOffset = true;
  cases.push_back({"offset open: starts the second leaf", k, "256,96,2"});
  // Exact alone does not allow the direct way in; the offset must be fixed as well. The search
  // enters the second leaf and walks on into the third.
  k = Key(257, 12, 0), k.ignoreOffset = true, k.exact = true;
  cases.push_back({"offset open with exact: not straight in", k, "257,12,256"});
  // Type 0 leaves the type open, so the first item of the inode matches.
  cases.push_back({"any type", Key(256, 0, 0), "256,1,0"});
  cases.push_back({"any type, inode in the middle", Key(257, 0, 0), "257,1,0"});
  k = Key(256, 100, 0), k.atOrAfter = true;
  cases.push_back({"at or after, into the next inode", k, "257,1,0"});
  k = Key(257, 50, 0), k.atOrAfter = true;
  cases.push_back({"at or after", k, "257,108,0"});
  k = Key(0, 1, 0), k.atOrBefore = true;
  cases.push_back({"before everything", k, nullptr});
  k = Key(0, 1, 0), k.atOrAfter = true;
  cases.push_back({"before everything, at or after", k, "256,1,0"});
  // No leaf follows the last one, so the search ends by returning to the saved last item.
  k = Key(400, 1, 0), k.atOrBefore = true;
  cases.push_back({"after everything, at or before", k, "300,1,0"});
  k = Key(400, 1, 0), k.atOrAfter = true;
  cases.push_back({"after everything, at or after", k, nullptr});
  // This key names one item and equals the third pointer, so the descent goes straight into the
  // third leaf.
  k = Key(257, 12, 256), k.exact = true;
  cases.push_back({"exact key of a pointer", k, "257,12,256"});
  k = {}, k.any = true, k.atOrBefore = true;
  cases.push_back({"any: the last item", k, "300,1,0"});
  for (const Case& c : cases) {
    const bool found = path.Search(c.key, true);
    EXPECT_EQ(found, c.found != nullptr) << c.what;
    if (found && c.found) {
      EXPECT_TRUE(path.AtLeaf()) << c.what;
      EXPECT_EQ(Text(path.item().key), c.found) << c.what;
    }
  }
  // Searches that find nothing are normal results and leave no error behind.
  EXPECT_EQ(path.status(), kFsOk);
}

TEST_F(BtrfsSearchTest, SearchGoesOnFromTheCurrentPosition) {
  ASSERT_TRUE(path.Search(Key(256, 12, 5), true));
  // Starting in the first leaf, the search does not descend from the root again but crosses the
  // second leaf into the third.
  ASSERT_TRUE(path.Search(Key(257, 108, 0), false));
  EXPECT_EQ(Text(path.item().key), "257,108,0");
  ASSERT_TRUE(path.Next(true));
  EXPECT_EQ(Text(path.item().key), "300,1,0");
  // The failed step climbs to the root and leaves its index past the last pointer. The next search
  // therefore has nothing to choose from, and only the one from the root succeeds.
  EXPECT_FALSE(path.Next(true));
  EXPECT_FALSE(path.Search(Key(256, 1, 0), false));  // behind the position
  EXPECT_TRUE(path.Search(Key(256, 1, 0), true));
}

// The root comes from the good source, so the first read through the aborting one is that of a
// leaf.
TEST_F(BtrfsSearchTest, AbortStopsTheSearch) {
  class Aborting : public BtrfsBlockSource {
   public:
    FsStatus Read(int64_t, uint8_t* buffer, uint32_t count) override {
      std::fill(buffer, buffer + count, 0);
      return kFsAborted;
    }
  } aborting;
  BtrfsTreePath p(aborting, v.params, nullptr);
  ASSERT_TRUE(p.Init(ReadRoot(v.source, v.params)));
  EXPECT_FALSE(p.Search(Key(300, 1, 0), true));
  EXPECT_EQ(p.status(), kFsAborted);
  // Step records a missing position here, but the abort already in the status stays.
  EXPECT_FALSE(p.Step(true));
  EXPECT_EQ(p.status(), kFsAborted);
}

// Each tree is bad somewhere, so the status must say so while the sound part is still walked. The
// leaves hold three items each: 6 means both were visited, 3 means one.
TEST(BtrfsTreePath, SharedAndCyclicPointersAreWalkedOnce) {
  struct Case {
    const char* what;
    std::vector<BtrfsKeyPtr> root;
    size_t items;
  };
  const BtrfsKey k0{256, 1, 0}, k3{256, 1, 3};
  // A repeated or lower key is refused by its order, and the root's own address because it is on
  // the path. A leaf under another key passes both tests and fails on its first key. Block 9 is
  // never written, so its read fails and the walk goes on to the next pointer.
  const Case cases[] = {
      {"one leaf twice", {V::Ptr(k0, 1), V::Ptr(k0, 1), V::Ptr(k3, 2)}, 6},
      {"one leaf under another key", {V::Ptr(k0, 1), V::Ptr(k3, 1)}, 3},
      {"a pointer to the root itself", {V::Ptr(k0, 1), V::Ptr(k3, 0)}, 3},
      {"pointers out of order", {V::Ptr(k3, 2), V::Ptr(k0, 1)}, 3},
      {"a pointer to nothing", {V::Ptr(k0, 1), V::Ptr({256, 1, 1}, 9), V::Ptr(k3, 2)}, 6},
  };
  for (const Case& c : cases) {
    V v;
    v.PutLeaf(1, V::Items(256, 0, 3));
    v.PutLeaf(2, V::Items(256, 3, 3));
    v.PutNode(0, 1, c.root);
    BtrfsTreePath path(v.source, v.params, nullptr);
    ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params))) << c.what;
    size_t items = 0;
    for (const std::string& s : Walk(path)) items += s[0] == 'i';
    EXPECT_EQ(items, c.items) << c.what;
    EXPECT_EQ(path.status(), kBtrfsBad) << c.what;
  }
}

TEST(BtrfsTreePath, SharedChildrenDoNotMultiplyTheWork) {
  // Four levels, each node holding 60 pointers to the one node below: a
  // walk that followed every path would enter the leaf 60^3 times.
  V v;
  const BtrfsKey k{256, 1, 0};
  v.PutLeaf(3, V::Items(256, 0, 3));
  // Level 3 lies in block 0, level 2 in block 1 and level 1 in block 2, each pointing one block
  // further, down to the leaf in block 3.
  for (int level = 1; level <= 3; ++level)
    v.PutNode(3 - level, uint8_t(level), std::vector<BtrfsKeyPtr>(60, V::Ptr(k, 4 - level)));
  CountingSource counting(v.source);
  BtrfsTreePath path(counting, v.params, nullptr);
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  const std::vector<std::string> seen = Walk(path);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "i:256,1,1"), 1);
  // The walk stands on one pointer in each of the three nodes and on three items, 6 positions in
  // all. The other pointers repeat a key already passed. Three reads cover the blocks below the
  // root.
  EXPECT_LE(seen.size(), 10u);
  EXPECT_LE(counting.reads, 3);
}

TEST(BtrfsTreePath, ChildOfAnotherLevelIsRefused) {
  // A level-2 root whose level-1 child names the root as its leaf.
  V v;
  const BtrfsKey k{256, 1, 0};
  v.PutNode(0, 2, {V::Ptr(k, 1)});
  // This pointer is reached on entering the node, where Next's test against the path does not run.
  // The level has to catch it: a leaf is expected, but block 0 has level 2.
  v.PutNode(1, 1, {V::Ptr(k, 0)});
  BtrfsTreePath path(v.source, v.params, nullptr);
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  const std::vector<std::string> seen = Walk(path);
  // One position is the root's pointer, the other the pointer in its child.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(path.status(), kBtrfsBad);
}

TEST(BtrfsTreePath, LevelAboveSevenIsNoTreeBlock) {
  V v;
  v.PutNode(0, 8, {V::Ptr({256, 1, 0}, 1)});
  EXPECT_EQ(ReadRoot(v.source, v.params), nullptr);
  // The reader refuses such a block, so the node is made by hand to reach the level check in Init.
  auto node = std::make_shared<BtrfsNode>();
  node->level = 8;
  BtrfsTreePath path(v.source, v.params, nullptr);
  EXPECT_FALSE(path.Init(node));
  EXPECT_EQ(path.status(), kBtrfsBad);
}

TEST(BtrfsTreePath, DamagedLeavesAreWalkedWithinTheirBlock) {
  V v;
  std::vector<uint8_t> leaf = test::BtrfsMakeLeaf(V::kBlock, V::Logical(1), 5, V::kGeneration, V::Items(256, 0, 3));
  StoreLe32(leaf.data() + btrfs_node::kItemCount, 0xFFFFFFFF);  // checksum no longer matches
  v.PutBoth(V::Logical(1), leaf);
  v.PutLeaf(2, V::Items(256, 3, 3));
  v.PutNode(0, 1, {V::Ptr({256, 1, 0}, 1), V::Ptr({256, 1, 3}, 2)});
  BtrfsTreePath path(v.source, v.params, nullptr);
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  const std::vector<std::string> seen = Walk(path);
  // The walk stays inside the block's headers and goes on to the next leaf.
  EXPECT_LE(seen.size(), 2 + (V::kBlock - btrfs_node::kHeaderBytes) / btrfs_node::kItemBytes + 3);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "i:256,1,4"), 1);
  EXPECT_EQ(path.status(), kBtrfsBad);
}

// Eight leaves of 30 items each, offsets even: every key, present or not,
// and every leaf boundary.
TEST(BtrfsTreePath, SearchesFindEveryKeyOfFullNodes) {
  // The offsets run from 0 to 478, and leaf l starts at 60 * l. Offset 59 falls between two
  // leaves: at or before it is 58 in one leaf, at or after it is 60 in the next.
  constexpr int kLeaves = 8;
  constexpr int kPerLeaf = 30;
  V v;
  std::vector<BtrfsKeyPtr> ptrs;
  for (int l = 0; l < kLeaves; ++l) {
    std::vector<BtrfsTestItem> items;
    for (int i = 0; i < kPerLeaf; ++i)
      items.push_back({{256, kBtrfsInodeItem, uint64_t(2 * (l * kPerLeaf + i))}, {uint8_t(i)}});
    v.PutLeaf(l + 1, items);
    ptrs.push_back(V::Ptr(items[0].key, l + 1));
  }
  v.PutNode(0, 1, ptrs);
  BtrfsTreePath path(v.source, v.params, nullptr);
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  // An ordered root makes sure that the halving search is what runs on it.
  ASSERT_TRUE(path.node()->ordered);
  const int last = 2 * (kLeaves * kPerLeaf - 1);
  for (int offset = -1; offset <= last + 1; ++offset) {
    const bool present = offset >= 0 && offset % 2 == 0 && offset <= last;
    BtrfsSearchKey k;
    // Offset -1 stands for a key before the whole tree and is made with a lower object id, as the
    // key's offset is unsigned.
    k.objectid = offset < 0 ? 255 : 256;
    k.type = kBtrfsInodeItem;
    k.offset = uint64_t(std::max(offset, 0));
    // Exact changes the way down when the key equals a pointer, such as offset 60, but must not
    // change the result.
    for (bool exact : {false, true}) {
      k.exact = exact;
      EXPECT_EQ(path.Search(k, true), present) << offset;
      if (present) {
        EXPECT_EQ(path.item().key.offset, uint64_t(offset)) << offset;
      }
    }
    k.exact = false;
    k.atOrBefore = true;
    const bool before = path.Search(k, true);
    EXPECT_EQ(before, offset >= 0) << offset;
    if (before) {
      EXPECT_EQ(path.item().key.offset, uint64_t(present ? offset : offset - 1)) << offset;
    }
    k.atOrBefore = false;
    k.atOrAfter = true;
    const bool after = path.Search(k, true);
    EXPECT_EQ(after, offset <= last) << offset;
    if (after) {
      EXPECT_EQ(path.item().key.offset, uint64_t(present || offset < 0 ? std::max(offset, 0) : offset + 1)) << offset;
    }
  }
  EXPECT_EQ(path.status(), kFsOk);
}

// Halving a node is sound only over keys in order: a damaged leaf is
// searched item by item, as before, and stops at the first key not below.
TEST(BtrfsTreePath, OutOfOrderKeysAreSearchedItemByItem) {
  V v;
  v.PutLeaf(1, Keys({{256, 1, 0}, {256, 1, 9}, {256, 1, 2}, {256, 1, 3}, {256, 1, 4}}));
  v.PutNode(0, 1, {V::Ptr({256, 1, 0}, 1)});
  BtrfsTreePath path(v.source, v.params, nullptr);
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  BtrfsSearchKey k;
  k.objectid = 256;
  k.type = 1;
  k.offset = 4;
  k.atOrAfter = true;
  ASSERT_TRUE(path.Search(k, true));
  EXPECT_FALSE(path.node()->ordered);
  // The scan meets offset 9 before 4 and stops there. Halving would have tried 2, 4 and 3 and
  // ended on 4.
  EXPECT_EQ(Text(path.item().key), "256,1,9");

  // An item whose data lies outside the block cannot be halved over either.
  std::vector<uint8_t> leaf = test::BtrfsMakeLeaf(V::kBlock, V::Logical(1), 5, V::kGeneration, V::Items(256, 0, 3));
  // The second item's data offset now equals the block size, so its data begins past the end. The
  // scan passes over that item and still finds offset 2.
  StoreLe32(leaf.data() + btrfs_node::kHeaderBytes + btrfs_node::kItemBytes + btrfs_node::kItemDataOffset, V::kBlock);
  test::BtrfsSealBlock(leaf);
  v.PutBoth(V::Logical(1), leaf);
  // A fresh path is needed because the first one still holds the old leaf in its slot and could
  // reuse it.
  BtrfsTreePath damaged(v.source, v.params, nullptr);
  ASSERT_TRUE(damaged.Init(ReadRoot(v.source, v.params)));
  k.offset = 2;
  k.atOrAfter = false;
  ASSERT_TRUE(damaged.Search(k, true));
  EXPECT_FALSE(damaged.node()->ordered);
  EXPECT_EQ(Text(damaged.item().key), "256,1,2");
}

TEST(BtrfsTreePath, ProgressEstimatesTheLeaves) {
  V v;
  std::vector<BtrfsKeyPtr> top;
  for (int mid = 0; mid < 2; ++mid) {
    std::vector<BtrfsKeyPtr> ptrs;
    for (int l = 0; l < 3; ++l) {
      // Block 0 is the root, blocks 1 and 2 are the middle nodes, and blocks 3 to 8 are the
      // leaves.
      const int n = 3 + mid * 3 + l;
      v.PutLeaf(n, V::Items(256, n * 10, 2));
      ptrs.push_back(V::Ptr({256, 1, uint64_t(n * 10)}, n));
    }
    v.PutNode(1 + mid, 1, ptrs);
    top.push_back(V::Ptr(ptrs[0].key, 1 + mid));
  }
  v.PutNode(0, 2, top);
  BtrfsTreePath path(v.source, v.params, nullptr);
  ASSERT_TRUE(path.Init(ReadRoot(v.source, v.params)));
  // On the root, the estimate is just its number of pointers.
  EXPECT_EQ(path.Progress(), 2u);
  ASSERT_TRUE(path.Step(true));
  ASSERT_TRUE(path.Step(true));
  EXPECT_TRUE(path.AtLeaf());
  // The first middle node has 3 leaves and is the first of 2, so the estimate is 3 * 2 = 6, the
  // true number.
  EXPECT_EQ(path.Progress(), 6u);
  size_t items = 0;
  // The walk starts on the first item of the first leaf, so all six leaves of two items are
  // counted.
  for (const std::string& s : Walk(path)) items += s[0] == 'i';
  EXPECT_EQ(items, 12u);
  EXPECT_EQ(path.status(), kFsOk);
}

}  // namespace
}  // namespace zova
