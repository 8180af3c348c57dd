/*
 * Checks node classification, key and date parsing, and the tree search and walk against trees
 * built in memory. ManyFilesTree makes a catalog tree whose records can span several leaves; a
 * test either cuts single nodes out with NodeOf or hands the whole file to MemoryReader, through
 * which search and walk fetch nodes. A search has to come before a walk, because it leaves the
 * node in the buffer and the place in pos from which the walk goes on. Damage is made by
 * overwriting big-endian fields in the built bytes.
 */
#include "fs/hfs/hfs_btree.h"

#include <gtest/gtest.h>

#include "fs/hfs/hfs_test_image.h"

namespace zova {
namespace {

using test::BuildTree;
using test::CatalogKey;
using test::PutBe16;
using test::PutBe32;
using test::TestRecord;

// The name's units stay zero, as only their count matters here: 3 units give 10 + 6 = 16 bytes.
// The count must not be 0 where the leaf is to be recognised.
std::vector<uint8_t> ThreadData(int16_t type, uint32_t parent, size_t nameUnits) {
  std::vector<uint8_t> d(kHfsThreadName + 2 * nameUnits, 0);
  PutBe16(d, 0, uint16_t(type));
  PutBe32(d, kHfsThreadParent, parent);
  PutBe16(d, kHfsThreadNameLength, uint32_t(nameUnits));
  return d;
}

// Everything but the type and the CNID stays 0, so a test that needs dates sets them itself.
std::vector<uint8_t> FileData(uint32_t cnid) {
  std::vector<uint8_t> d(kHfsFileRecordBytes, 0);
  PutBe16(d, 0, uint16_t(kHfsRecordFile));
  PutBe32(d, kHfsRecCnid, cnid);
  return d;
}

// Node n of a tree file made by BuildTree.
std::vector<uint8_t> NodeOf(const std::vector<uint8_t>& file, uint32_t n) {
  return std::vector<uint8_t>(file.begin() + ptrdiff_t(n) * test::kTestNode,
                              file.begin() + ptrdiff_t(n + 1) * test::kTestNode);
}

// The reader keeps a reference to the file, not a copy: the vector must outlive it, and later
// changes to the bytes show up in the next read.
HfsNodeReader MemoryReader(const std::vector<uint8_t>& file) {
  return [&file](uint32_t n, std::span<uint8_t> buffer) {
    // The node number is widened before the sum so that a huge link taken from a damaged node
    // cannot wrap round. In a file of 4 nodes, node 3 passes and node 4 is refused.
    if ((size_t(n) + 1) * buffer.size() > file.size()) return kFsNotMapped;
    std::copy_n(file.begin() + ptrdiff_t(n) * ptrdiff_t(buffer.size()), buffer.size(), buffer.begin());
    return kFsOk;
  };
}

// Files 100.. under folder 20, enough for several leaves.
std::vector<uint8_t> ManyFilesTree(int files) {
  // The thread record has an empty name and so sorts before the files of folder 20.
  std::vector<TestRecord> records;
  records.push_back({CatalogKey(20, u""), ThreadData(kHfsRecordFolderThread, 2, 3)});
  for (int i = 0; i < files; ++i) {
    // Two letters count in base 26, so names rise with i and the records are added in key order: 0
    // gives fAA, 27 gives fBB, 299 gives fLN.
    char16_t name[] = {u'f', char16_t(u'A' + i / 26), char16_t(u'A' + i % 26), 0};
    records.push_back({CatalogKey(20, name), FileData(100 + uint32_t(i))});
  }
  // A record of another parent after the last file gives the walk through folder 20 a regular end
  // inside the tree.
  records.push_back({CatalogKey(21, u""), ThreadData(kHfsRecordFolderThread, 2, 3)});
  return BuildTree(records);
}

TEST(HfsBtreeTest, ClassifiesNodes) {
  const std::vector<uint8_t> tree = ManyFilesTree(30);
  const std::vector<uint8_t> header = NodeOf(tree, 0);
  uint32_t size = 0;
  EXPECT_EQ(HfsCheckBtreeNode(header.data(), header.size(), size), kHfsNodeHeader);
  EXPECT_EQ(size, test::kTestNode);
  // The node size field above the bytes held: still a header.
  size = 0;
  EXPECT_EQ(HfsCheckBtreeNode(header.data(), 512, size), kHfsNodeHeader);
  // Root and first leaf 0: an empty tree's header.
  const std::vector<uint8_t> empty = BuildTree({});
  EXPECT_EQ(HfsCheckBtreeNode(empty.data(), empty.size(), size), kHfsNodeHeader);
  const std::vector<uint8_t> leaf = NodeOf(tree, 1);
  size = 0;
  EXPECT_EQ(HfsCheckBtreeNode(leaf.data(), leaf.size(), size), kHfsNodeCatalogLeaf);
  EXPECT_EQ(size, test::kTestNode);
  // A 512-byte leaf of unknown size is not recognised; invalid known sizes
  // are searched like unknown ones.
  std::vector<uint8_t> small(leaf.begin(), leaf.begin() + 512);
  // The cut took away the offset table at the node's end, so record 0's entry is written anew in
  // the last two of the 512 bytes.
  PutBe16(small, 510, kHfsFirstRecordOffset);
  for (uint32_t known : {0u, 1u, 2u, 256u}) {
    size = known;
    EXPECT_EQ(HfsCheckBtreeNode(small.data(), small.size(), size), kHfsNodeNone) << known;
  }
  // Relies on BuildTree placing the index node at 3 for 30 files; another record or node size may
  // move it.
  const std::vector<uint8_t> index = NodeOf(tree, 3);
  EXPECT_EQ(HfsCheckBtreeNode(index.data(), index.size(), size), kHfsNodeCatalogIndex);
  const std::vector<uint8_t> zero(4096, 0);
  // Zeros say nothing about the node size, so such a node counts as unused only when the caller
  // already knows the size.
  size = 4096;
  EXPECT_EQ(HfsCheckBtreeNode(zero.data(), zero.size(), size), kHfsNodeOther);
  size = 0;
  EXPECT_EQ(HfsCheckBtreeNode(zero.data(), zero.size(), size), kHfsNodeNone);
  // Key lengths outside 6..516, and a thread record without a name.
  for (uint32_t keyLength : {5u, 517u, 4000u}) {
    std::vector<uint8_t> bad = leaf;
    PutBe16(bad, kHfsFirstRecordOffset, keyLength);
    size = 0;
    EXPECT_EQ(HfsCheckBtreeNode(bad.data(), bad.size(), size), kHfsNodeNone) << keyLength;
  }
  std::vector<uint8_t> nameless = leaf;
  // A key with an empty name takes 8 bytes (length 2, parent 4, name length 2), so the thread data
  // starts at 14 + 8 = 22.
  PutBe16(nameless, kHfsFirstRecordOffset + 8 + kHfsThreadNameLength, 0);
  EXPECT_EQ(HfsCheckBtreeNode(nameless.data(), nameless.size(), size), kHfsNodeNone);
}

TEST(HfsBtreeTest, KeyNamesDatesAndTimes) {
  std::vector<uint8_t> key = CatalogKey(2, u"abcd");
  // The parent and the name length use 6 of the 10 key bytes, which leaves 4 bytes. The claimed
  // 100 units must be cut down to these two.
  PutBe16(key, 0, 10);  // two units of name room
  PutBe16(key, kHfsKeyNameLength, 100);
  char16_t name[256];
  EXPECT_EQ(HfsUnpackKeyName(key, name), 2);
  EXPECT_EQ(name[1], u'b');
  // The first date is the least one set, though the create date is 0.
  std::vector<uint8_t> data = FileData(30);
  // Coarse dates step by 65536 seconds from the origin, so a shift by 16 makes the expected values
  // readable: 5 here, 3 and 4 below.
  PutBe32(data, kHfsRecContentModDate, kCoarseHfsOrigin + (5u << 16));
  PutBe32(data, kHfsRecAccessDate, kCoarseHfsOrigin + (3u << 16));
  PutBe32(data, kHfsRecAttributeModDate, kCoarseHfsOrigin + (4u << 16));
  const VfsDatePair dates = HfsRecordDateRange(data);
  EXPECT_EQ(dates.first, 3);
  EXPECT_EQ(dates.last, 5);
  // 9561628800 seconds lie between the FILETIME epoch of 1601 and the HFS+ epoch of 1904; the
  // factor turns them into units of 100 ns.
  EXPECT_EQ(HfsDateToFileTime(0), int64_t(9561628800) * 10000000);
}

TEST(HfsBtreeTest, SearchesAndWalksAFolderAcrossLeaves) {
  const std::vector<uint8_t> tree = ManyFilesTree(300);
  const HfsBtreeHeader header = HfsParseBtreeHeader(tree);
  ASSERT_GT(header.lastLeaf, 1u);
  std::vector<uint8_t> buffer(test::kTestNode);
  HfsTreePos pos;
  FsStatus status = kFsOk;
  const HfsNodeReader read = MemoryReader(tree);
  uint32_t off = HfsBtreeSearch(read, header, buffer, 20, nullptr, pos, status);
  ASSERT_NE(off, 0u);
  EXPECT_EQ(int16_t(LoadBe16(buffer.data() + off + 8)), kHfsRecordFolderThread);
  int files = 0;
  while ((off = HfsBtreeNextRecord(read, header, buffer, 20, nullptr, pos, status)) != 0) ++files;
  // The search itself returned the folder's thread record, so the loop counts the files alone.
  EXPECT_EQ(files, 300);
  EXPECT_EQ(status, kFsOk);
  // No folder 19: nothing, no damage.
  EXPECT_EQ(HfsBtreeSearch(read, header, buffer, 19, nullptr, pos, status), 0u);
  // The reader still serves the full tree; the empty tree's header, with root 0, is what makes
  // this search find nothing.
  EXPECT_EQ(HfsBtreeSearch(read, HfsParseBtreeHeader(BuildTree({})), buffer, 20, nullptr, pos, status), 0u);
  EXPECT_EQ(status, kFsOk);
}

TEST(HfsBtreeTest, ForwardLinkCyclesAndWrongBackLinksEnd) {
  std::vector<uint8_t> tree = ManyFilesTree(300);
  const HfsBtreeHeader header = HfsParseBtreeHeader(tree);
  // The second leaf links forward to the first, whose back link points to
  // it: a loop through the folder's records that only the node count ends.
  PutBe32(tree, 2 * test::kTestNode, 1);
  // Offset 4 of a node is its backward link. Without this change the back link check would end the
  // walk before the loop is ever entered.
  PutBe32(tree, test::kTestNode + 4, 2);
  std::vector<uint8_t> buffer(test::kTestNode);
  HfsTreePos pos;
  FsStatus status = kFsOk;
  const HfsNodeReader read = MemoryReader(tree);
  ASSERT_NE(HfsBtreeSearch(read, header, buffer, 20, nullptr, pos, status), 0u);
  int steps = 0;
  while (HfsBtreeNextRecord(read, header, buffer, 20, nullptr, pos, status) != 0) ++steps;
  EXPECT_LT(steps, 300 * int(header.totalNodes));
  EXPECT_EQ(status, kHfsBadStructure);
  // A back link that does not point back ends the walk.
  tree = ManyFilesTree(300);
  // The second leaf's back link should name node 1, the leaf the walk comes from.
  PutBe32(tree, 2 * test::kTestNode + 4, 7);
  // Cleared because the loop above left the very status that the last check expects.
  status = kFsOk;
  ASSERT_NE(HfsBtreeSearch(read, header, buffer, 20, nullptr, pos, status), 0u);
  while (HfsBtreeNextRecord(read, header, buffer, 20, nullptr, pos, status) != 0) {
  }
  EXPECT_EQ(status, kHfsBadStructure);
}

// The length field holds 10, as it does not count its own two bytes of the 12. The fork type byte
// stays 0, which is the data fork.
std::vector<uint8_t> ExtentKey(uint32_t cnid, uint32_t start) {
  std::vector<uint8_t> k(kHfsExtentKeyBytes, 0);
  PutBe16(k, 0, kHfsExtentKeyLength);
  PutBe32(k, kHfsExtKeyCnid, cnid);
  PutBe32(k, kHfsExtKeyStartBlock, start);
  return k;
}

TEST(HfsBtreeTest, ExtentLookupTakesTheFirstRecordAtOrPastTheBlock) {
  std::vector<TestRecord> records;
  // The many smaller CNIDs put file 200 at the far end of the tree, so the search has to get past
  // them.
  for (uint32_t cnid = 16; cnid < 200; ++cnid) records.push_back({ExtentKey(cnid, 8), std::vector<uint8_t>(64, 1)});
  records.push_back({ExtentKey(200, 12), std::vector<uint8_t>(64, 2)});
  records.push_back({ExtentKey(200, 30), std::vector<uint8_t>(64, 3)});
  const std::vector<uint8_t> tree = BuildTree(records, false);
  const HfsBtreeHeader header = HfsParseBtreeHeader(tree);
  std::vector<uint8_t> buffer(test::kTestNode);
  const HfsNodeReader read = MemoryReader(tree);
  struct Case {
    uint32_t cnid, start, found;
  } cases[] = {{200, 0, 12}, {200, 10, 12}, {200, 12, 12}, {200, 13, 30}, {200, 31, 0}, {201, 0, 0}, {50, 0, 8}};
  for (const Case& c : cases) {
    HfsTreePos pos;
    FsStatus status = kFsOk;
    const HfsExtentSearchKey key{kHfsForkData, c.cnid, c.start};
    const uint32_t off = HfsBtreeSearch(read, header, buffer, 0, &key, pos, status);
    SCOPED_TRACE(testing::Message() << c.cnid << "/" << c.start);
    EXPECT_EQ(off ? LoadBe32(buffer.data() + off + kHfsExtKeyStartBlock) : 0u, c.found);
    if (off) {
      EXPECT_EQ(LoadBe32(buffer.data() + off + kHfsExtKeyCnid), c.cnid);
    }
  }
}

TEST(HfsBtreeTest, LeafIteratorStopsAtTheOffsetTable) {
  std::vector<uint8_t> leaf = NodeOf(ManyFilesTree(3), 1);
  HfsLeafIter it;
  ASSERT_TRUE(HfsLeafIterInit(leaf.data(), uint32_t(leaf.size()), false, it));
  int valid = 0;
  // Init already stands on record 0, so the check comes before the first step.
  do valid += HfsLeafIterValid(it);
  while (HfsLeafIterNext(it));
  // Three files and the two folder threads.
  EXPECT_EQ(valid, 5);
  uint32_t length = 0;
  EXPECT_NE(HfsLeafRecordAt(leaf.data(), uint32_t(leaf.size()), false, length, 1), 0u);
  EXPECT_EQ(HfsLeafRecordAt(leaf.data(), uint32_t(leaf.size()), false, length, 9), 0u);
  // A key that claims to reach into the offset table is not used.
  PutBe16(leaf, LoadBe16(leaf.data() + leaf.size() - 4), 516);
  ASSERT_TRUE(HfsLeafIterInit(leaf.data(), uint32_t(leaf.size()), false, it));
  EXPECT_TRUE(HfsLeafIterValid(it));
  ASSERT_TRUE(HfsLeafIterNext(it));
  EXPECT_TRUE(HfsLeafIterValid(it));
}

}  // namespace
}  // namespace zova
