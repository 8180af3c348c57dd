/*
 * Checks how found tree blocks are sorted into worked leaves, how parents claim children, and
 * which file system's blocks are taken. Nodes are built in memory: Found makes the scanner's
 * record of a block, while Internal and Leaf make the block as a read would give it. Phase ties
 * them together, answering reads from a map and recording the leaves handed out. A test assigns
 * the nodes, builds the tree, calls BtrfsFoundListInit and then runs the phase, comparing the
 * order of work and the marks left on the nodes.
 */
#include "fs/btrfs/btrfs_found.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "fs/btrfs/btrfs_found_test_support.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {
namespace {

constexpr uint64_t kTree = 5;

// Test keys differ in the object id alone, so the order of keys is the order of these numbers.
BtrfsKey Key(uint64_t objectid) { return {objectid, kBtrfsInodeItem, 0}; }

BtrfsFoundNode Found(int64_t position, uint64_t logical, uint64_t generation, uint8_t level, uint64_t key,
                     uint64_t owner = kTree, int32_t group = 0) {
  BtrfsFoundNode n;
  n.position = position;
  n.logical = logical;
  n.generation = generation;
  n.owner = owner;
  n.level = level;
  n.firstKey = Key(key);
  n.group = group;
  return n;
}

struct Pointer {
  uint64_t key, logical, generation;
};

// An internal node in memory with the given key pointers.
BtrfsNodeRef Internal(uint64_t logical, uint64_t generation, uint8_t level, const std::vector<Pointer>& pointers) {
  auto n = std::make_shared<BtrfsNode>();
  n->bytenr = logical;
  n->generation = generation;
  n->owner = kTree;
  n->level = level;
  n->itemCount = uint32_t(pointers.size());
  // The header bytes stay zero because the node's fields are set directly; just the key pointers
  // are written in their on-disk form.
  n->raw.assign(btrfs_node::kHeaderBytes + pointers.size() * btrfs_node::kKeyPtrBytes, 0);
  uint8_t* p = n->raw.data() + btrfs_node::kHeaderBytes;
  for (const Pointer& ptr : pointers) {
    BtrfsKeyWrite(p, Key(ptr.key));
    StoreLe64(p + btrfs_node::kKeyPtrBlock, ptr.logical);
    StoreLe64(p + btrfs_node::kKeyPtrGeneration, ptr.generation);
    p += btrfs_node::kKeyPtrBytes;
  }
  n->validBytes = uint32_t(n->raw.size());
  return n;
}

// A leaf in memory holding one item of the key.
BtrfsNodeRef Leaf(uint64_t logical, uint64_t generation, uint64_t key) {
  auto n = std::make_shared<BtrfsNode>();
  n->bytenr = logical;
  n->generation = generation;
  n->owner = kTree;
  n->level = 0;
  n->itemCount = 1;
  n->raw.assign(btrfs_node::kHeaderBytes + btrfs_node::kItemBytes, 0);
  BtrfsKeyWrite(n->raw.data() + btrfs_node::kHeaderBytes, Key(key));
  n->validBytes = uint32_t(n->raw.size());
  return n;
}

// Runs the phase of tree 5; the leaves worked, in order.
struct Phase {
  BtrfsFoundNodes nodes;
  std::map<int32_t, BtrfsNodeRef> readable;  // the found internal nodes the device gives
  std::vector<BtrfsFoundLeaf> worked;
  int32_t reads = 0;

  bool Run(BtrfsFoundTree& tree) {
    return tree.BtrfsFoundTreeProcess(
        [&](int32_t n, FsStatus&) {
          // Counts the attempts too that find no node, so a test can tell that no read was asked
          // for.
          ++reads;
          const auto it = readable.find(n);
          return it == readable.end() ? nullptr : it->second;
        },
        [&](const BtrfsFoundLeaf& leaf) {
          worked.push_back(leaf);
          return true;
        });
  }
  std::vector<int32_t> Order() const {
    std::vector<int32_t> out;
    // A second copy is written as -1 - node, which keeps even node 0 apart from its primary: a
    // copy at node 0 gives -1, one at node 2 gives -3.
    for (const BtrfsFoundLeaf& l : worked) out.push_back(l.secondCopy ? -1 - l.node : l.node);
    return out;
  }
};

TEST(BtrfsFoundTree, OrphanLeavesInKeyOrderWithSecondCopiesAfterThePrimaries) {
  Phase p;
  // 0 and 2: one leaf at two places (DUP); 1 and 3 other leaves; 4 of
  // another tree, 5 of another file system.
  p.nodes.Assign({Found(0x10000, 0x5000, 7, 0, 300), Found(0x20000, 0x6000, 7, 0, 100),
                  Found(0x90000, 0x5000, 7, 0, 300), Found(0x30000, 0x7000, 6, 0, 200),
                  Found(0x40000, 0x8000, 7, 0, 50, 257), Found(0x50000, 0x9000, 7, 0, 10, kTree, 1)});
  BtrfsFoundTree tree(p.nodes, kTree);
  // Nodes 0 to 3 count, the second copy included; nodes 4 and 5 fall out by owner and by group.
  EXPECT_EQ(tree.BtrfsFoundListInit(), 4);
  ASSERT_TRUE(p.Run(tree));
  // The first keys 100, 200 and 300 give 1, 3, 0, and node 2 follows node 0 as its copy.
  EXPECT_EQ(p.Order(), (std::vector<int32_t>{1, 3, 0, -1 - 2}));
}

TEST(BtrfsFoundTree, UnreachedParentsWorkTheirChainsBeforeTheOrphans) {
  Phase p;
  // 0: a level-1 node the walk never reached, naming leaves 1 and 2 (and a
  // leaf nobody found); 3 an orphan with a lower key than both.
  p.nodes.Assign({Found(0x10000, 0x5000, 9, 1, 100), Found(0x20000, 0x6000, 9, 0, 100),
                  Found(0x30000, 0x7000, 9, 0, 500), Found(0x40000, 0x8000, 8, 0, 10)});
  p.readable[0] = Internal(0x5000, 9, 1, {{100, 0x6000, 9}, {300, 0xA000, 9}, {500, 0x7000, 9}});
  BtrfsFoundTree tree(p.nodes, kTree);
  ASSERT_EQ(tree.BtrfsFoundListInit(), 3);
  ASSERT_TRUE(p.Run(tree));
  // Leaf 3 has the lowest key, 10, yet comes last: chains of parents are worked before orphans.
  EXPECT_EQ(p.Order(), (std::vector<int32_t>{1, 2, 3}));
  // A claim is stored as parent index plus one, so 1 means claimed by node 0 and cannot be
  // mistaken for the unreached mark 0.
  EXPECT_EQ(p.nodes.Used(1), 1);
  EXPECT_EQ(p.nodes.Used(2), 1);
}

TEST(BtrfsFoundTree, AWalkedParentClaimsTheOtherCopiesOfWhatTheWalkRead) {
  Phase p;
  // 0 a root the walk read; 1 the leaf it read, 2 its second copy; 3 a leaf
  // of an older generation that nothing names.
  p.nodes.Assign({Found(0x10000, 0x5000, 9, 1, 100), Found(0x20000, 0x6000, 9, 0, 100),
                  Found(0x80000, 0x6000, 9, 0, 100), Found(0x30000, 0x6000, 4, 0, 100)});
  const BtrfsNodeRef root = Internal(0x5000, 9, 1, {{100, 0x6000, 9}});
  BtrfsFoundTree tree(p.nodes, kTree);
  ASSERT_EQ(tree.BtrfsFoundListInit(), 3);
  BtrfsNode walkedRoot = *root;
  // The device position has to be set by hand, since nodes 1 and 2 are alike in everything else
  // and the position alone says which of them the walk read.
  walkedRoot.devicePosition = 0x10000;
  BtrfsNode walkedLeaf = *Leaf(0x6000, 9, 100);
  walkedLeaf.devicePosition = 0x20000;
  EXPECT_EQ(p.nodes.MarkWalked(walkedRoot), 0);
  EXPECT_EQ(p.nodes.MarkWalked(walkedLeaf), 1);
  // The marks are set first. The pointer to 0x6000 of generation 9 fits nodes 1 and 2, but node 1
  // already counts as walked, so only node 2 is claimed.
  tree.BtrfsFoundLinkNode(0, *root);
  ASSERT_TRUE(p.Run(tree));
  EXPECT_EQ(p.reads, 0);  // nodes the walk reached are not read again
  // Node 1 was walked and node 2 belongs to a walked parent, so neither is worked; node 3 has
  // generation 4, does not fit the pointer and remains an orphan.
  EXPECT_EQ(p.Order(), (std::vector<int32_t>{3}));
  EXPECT_EQ(p.nodes.Used(2), 1);
}

TEST(BtrfsFoundTree, AChildNamedByTwoParentsGoesToTheNewerOne) {
  for (const bool newerFirst : {true, false}) {
    Phase p;
    // Parents 0 (generation 5) and 1 (generation 6) both name leaf 2; only
    // the older one names leaf 3, whose key sorts first.
    std::vector<BtrfsFoundNode> nodes = {Found(0x10000, 0x5000, 5, 1, 100), Found(0x11000, 0x5100, 6, 1, 200),
                                         Found(0x20000, 0x6000, 5, 0, 200), Found(0x30000, 0x7000, 5, 0, 100)};
    // Swapping the positions puts the newer parent first on the device while the indexes stay,
    // which shows that the outcome does not hang on device order.
    if (newerFirst) std::swap(nodes[0].position, nodes[1].position);
    p.nodes.Assign(nodes);
    p.readable[0] = Internal(0x5000, 5, 1, {{100, 0x7000, 5}, {200, 0x6000, 5}});
    p.readable[1] = Internal(0x5100, 6, 1, {{200, 0x6000, 5}});
    BtrfsFoundTree tree(p.nodes, kTree);
    ASSERT_EQ(tree.BtrfsFoundListInit(), 2);
    ASSERT_TRUE(p.Run(tree));
    // Mark 2 is parent 1 plus one, the parent of generation 6.
    EXPECT_EQ(p.nodes.Used(2), 2) << newerFirst;
    // The newer parent's chain goes first, so leaf 2 with key 200 precedes leaf 3 with key 100.
    EXPECT_EQ(p.Order(), (std::vector<int32_t>{2, 3})) << newerFirst;
  }
}

TEST(BtrfsFoundTree, AnAbortedReadStopsThePhase) {
  Phase p;
  p.nodes.Assign({Found(0x10000, 0x5000, 5, 1, 100), Found(0x30000, 0x7000, 5, 0, 100)});
  BtrfsFoundTree tree(p.nodes, kTree);
  ASSERT_EQ(tree.BtrfsFoundListInit(), 1);
  EXPECT_FALSE(tree.BtrfsFoundTreeProcess(
      [](int32_t, FsStatus& s) {
        // The abort is told by the status; a null node alone means that the block did not verify.
        s = kFsAborted;
        return nullptr;
      },
      [](const BtrfsFoundLeaf&) { return true; }));
}

TEST(BtrfsFoundTreeRoot, NamesEachFirstKeyOnceByItsNewestLeafInKeyOrder) {
  const BtrfsNodeRef root =
      BtrfsFoundTreeRoot(kTree, {Leaf(0x9000, 7, 300), Leaf(0x6000, 5, 100), Leaf(0x7000, 8, 100), nullptr});
  ASSERT_TRUE(root);
  EXPECT_EQ(root->level, 1);
  EXPECT_TRUE(root->ordered);
  // Four entries become two pointers: the null is passed over, and the leaves at 0x6000 and 0x7000
  // share key 100, of which generation 8 is kept.
  ASSERT_EQ(root->ItemLimit(), 2u);
  BtrfsItem item;
  ASSERT_TRUE(BtrfsNodeItem(*root, 0, item));
  BtrfsKeyPtr first = BtrfsKeyPtrRead(item.data);
  EXPECT_EQ(first.key.objectid, 100u);
  EXPECT_EQ(first.blockptr, 0x7000u);
  EXPECT_EQ(first.generation, 8u);
  ASSERT_TRUE(BtrfsNodeItem(*root, 1, item));
  EXPECT_EQ(BtrfsKeyPtrRead(item.data).blockptr, 0x9000u);
  EXPECT_FALSE(BtrfsFoundTreeRoot(kTree, {}));
}

TEST(BtrfsFoundNodes, TakeTheNodesOfTheVolumesOwnFileSystemOnly) {
  test::FoundNodesScan scan;
  // Groups 0 and 1 share a file-system id and differ in the chunk-tree id, so the file-system id
  // alone cannot choose between them; group 2 has one of its own.
  scan.groups = {{{1, 2}, {3, 4}}, {{1, 2}, {5, 6}}, {{7, 8}, {9, 9}}};
  scan.nodes = {Found(0x30000, 0x5000, 7, 0, 256, kTree, 1), Found(0x10000, 0x6000, 7, 0, 300, kTree, 0),
                Found(0x20000, 0x7000, 7, 1, 256, 258, 2)};
  BtrfsParams params;
  const auto ids = [&](int64_t f0, int64_t f1, int64_t c0, int64_t c1) {
    StoreLe64(params.fsid, uint64_t(f0));
    StoreLe64(params.fsid + 8, uint64_t(f1));
    StoreLe64(params.chunkTreeUuid, uint64_t(c0));
    StoreLe64(params.chunkTreeUuid + 8, uint64_t(c1));
  };
  struct Case {
    int64_t f0, f1, c0, c1;
    int32_t volume;
  };
  // Both ids; the file-system id alone when only one group has it; none.
  for (const Case& c : {Case{1, 2, 5, 6, 1}, Case{7, 8, 0, 0, 2}, Case{1, 2, 0, 0, -1}, Case{4, 4, 3, 4, -1}}) {
    ids(c.f0, c.f1, c.c0, c.c1);
    BtrfsFoundNodes nodes;
    nodes.Load(scan, params);
    EXPECT_EQ(nodes.foundVolume(), c.volume) << c.f0 << " " << c.c0;
    // Once a volume is found, the nodes of other groups are held as well, so that an index remains
    // the scanner's; they are left out by group on lookup.
    EXPECT_EQ(nodes.Count(), c.volume < 0 ? 0 : 3);
  }
  ids(1, 2, 5, 6);
  BtrfsFoundNodes nodes;
  nodes.Load(scan, params);
  EXPECT_EQ(nodes.BtrfsFoundFind(0, 0x30000, 0x5000, kTree), 0);
  EXPECT_EQ(nodes.BtrfsFoundFind(0, 0x10000, 0x6000, kTree), -1);  // another file system's
  EXPECT_EQ(nodes.BtrfsFoundFind(1, 0x30000, 0x5000, kTree), -1);
  EXPECT_EQ(nodes.BtrfsFoundFind(0, 0x30000, 0x5000, 257), -1);
  EXPECT_EQ(nodes.At(0).firstKey, Key(256));
  // Owner 258 is missing because its node belongs to group 2, not to the found volume.
  EXPECT_EQ(nodes.FsTreeIds(), (std::vector<uint64_t>{kTree}));
}

}  // namespace
}  // namespace zova
