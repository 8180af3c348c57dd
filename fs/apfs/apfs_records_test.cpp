/*
 * Checks the record decoders, the time conversions, node parsing and object-map values on byte
 * arrays built in memory, with no image or device. Most cases build a record that just fits, then
 * shorten it or raise a length it claims, so that the bounds are tested from both sides. Field
 * offsets are written as numbers here and so check the decoders' own constants.
 */
#include "fs/apfs/apfs_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/apfs/apfs_btree.h"

namespace zova {
namespace {

// The type goes into the bits above the object id in one little-endian word. Further key bytes are
// left zero for the test to fill, and the size must be at least 8 for that word to fit.
std::vector<uint8_t> FsKey(uint64_t oid, uint32_t type, size_t bytes = 8) {
  std::vector<uint8_t> k(bytes, 0);
  StoreLe64(k.data(), oid | (uint64_t(type) << kApfsTypeShift));
  return k;
}

TEST(ApfsInode, FixedPartOf92BytesAndExtendedFieldsWithPadding) {
  const std::vector<uint8_t> key = FsKey(20, kApfsRecInode);
  std::vector<uint8_t> value(91, 0);
  ApfsInode inode;
  EXPECT_FALSE(ApfsDecodeInode(key, value, inode));
  value.resize(92);
  ASSERT_TRUE(ApfsDecodeInode(key, value, inode));
  EXPECT_EQ(inode.id, 20u);
  EXPECT_EQ(inode.size, 0u);
  // Two fields: a 3-byte one, then the name, which starts 5 bytes after it.
  std::vector<uint8_t> x = {2, 0, 0, 0, /*type*/ 1, 0, 3, 0, /*name*/ 4, 0, 4, 0};
  const size_t data = x.size();
  // The 3-byte value is padded to 8, so the name's 4 bytes begin at 8 and the data takes 12 bytes,
  // which is the used count stored below.
  x.resize(data + 8 + 4, 0);
  std::memcpy(x.data() + data + 8, "abc\0", 4);
  StoreLe16(x.data() + 2, uint16_t(x.size() - data));
  value.insert(value.end(), x.begin(), x.end());
  ASSERT_TRUE(ApfsDecodeInode(key, value, inode));
  EXPECT_EQ(std::u16string(inode.name, size_t(inode.nameLength)), u"abc");
}

TEST(ApfsDirRecord, HashedAndPlainFormsNeedTheirNames) {
  std::vector<uint8_t> value(18, 0);
  StoreLe64(value.data(), 77);
  StoreLe16(value.data() + 0x10, kApfsDirEntryDirectory);
  // 12 bytes before the name plus the largest length the 10-bit field can hold, 1023, make 1035.
  std::vector<uint8_t> key = FsKey(2, kApfsRecDirRecord, 12 + 0x3FF);
  StoreLe32(key.data() + 8, 0xABCD0000u | 0x3FF);
  ApfsNamedRecord rec;
  EXPECT_EQ(key.size(), 1035u);
  EXPECT_TRUE(ApfsDecodeDirRecord(key, value, rec));
  key.pop_back();
  StoreLe16(key.data() + 8, 5);  // neither form fits any more but the plain one of 5 bytes
  std::memcpy(key.data() + 10, "hello", 5);
  ASSERT_TRUE(ApfsDecodeDirRecord(key, value, rec));
  EXPECT_EQ(rec.id, 77u);
  EXPECT_TRUE(rec.Directory());
  value.resize(17);
  EXPECT_FALSE(ApfsDecodeDirRecord(key, value, rec));
}

TEST(ApfsExtent, LengthFlagsAreMasked) {
  std::vector<uint8_t> key = FsKey(30, kApfsRecExtent, 16);
  StoreLe64(key.data() + 8, 8192);
  // The value is longer than the 16 bytes the decoder needs; the surplus must not matter.
  std::vector<uint8_t> value(24, 0);
  StoreLe64(value.data(), (uint64_t(0xA5) << 56) | 4096);
  StoreLe64(value.data() + 8, 1234);
  ApfsExtent x;
  ASSERT_TRUE(ApfsDecodeExtent(key, value, x));
  EXPECT_EQ(x.offset, 8192u);
  EXPECT_EQ(x.length, 4096u);
  EXPECT_EQ(x.block, 1234u);
}

TEST(ApfsXattr, EmbeddedAndStreamValues) {
  std::vector<uint8_t> key = FsKey(40, kApfsRecXattr, 10);
  const char name[] = "com.apple.decmpfs";
  // The stored length counts the NUL: 18 bytes for 17 characters. The decoder has to drop it for
  // the names to compare equal.
  StoreLe16(key.data() + 8, sizeof name);
  key.insert(key.end(), name, name + sizeof name);
  std::vector<uint8_t> value = {kApfsXattrEmbedded, 0, 3, 0, 'x', 'y', 'z'};
  ApfsXattr x;
  ASSERT_TRUE(ApfsDecodeXattr(key, value, x));
  EXPECT_EQ(x.name, kApfsXattrDecmpfs);
  EXPECT_EQ(x.data.size(), 3u);
  // The value has 7 bytes, but a 4-byte header and 9 claimed bytes need 13.
  value[2] = 9;  // claims more than it holds
  EXPECT_FALSE(ApfsDecodeXattr(key, value, x));
  // After the 4-byte header, the stream id lies at offset 4 and the stream size at 12.
  value = std::vector<uint8_t>(4 + 48, 0);
  value[0] = kApfsXattrStream;
  value[2] = 48;
  StoreLe64(value.data() + 4, 4353);
  StoreLe64(value.data() + 12, 17);
  ASSERT_TRUE(ApfsDecodeXattr(key, value, x));
  EXPECT_TRUE(x.Stream());
  EXPECT_EQ(x.streamId, 4353u);
  EXPECT_EQ(x.streamSize, 17u);
}

TEST(ApfsTimes, CoarseDatesStartOn1980January2) {
  constexpr int64_t kOrigin = 0x04614DFD7C4B0000;
  EXPECT_EQ(ApfsTimeToCoarseDate(kOrigin), 0);
  EXPECT_EQ(ApfsTimeToCoarseDate(kOrigin + (int64_t(1) << 46)), 1);
  EXPECT_EQ(ApfsTimeToCoarseDate(-5), 0);
  EXPECT_EQ(ApfsTimeToFileTime(0), 116444736000000000);
  // One nanosecond before 1970 must round down to the previous 100 ns unit, not up to 1970 itself.
  EXPECT_EQ(ApfsTimeToFileTime(-1), 116444736000000000 - 1);
  ApfsInode inode;
  inode.times[0] = kOrigin + (int64_t(5) << 46);  // create
  inode.times[1] = kOrigin + (int64_t(9) << 46);  // modify: last only
  inode.times[3] = kOrigin + (int64_t(2) << 46);  // access: first only
  const VfsDatePair d = ApfsInodeDateRange(inode);
  // The change time is left at zero; were it not skipped, it would be taken as the smallest date.
  EXPECT_EQ(d.first, 2);
  EXPECT_EQ(d.last, 9);
}

// A leaf node of 4096 bytes with variable-size entries.
std::vector<uint8_t> Leaf(uint16_t count, uint16_t tocLength) {
  std::vector<uint8_t> b(4096, 0);
  StoreLe32(b.data() + 0x18, kApfsTypeBtreeNode);
  StoreLe32(b.data() + 0x1C, kApfsSubtypeFsTree);
  StoreLe16(b.data() + kApfsNodeFlags, kApfsNodeLeaf);
  StoreLe32(b.data() + kApfsNodeCount, count);
  StoreLe16(b.data() + kApfsNodeTocLength, tocLength);
  return b;
}

TEST(ApfsNode, TableOfContentsAndEntryBounds) {
  ApfsNode n;
  n.bytes = Leaf(3, 16);
  // Each table entry takes four 16-bit words, so 3 entries need 24 bytes and the 16 given can't
  // hold them.
  EXPECT_FALSE(ApfsNodeParse(n));
  EXPECT_EQ(n.status, kApfsBadStructure);
  ApfsNode m;
  m.bytes = Leaf(2, 16);
  // Entry 0: key of 8 bytes, value of 4; entry 1: key running into the values.
  uint8_t* toc = m.bytes.data() + kApfsNodeHeaderBytes;
  StoreLe16(toc + 0, 0);
  StoreLe16(toc + 2, 8);
  StoreLe16(toc + 4, 4);
  StoreLe16(toc + 6, 4);
  // Key offsets count from 0x48, where the table ends. This key starts at 4092, so its 16 bytes
  // would run to 4108, past the 4096-byte block.
  StoreLe16(toc + 8, 4096 - 0x48 - 4);
  StoreLe16(toc + 10, 16);
  StoreLe16(toc + 12, 4);
  StoreLe16(toc + 14, 4);
  StoreLe64(m.bytes.data() + 0x48, 5 | (uint64_t(kApfsRecInode) << kApfsTypeShift));
  ASSERT_TRUE(ApfsNodeParse(m));
  EXPECT_EQ(m.firstOid & kApfsOidMask, 5u);
  EXPECT_TRUE(m.Entry(0).has_value());
  EXPECT_FALSE(m.Entry(1).has_value());
  // An index equal to the entry count must give no entry.
  EXPECT_FALSE(m.Entry(2).has_value());
}

TEST(ApfsOmapValue, RefusedBlocksAndSizes) {
  std::vector<uint8_t> v(16, 0);
  StoreLe32(v.data() + 4, 2048);
  StoreLe64(v.data() + 8, uint64_t(0x100000) << 32);
  ApfsOmapMapping m = ApfsOmapValueAddress(v);
  // A refused mapping is reported as block 0, which the walk of the object map skips.
  EXPECT_EQ(m.block, 0u);
  EXPECT_EQ(m.size, 0u);
  StoreLe32(v.data() + 4, 8192);
  StoreLe64(v.data() + 8, 77);
  m = ApfsOmapValueAddress(v);
  EXPECT_EQ(m.block, 77u);
  EXPECT_EQ(m.size, 8192u);
}

}  // namespace
}  // namespace zova
