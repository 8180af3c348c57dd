#include "fs/apfs/apfs_found_blocks.h"

#include <gtest/gtest.h>

#include <map>

namespace zova {
namespace {

constexpr int64_t kStart = 1 << 20;
constexpr uint32_t kBs = 4096;
const ApfsGeometry kGeometry{kStart, kBs, 0};

int64_t At(uint64_t block) { return kStart + int64_t(block) * kBs; }

ApfsFoundBlock OmapNode(uint64_t block, uint64_t xid, bool root, bool leaf, uint16_t level = 0) {
  ApfsFoundBlock b;
  b.position = At(block);
  b.oid = block;
  b.xid = xid;
  b.level = level;
  b.typeWord = uint16_t((root ? kApfsTypeBtreeRoot : kApfsTypeBtreeNode) | (leaf ? kApfsFoundLeaf : 0) |
                        kApfsFoundPhysical);
  b.subtype = uint8_t(kApfsSubtypeOmap);
  b.blockShift = 12;
  return b;
}

ApfsFoundBlock FsLeaf(uint64_t block, uint64_t oid, uint64_t xid) {
  ApfsFoundBlock b;
  b.position = At(block);
  b.oid = oid;
  b.xid = xid;
  b.typeWord = uint16_t(kApfsTypeBtreeNode | kApfsFoundLeaf);
  b.subtype = uint8_t(kApfsSubtypeFsTree);
  b.blockShift = 12;
  return b;
}

// Object-map records by found index, as the volume would read them.
struct Records {
  std::map<int32_t, std::vector<ApfsOmapRecord>> of;
  ApfsOmapRecordReader Reader() {
    return [this](int32_t n, std::vector<ApfsOmapRecord>& out) {
      if (of.count(n)) out = of.at(n);
      return true;
    };
  }
};

int32_t IndexAt(const std::vector<ApfsFoundBlock>& blocks, uint64_t block) {
  return ApfsFindFoundBlock(blocks, At(block));
}

TEST(ApfsFoundBlocks, InVolumeByStorage) {
  ApfsFoundBlock physical = OmapNode(5, 1, true, true);
  EXPECT_TRUE(ApfsBlockInVolume(kGeometry, physical));
  physical.oid = 6;  // not where its id puts it
  EXPECT_FALSE(ApfsBlockInVolume(kGeometry, physical));
  ApfsFoundBlock virt = FsLeaf(9, 1028, 3);
  EXPECT_TRUE(ApfsBlockInVolume(kGeometry, virt));
  virt.position += 512;  // off a block boundary
  EXPECT_FALSE(ApfsBlockInVolume(kGeometry, virt));
  virt = FsLeaf(0, 1028, 3);  // at the start itself: the container superblock's place
  EXPECT_FALSE(ApfsBlockInVolume(kGeometry, virt));
  virt = FsLeaf(9, 1028, 3);
  virt.blockShift = 14;  // another block size
  EXPECT_FALSE(ApfsBlockInVolume(kGeometry, virt));
}

// Two object maps name one leaf: the newer claims it; at equal transaction
// ids the first claimant (in index order) keeps it.
TEST(ApfsFoundBlocks, NewestClaimHolds) {
  struct Case {
    uint64_t xidA, xidB;
    uint64_t winner;  // block of the claiming object map
  };
  for (const Case& c : {Case{3, 5, 20}, Case{5, 3, 10}, Case{4, 4, 10}}) {
    const std::vector<ApfsFoundBlock> blocks = {OmapNode(10, c.xidA, true, true), OmapNode(20, c.xidB, true, true),
                                                FsLeaf(30, 1028, 2)};
    Records r;
    r.of[IndexAt(blocks, 10)] = {{1028, 2, 30}};
    r.of[IndexAt(blocks, 20)] = {{1028, 2, 30}};
    ApfsFoundGrouping g(blocks, kGeometry);
    // Equal transaction ids: the lower object id comes first in the index.
    ASSERT_TRUE(g.Claim(r.Reader()));
    EXPECT_EQ(g.Claimant(IndexAt(blocks, 30)), IndexAt(blocks, c.winner)) << c.xidA << " " << c.xidB;
  }
}

// A mapping names a leaf only when the leaf is what it maps: the id and the
// transaction id agree.
TEST(ApfsFoundBlocks, MappingMustMatchTheLeaf) {
  const std::vector<ApfsFoundBlock> blocks = {OmapNode(10, 3, true, true), FsLeaf(30, 1028, 2), FsLeaf(31, 1030, 2)};
  Records r;
  r.of[0] = {{1028, 3, 30}, {1099, 2, 31}};
  ApfsFoundGrouping g(blocks, kGeometry);
  ASSERT_TRUE(g.Claim(r.Reader()));
  EXPECT_EQ(g.Claimant(1), -1);
  EXPECT_EQ(g.Claimant(2), -1);
}

// An index node claims a child one level below that starts with its key;
// the leaves under the child belong to the index's batch.
TEST(ApfsFoundBlocks, ClaimsFollowIndexChildren) {
  std::vector<ApfsFoundBlock> blocks = {OmapNode(10, 4, true, false, 1), OmapNode(11, 4, false, true),
                                        OmapNode(12, 4, false, true, 1), FsLeaf(30, 1028, 4), FsLeaf(31, 1030, 4)};
  blocks[1].firstKey = 1028;
  blocks[1].firstKeySecond = 4;
  blocks[2].firstKey = 1030;  // a child of the wrong level
  Records r;
  r.of[0] = {{1028, 4, 11}, {1030, 4, 12}};
  r.of[1] = {{1028, 4, 30}};
  r.of[2] = {{1030, 4, 31}};
  ApfsFoundGrouping g(blocks, kGeometry);
  ASSERT_TRUE(g.Claim(r.Reader()));
  EXPECT_EQ(g.Claimant(1), 0);
  EXPECT_EQ(g.Claimant(2), -1);
  EXPECT_EQ(g.Top(3), 0);
  EXPECT_EQ(g.Top(4), 2);
  std::vector<ApfsGroupIds> ids(1);
  const std::vector<ApfsFoundBatch> batches = g.Batches([](int32_t) { return false; }, ids);
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(batches[0].leaves.size(), 1u);
  EXPECT_EQ(batches[0].leaves[0].found, 3);  // under the root's tree
  EXPECT_EQ(batches[1].leaves[0].found, 4);  // under the orphan object-map node
}

// Batches join the group whose ids they mostly hold: a leaf the group
// walked is an older version, one only its object map names is found; ids
// that occur nowhere make a new group, whose leaves are all older.
TEST(ApfsFoundBlocks, BatchesJoinByTheirIds) {
  const std::vector<ApfsFoundBlock> blocks = {FsLeaf(30, 1028, 2), FsLeaf(31, 1040, 2), FsLeaf(32, 2000, 9),
                                              FsLeaf(33, 2000, 8), FsLeaf(34, 1050, 1)};
  ApfsFoundGrouping g(blocks, kGeometry);
  std::vector<ApfsGroupIds> ids(2);
  ids[0].present = {{1028, 2}};
  ids[0].mapped = {1028, 1040};
  ids[1].present = {{1050, 1}};
  // The walked leaf at block 34 is skipped.
  const std::vector<ApfsFoundBatch> batches = g.Batches([&](int32_t n) { return n == 4; }, ids);
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[0].join, 0);
  EXPECT_TRUE(batches[0].leaves[0].older);
  EXPECT_EQ(batches[1].join, 0);
  EXPECT_FALSE(batches[1].leaves[0].older);
  EXPECT_EQ(batches[2].join, -1);
  EXPECT_TRUE(batches[2].leaves[0].older);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(batches[3].join, 2);  // the second version of id 2000 joins the new group
  EXPECT_TRUE(batches[3].leaves[0].older);
}

// A found leaf newer than the one its group walked is no older version.
TEST(ApfsFoundBlocks, NewerVersionIsFoundNotOlder) {
  const std::vector<ApfsFoundBlock> blocks = {FsLeaf(30, 1028, 3)};
  ApfsFoundGrouping g(blocks, kGeometry);
  std::vector<ApfsGroupIds> ids(1);
  ids[0].present = {{1028, 2}};
  const std::vector<ApfsFoundBatch> batches = g.Batches([](int32_t) { return false; }, ids);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].join, 0);
  EXPECT_FALSE(batches[0].leaves[0].older);
  EXPECT_EQ(ids[0].present.at(1028), 3u);
}

}  // namespace
}  // namespace zova
