// The parameter record: filled from a superblock, compared and changed.
#include "fs/ext/ext_params.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zova {
namespace {

// Blocks are 1024 << 2 = 4096 bytes, a flex group has 1 << 4 = 16 groups, and the block count
// needs both halves: (1 << 32) + 1000. The tests rely on these numbers.
ExtSuperblock Superblock() {
  ExtSuperblock sb;
  sb.magic = kExtMagic;
  sb.inodeCount = 4096;
  sb.blockCountLow = 1000;
  sb.logBlockSize = 2;
  sb.blocksPerGroup = 32768;
  sb.inodesPerGroup = 4096;
  sb.inodeSize = 256;
  sb.incompatFeatures = kExtIncompat64Bit | kExtIncompatFlexGroups | kExtIncompatRecover;
  sb.descriptorSize = 64;
  sb.logGroupsPerFlex = 4;
  sb.blockCountHigh = 1;
  for (int i = 0; i < 16; ++i) sb.uuid[i] = uint8_t(i * 7);
  return sb;
}

TEST(ExtParams, FromSuperblock) {
  ExtSuperblock sb = Superblock();
  std::memcpy(sb.volumeName, "sixteen-chars-XY", 16);  // no NUL: the last byte is not taken
  ExtParams p;
  ExtParamsFromSuperblock(sb, 4096, 4096 + 134217728, kCopyValid, kCopyAbsent, p);
  EXPECT_EQ(p.blockSize, 4096u);
  EXPECT_EQ(p.blockCount, (int64_t(1) << 32) + 1000);
  EXPECT_EQ(p.smallestSize, p.blockCount * 4096);
  EXPECT_EQ(p.largestSize, p.smallestSize);
  EXPECT_EQ(p.descriptorSize, 64u);
  EXPECT_EQ(p.groupsPerFlex, 16u);
  // The superblock has the recover flag set, but the record must not carry it.
  EXPECT_EQ(p.incompatFeatures & kExtIncompatRecover, 0u);
  // With 4096-byte blocks the superblock lies inside block 0, so the descriptors start at block 1.
  EXPECT_EQ(p.descriptorTableBlock, 1);
  EXPECT_EQ(std::u16string(p.label), u"sixteen-chars-X");
  EXPECT_NE(p.uuidCrc32c, 0u);

  sb.inodeSize = 0;  // old superblocks
  // Without these flags the fields that depend on them are ignored although they are still filled:
  // the high half of the block count, the descriptor size of 64 and the flex group exponent.
  sb.incompatFeatures &= ~(kExtIncompat64Bit | kExtIncompatFlexGroups);
  // Two UTF-8 bytes become one UTF-16 unit, and the NUL ends the label before the characters left
  // from the first name.
  std::memcpy(sb.volumeName, "\xC3\xBCml\0", 5);
  ExtParamsFromSuperblock(sb, 0, 0, kCopyValid, kCopyAbsent, p);
  EXPECT_EQ(p.inodeSize, 128u);
  EXPECT_EQ(p.descriptorSize, 32u);
  EXPECT_EQ(p.groupsPerFlex, 1u);
  EXPECT_EQ(p.blockCount, 1000);
  EXPECT_EQ(std::u16string(p.label), u"\u00FCml");
}

TEST(ExtParams, DescriptorTableOfTheBetterCopy) {
  const ExtSuperblock sb = Superblock();
  const int64_t backup = 134217728;
  struct Case {
    CopyState primary, backup;
    int64_t table;
  };
  // The backup lies at 134217728 / 4096 = block 32768, so its descriptor table starts at 32769.
  // That table is expected where the backup's state is better than that of a primary that is
  // present; equal states and an absent primary give block 1.
  const Case cases[] = {{kCopyValid, kCopyValid, 1},        {kCopyInvalid, kCopyValid, 32769},
                        {kCopyCorrected, kCopyValid, 32769}, {kCopyCorrected, kCopyCorrected, 1},
                        {kCopyInvalid, kCopyInvalid, 1},     {kCopyAbsent, kCopyValid, 1}};
  for (const Case& c : cases) {
    ExtParams p;
    ExtParamsFromSuperblock(sb, 0, backup, c.primary, c.backup, p);
    EXPECT_EQ(p.descriptorTableBlock, c.table) << c.primary << " " << c.backup;
  }
}

TEST(ExtParams, SameVolumeAndSizes) {
  ExtParams a;
  ExtParamsFromSuperblock(Superblock(), 0, 0, kCopyValid, kCopyAbsent, a);
  a.blockCount = 1000;
  // The loose comparison accepts another block count while its byte size lies in this range, here
  // 900 to 1100 blocks. The strict one wants equal counts.
  a.smallestSize = 900 * 4096;
  a.largestSize = 1100 * 4096;
  ExtParams b = a;
  EXPECT_TRUE(ExtSameParams(a, b, true));
  b.blockCount = 1050;
  EXPECT_FALSE(ExtSameParams(a, b, true));
  EXPECT_TRUE(ExtSameParams(a, b, false));
  b.blockCount = 1200;  // larger than a admits
  EXPECT_FALSE(ExtSameParams(a, b, false));
  b.blockCount = 800;
  EXPECT_FALSE(ExtSameParams(a, b, false));
  b = a;
  b.uuidCrc16 ^= 1;
  EXPECT_FALSE(ExtSameParams(a, b, false));
  b = a;
  b.verifyVerdict = kCopyInvalid;  // past the identifying fields
  b.label[0] = u'x';
  EXPECT_TRUE(ExtSameParams(a, b, true));

  // The extra 100 bytes do not fill a block, so the size is rounded down to 1050 blocks.
  ExtSetParam(a, true, false, false, 1050 * 4096 + 100, 0);
  EXPECT_EQ(a.blockCount, 1050);
  ExtSetParam(a, true, false, false, 1200 * 4096, 0);  // outside the range: kept
  EXPECT_EQ(a.blockCount, 1050);
  ExtSetParam(a, false, true, false, 0, kCopyCorrected);
  EXPECT_EQ(a.primaryVerdict, kCopyCorrected);
  ExtSetParam(a, false, false, true, 777, kCopyValid);
  EXPECT_EQ(a.backupVerdict, kCopyValid);
  EXPECT_EQ(a.backupPosition, 777);
}

TEST(ExtParams, SizesTheReaderCanUse) {
  ExtParams p;
  ExtParamsFromSuperblock(Superblock(), 0, 0, kCopyValid, kCopyAbsent, p);
  EXPECT_TRUE(ExtParamsSizesValid(p));
  // Changes a fresh copy of the valid record, so a refusal comes from that one change and not from
  // an earlier one.
  const auto with = [&](auto change) {
    ExtParams q = p;
    change(q);
    return ExtParamsSizesValid(q);
  };
  EXPECT_FALSE(with([](ExtParams& q) { q.blockSize = 0; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.blockSize = 3000; }));
  // 131072 is a power of two and is refused for its size, whereas 3000 above is refused for not
  // being one.
  EXPECT_FALSE(with([](ExtParams& q) { q.blockSize = 131072; }));
  // An inode of 8192 bytes would not fit in the record's 4096-byte block.
  EXPECT_FALSE(with([](ExtParams& q) { q.inodeSize = 8192; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.inodeSize = 0; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.descriptorSize = 0; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.descriptorSize = 48; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.is64Bit = 0; }));  // 64-byte descriptors need the flag
  EXPECT_FALSE(with([](ExtParams& q) { q.blocksPerGroup = 0; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.inodesPerGroup = 0; }));
  EXPECT_FALSE(with([](ExtParams& q) { q.inodeCount = 0; }));
  EXPECT_TRUE(with([](ExtParams& q) {
    q.is64Bit = 0;
    q.descriptorSize = 32;
  }));
}

}  // namespace
}  // namespace zova
