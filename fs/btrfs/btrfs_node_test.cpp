/*
 * Checks item access and block verification on leaves and nodes built in memory. Item tests wrap
 * the bytes directly in a BtrfsNode, which skips verification and lets a damaged count or offset
 * reach the accessors. Verification tests put the block into a memory image and read it back
 * through a source, so that the verdict, the status and the valid size can be compared.
 */
#include "fs/btrfs/btrfs_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_test_volume.h"

namespace zova {
namespace {

using namespace btrfs_node;
using test::BtrfsMakeLeaf;
using test::BtrfsMakeNode;
using test::BtrfsSealBlock;
using test::BtrfsTestItem;

constexpr uint32_t kSize = 4096;
// The address written into the header. Blocks are read from other positions below, since
// verification compares the header with the expectation and not with the device position.
constexpr uint64_t kAt = 0x10000;

// Fills only the fields the item functions use; status and ordered keep their defaults. The buffer
// must hold at least a header.
BtrfsNode NodeOf(std::vector<uint8_t> raw) {
  BtrfsNode n;
  n.raw = std::move(raw);
  n.validBytes = uint32_t(n.raw.size());
  n.bytenr = LoadLe64(n.raw.data() + kBytenr);
  n.itemCount = LoadLe32(n.raw.data() + kItemCount);
  n.level = n.raw[kLevel];
  return n;
}

// Data sizes 160, 3 and 0, in ascending key order; the offsets tested below follow from them.
std::vector<BtrfsTestItem> ThreeItems() {
  return {{{256, kBtrfsInodeItem, 0}, std::vector<uint8_t>(160, 1)},
          {{256, kBtrfsInodeRef, 256}, {1, 2, 3}},
          {{257, kBtrfsInodeItem, 0}, {}}};
}

TEST(BtrfsNode, ItemsComeWithTheirDataInsideTheBlock) {
  const BtrfsNode n = NodeOf(BtrfsMakeLeaf(kSize, kAt, 5, 9, ThreeItems()));
  BtrfsItem it;
  ASSERT_TRUE(BtrfsNodeItem(n, 1, it));
  EXPECT_EQ(it.key, (BtrfsKey{256, kBtrfsInodeRef, 256}));
  EXPECT_EQ(it.size, 3u);
  // Data is packed from the block's end downwards: item 0 takes the last 160 bytes and item 1 the
  // 3 before them, so it starts at 3933.
  EXPECT_EQ(it.offset, kSize - 163);
  EXPECT_EQ(it.data[2], 3);
  ASSERT_TRUE(BtrfsNodeItem(n, 2, it));  // empty, at the very end of the data
  EXPECT_EQ(it.size, 0u);
  EXPECT_FALSE(BtrfsNodeItem(n, 3, it));
}

TEST(BtrfsNode, ItemsOutsideTheBlockAreNotGiven) {
  std::vector<uint8_t> raw = BtrfsMakeLeaf(kSize, kAt, 5, 9, ThreeItems());
  uint8_t* item0 = raw.data() + kHeaderBytes;
  uint8_t* item1 = item0 + kItemBytes;
  // With the header's 101 bytes added, the data would start at 4097 in a 4096-byte block.
  StoreLe32(item0 + kItemDataOffset, kSize - kHeaderBytes + 1);  // starts past the block
  // Item 1 starts at 3933, which leaves room for 163 bytes.
  StoreLe32(item1 + kItemDataSize, 5000);                        // runs past it
  const BtrfsNode n = NodeOf(raw);
  BtrfsItem it;
  EXPECT_FALSE(BtrfsNodeItem(n, 0, it));
  EXPECT_FALSE(BtrfsNodeItem(n, 1, it));
  // Damage to its neighbours does not cost an item its own data.
  EXPECT_TRUE(BtrfsNodeItem(n, 2, it));
}

TEST(BtrfsNode, ItemCountIsBoundedByTheBlock) {
  std::vector<uint8_t> leaf = BtrfsMakeLeaf(kSize, kAt, 5, 9, ThreeItems());
  StoreLe32(leaf.data() + kItemCount, 0xFFFFFFFF);
  // 3995 / 25 gives 159 whole headers.
  EXPECT_EQ(NodeOf(leaf).ItemLimit(), (kSize - kHeaderBytes) / kItemBytes);
  std::vector<uint8_t> node = BtrfsMakeNode(kSize, kAt, 1, 5, 9, {});
  StoreLe32(node.data() + kItemCount, 0xFFFFFFFF);
  BtrfsNode internal = NodeOf(node);
  EXPECT_EQ(internal.ItemLimit(), (kSize - kHeaderBytes) / kKeyPtrBytes);
  BtrfsItem it;
  // The unused pointers are zero bytes, yet they are given: for an internal node only the position
  // is checked, not the content.
  EXPECT_TRUE(BtrfsNodeItem(internal, internal.ItemLimit() - 1, it));
  EXPECT_EQ(it.size, kKeyPtrBytes);
  EXPECT_FALSE(BtrfsNodeItem(internal, internal.ItemLimit(), it));
  // One byte less than a header: the limit must be 0 and not a wrapped subtraction.
  internal.validBytes = 100;
  EXPECT_EQ(internal.ItemLimit(), 0u);
}

TEST(BtrfsNode, Crc32cCoversAllButTheChecksumField) {
  std::vector<uint8_t> raw = BtrfsMakeLeaf(kSize, kAt, 5, 9, ThreeItems());
  EXPECT_TRUE(BtrfsCheckCrc32c(raw.data(), kSize));
  // Byte 32 is the first one the checksum covers.
  raw[32] ^= 1;
  EXPECT_FALSE(BtrfsCheckCrc32c(raw.data(), kSize));
  raw[32] ^= 1;
  raw[5] ^= 1;  // inside the field, outside the CRC
  EXPECT_TRUE(BtrfsCheckCrc32c(raw.data(), kSize));
  // Shorter than the checksum field itself, so there is nothing to sum.
  EXPECT_FALSE(BtrfsCheckCrc32c(raw.data(), 31));
}

TEST(BtrfsNode, ReadVerifyTellsTheBlockAskedForFromAnotherOne) {
  std::vector<uint8_t> image(0x20000, 0);
  BtrfsMemorySource source(image);
  const std::vector<uint8_t> leaf = BtrfsMakeLeaf(kSize, kAt, 257, 9, ThreeItems());
  const BtrfsKey first{256, kBtrfsInodeItem, 0};
  struct Case {
    const char* what;
    BtrfsBlockExpect expect;
    int damage;  // 0 none, 1 a data byte (checksum), 2 level 8
    BtrfsBlockVerdict verdict;
  };
  // Fields of an expectation are bytenr, generation, owner, level, hasFirstKey and the key. A
  // mismatch in bytenr, level or first key means another block; one in generation or owner only
  // flaws it.
  const Case cases[] = {
      {"all it says", {kAt, 9, 257, 0, true, first}, 0, BtrfsBlockVerdict::kGood},
      {"anything", {}, 0, BtrfsBlockVerdict::kGood},
      {"another bytenr", {kAt + kSize, 9, 257, 0, false, {}}, 0, BtrfsBlockVerdict::kWrong},
      {"another level", {kAt, 9, 0, 1, false, {}}, 0, BtrfsBlockVerdict::kWrong},
      {"another first key", {kAt, 0, 0, 0, true, {257, 1, 0}}, 0, BtrfsBlockVerdict::kWrong},
      {"older generation", {kAt, 10, 0, 0, false, {}}, 0, BtrfsBlockVerdict::kFlawed},
      {"snapshot leaf of its source", {kAt, 9, 256, 0, false, {}}, 0, BtrfsBlockVerdict::kFlawed},
      {"bad checksum", {kAt, 9, 257, 0, true, first}, 1, BtrfsBlockVerdict::kFlawed},
      {"level above 7", {}, 2, BtrfsBlockVerdict::kWrong},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = leaf;
    // The last byte belongs to item 0's data, so header and keys still match and only the checksum
    // fails.
    if (c.damage == 1) block[kSize - 1] ^= 0xFF;
    if (c.damage == 2) {
      block[kLevel] = 8;
      // Sealed again so that the checksum holds and the level alone decides.
      BtrfsSealBlock(block);
    }
    // The source was made over this image earlier, so it has to see the bytes as they are now.
    std::copy(block.begin(), block.end(), image.begin() + 0x4000);
    BtrfsNode n;
    n.raw.resize(kSize);
    EXPECT_EQ(BtrfsNodeReadVerify(n, source, 0x4000, c.expect, kSize, kSize), c.verdict) << c.what;
    EXPECT_EQ(n.status, c.verdict == BtrfsBlockVerdict::kGood ? kFsOk : kBtrfsBad) << c.what;
    EXPECT_EQ(n.devicePosition, 0x4000) << c.what;
  }
}

TEST(BtrfsNode, ReadVerifyOfAnyLevelTakesTheSizeOfItsKind) {
  std::vector<uint8_t> image(0x20000, 0);
  const std::vector<uint8_t> leaf = BtrfsMakeLeaf(1024, kAt, 5, 9, ThreeItems());
  std::copy(leaf.begin(), leaf.end(), image.begin());
  BtrfsMemorySource source(image);
  BtrfsNode n;
  n.raw.resize(kSize);
  // With the level open, the header tells that this is a leaf, and the 4096 bytes read shrink to
  // 1024. The checksum holds only over that part.
  EXPECT_EQ(BtrfsNodeReadVerify(n, source, 0, {}, 1024, kSize), BtrfsBlockVerdict::kGood);
  EXPECT_EQ(n.validBytes, 1024u);
  EXPECT_EQ(n.itemCount, 3u);

  BtrfsNode past;
  past.raw.resize(kSize);
  // Only 100 bytes of the image remain here, so the read fails. Nothing particular was expected,
  // hence flawed and not wrong.
  EXPECT_EQ(BtrfsNodeReadVerify(past, source, 0x20000 - 100, {}, 1024, kSize), BtrfsBlockVerdict::kFlawed);
  EXPECT_EQ(past.status, kFsIoError);  // the first status met stays
  past.raw.resize(kSize);
  // The same failed read, but now a bytenr is asked for that the buffer does not hold.
  EXPECT_EQ(BtrfsNodeReadVerify(past, source, 0x20000 - 100, {kAt, 0, 0, kBtrfsAnyLevel, false, {}}, 1024, kSize),
            BtrfsBlockVerdict::kWrong);
}

}  // namespace
}  // namespace zova
