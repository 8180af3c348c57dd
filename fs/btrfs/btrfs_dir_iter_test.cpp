/*
 * Runs the iterators over a small made-up tree: a level 1 root in block 0 that points to two
 * leaves, with a chunk tree in block 3. The tests compare the exact sequence of items seen when
 * descending, when staying on a level and when listing one inode.
 */
#include "fs/btrfs/btrfs_dir_iter.h"

#include <gtest/gtest.h>

#include <vector>

#include "fs/btrfs/btrfs_block_read.h"
#include "fs/btrfs/btrfs_test_volume.h"

namespace zova {
namespace {

using test::BtrfsTestVolume;
using V = BtrfsTestVolume;

class BtrfsDirIterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Three items of inode 256 in one leaf and two of 257 in the next, so a full walk must cross a
    // leaf boundary.
    v.PutLeaf(1, V::Items(256, 0, 3));
    v.PutLeaf(2, V::Items(257, 0, 2));
    v.PutNode(0, 1, {V::Ptr({256, 1, 0}, 1), V::Ptr({257, 1, 0}, 2)});
    v.PutChunkTree(3);
    FsStatus status = kFsOk;
    root = BtrfsReadTreeBlock(v.source, v.params, nullptr, {V::Logical(0), 0, 0, 1, false, {}}, status);
    ASSERT_NE(root, nullptr);
    const BtrfsNodeRef chunkRoot =
        BtrfsReadTreeBlock(v.source, v.params, nullptr, {V::Logical(3), 0, kBtrfsChunkTreeId, 0, false, {}}, status);
    ASSERT_NE(chunkRoot, nullptr);
    access = {&v.source, &v.params, chunkRoot, nullptr};
  }

  // Collects the objectid at each stop, with 0 for a key pointer. The loop body runs first because
  // Open already stands on an item.
  std::vector<uint64_t> Objectids(BtrfsDirIter& it, bool byNode) {
    std::vector<uint64_t> seen;
    FsStatus status = kFsOk;
    do seen.push_back(it.AtLeaf() ? it.Item().key.objectid : 0);
    while (byNode ? it.NextNode(status) : it.Next(status));
    EXPECT_EQ(status, kFsOk);
    return seen;
  }

  V v;
  BtrfsNodeRef root;
  BtrfsVolumeAccess access;
};

TEST_F(BtrfsDirIterTest, LeavesOnlyPassesOverKeyPointers) {
  BtrfsDirIter it;
  FsStatus status = kFsOk;
  ASSERT_TRUE(it.Open(access, root, nullptr, true, status));
  EXPECT_EQ(Objectids(it, false), (std::vector<uint64_t>{256, 256, 256, 257, 257}));

  ASSERT_TRUE(it.Open(access, root, nullptr, false, status));
  int read = 0;
  it.SetNodeCallback([&](const BtrfsNode&, const BtrfsKeyPtr&, int) { ++read; });
  EXPECT_EQ(Objectids(it, false), (std::vector<uint64_t>{0, 256, 256, 256, 0, 257, 257}));
  // One call for each leaf entered; the root was read before and does not count.
  EXPECT_EQ(read, 2);
  EXPECT_EQ(it.Progress(), 2u);
}

TEST_F(BtrfsDirIterTest, NextNodeStaysOnTheCurrentLevel) {
  BtrfsDirIter it;
  FsStatus status = kFsOk;
  ASSERT_TRUE(it.Open(access, root, nullptr, true, status));
  // From the first leaf: its items, then the root's second pointer.
  EXPECT_EQ(Objectids(it, true), (std::vector<uint64_t>{256, 256, 256, 0}));
}

TEST_F(BtrfsDirIterTest, ListOfOneInode) {
  // The list maps the tree's blocks through the chunk tree.
  BtrfsDirList list;
  FsStatus status = kFsOk;
  ASSERT_TRUE(list.Open(access, root, kBtrfsInodeItem, 256, status));
  int items = 1;
  while (list.Next(status)) ++items;
  EXPECT_EQ(items, 3);
  // Opened again without a Close, as Open drops the former state itself.
  ASSERT_TRUE(list.Open(access, root, 0, 257, status));
  EXPECT_EQ(list.Item().key.objectid, 257u);
  // 258 lies behind the tree's last key, so the search finds nothing.
  EXPECT_FALSE(list.Open(access, root, 0, 258, status));
  // Without a chunk tree the list cannot map blocks, and Open refuses before any search.
  access.chunkRoot = nullptr;
  EXPECT_FALSE(list.Open(access, root, 0, 256, status));
  EXPECT_EQ(status, kBtrfsBad);
}

}  // namespace
}  // namespace zova
