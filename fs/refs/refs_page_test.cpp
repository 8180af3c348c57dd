/*
 * Tests node parsing, page set-up and page reading, from sample headers up to whole reads through
 * a sparse source. Most inputs are built with TestNode or TestPage, turned into bytes, and then
 * altered in one respect at a time. Several output variables start at a value the call should not
 * leave, so that an expected 0 or -1 shows it was written. In the reading tests the source records
 * the number of reads and the last length, which tells a piecewise fetch from a contiguous one.
 */
#include "fs/refs/refs_page.h"

#include <gtest/gtest.h>

#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_test_pages.h"
#include "fs/refs/refs_tree.h"

namespace zova {
namespace {

using namespace refs_test;

// Sets the bytes and nothing else, as after a read; RefsPageInit has to fill in the rest before
// rows or embedded nodes are asked for.
RefsPage PageOf(const Bytes& bytes) {
  RefsPage p;
  p.bytes = bytes;
  return p;
}

TestRow KeyRow(uint64_t key, Bytes value = Bytes(8, 0xAB)) { return {Key64(key), std::move(value)}; }

TEST(RefsNode, SampleHeadersParse) {
  // tree_header.1: a 40-byte root area whose schema words disagree.
  const Bytes root = Sample("tree_header.1");
  ASSERT_EQ(root.size(), 40u);
  uint32_t schema = 1;
  uint16_t fixed = 1;
  EXPECT_EQ(RefsParseNodeRoot(root.data(), uint32_t(root.size()), schema, fixed), 40);
  EXPECT_EQ(schema, 0u);
  EXPECT_EQ(fixed, 0);

  // node_header.1: a version 1 index header of a root leaf with 8 rows.
  const Bytes ix = Sample("node_header.1");
  ASSERT_EQ(ix.size(), 32u);
  // The sample holds the index header alone, so a node is built round it: a zeroed page header, a
  // root area whose length word says 8, then the sample. The zeros up to 0x4000 give the key index
  // offset 0x3550 room inside the node.
  Bytes node(kRefsV1HeaderBytes + 8, 0);
  StoreLe32(node.data() + kRefsV1HeaderBytes, 8);
  Append(node, ix);
  node.resize(0x4000, 0);
  RefsNodeDesc d;
  ASSERT_TRUE(RefsParseNode(node.data(), kRefsV1HeaderBytes, uint32_t(node.size()), fixed, d, false));
  EXPECT_EQ(d.rowCount, 8);
  EXPECT_EQ(d.keyIndex, 0x3550);
  EXPECT_EQ(d.level, 0);
  EXPECT_EQ(d.flags, kRefsNodeRoot);
  EXPECT_EQ(d.dataStart, kRefsDataStartV1);
  EXPECT_EQ(d.indexHeader, kRefsV1HeaderBytes + 8);
  EXPECT_FALSE(d.damaged);

  // node_record.1: one row of 176 bytes whose key and value fit.
  const Bytes row = Sample("node_record.1");
  EXPECT_TRUE(RefsRowValid(row.data(), uint32_t(row.size())));
  EXPECT_FALSE(RefsRowValid(row.data(), uint32_t(row.size()) - 1));
  EXPECT_EQ(RefsKeyCompare(row.data(), {2, RefsKeyKind::Value64}), 0);
  // The result is 1 because the sought key 3 lies past the row's key 2: the sign tells where the
  // sought key stands relative to the row.
  EXPECT_EQ(RefsKeyCompare(row.data(), {3, RefsKeyKind::Value64}), 1);
}

TEST(RefsNode, BoundsMarkDamageOrRefuse) {
  TestNode n;
  n.rows = {KeyRow(1), KeyRow(2)};
  Bytes b = NodeBytes(n);
  RefsNodeDesc d;
  uint16_t fixed = 0;
  ASSERT_TRUE(RefsParseNode(b.data(), 0, uint32_t(b.size()), fixed, d, true));
  EXPECT_EQ(d.rowCount, 2);
  EXPECT_FALSE(d.damaged);

  // More rows claimed than the key index holds: the smaller count, damaged.
  n.statedRows = 5;
  b = NodeBytes(n);
  ASSERT_TRUE(RefsParseNode(b.data(), 0, uint32_t(b.size()), fixed, d, true));
  EXPECT_EQ(d.rowCount, 2);
  EXPECT_TRUE(d.damaged);

  // Root areas of 7 and 0xFFE1 bytes are unusable.
  for (uint32_t size : {7u, 0xFFE1u}) {
    // The buffer is larger than 0xFFE1 + 32 = 0x10001 bytes, so the larger area is refused for its
    // stated size and not for a lack of bytes behind it.
    Bytes big(0x10000 + 64, 0);
    StoreLe32(big.data(), size);
    EXPECT_FALSE(RefsParseNode(big.data(), 0, uint32_t(big.size()), fixed, d, true)) << size;
    EXPECT_TRUE(d.damaged);
  }
  // Header length at or past the bytes; too few bytes after it.
  EXPECT_FALSE(RefsParseNode(b.data(), uint32_t(b.size()), uint32_t(b.size()), fixed, d, true));
  // 31 is one byte short of the 32-byte index header.
  EXPECT_FALSE(RefsParseNode(b.data(), 0, 31, fixed, d, true));
}

TEST(RefsNode, RowsOutsideTheDataAreaAreRefused) {
  TestNode n;
  n.rows = {KeyRow(1)};
  Bytes b = NodeBytes(n);
  RefsNodeDesc d;
  uint16_t fixed = 0;
  ASSERT_TRUE(RefsParseNode(b.data(), 0, uint32_t(b.size()), fixed, d, true));
  ASSERT_TRUE(RefsNodeRowAt(d, b.data(), 0));
  EXPECT_FALSE(RefsNodeRowAt(d, b.data(), 1));
  EXPECT_FALSE(RefsNodeRowAt(d, b.data(), -1));
  // Point the key entry into the index header.
  StoreLe16(b.data() + d.indexHeader + d.keyIndex, 8);
  EXPECT_FALSE(RefsNodeRowAt(d, b.data(), 0));
  // A row whose size passes the key index is invalid.
  StoreLe16(b.data() + d.indexHeader + d.keyIndex, d.dataStart);
  const RefsRowRef r = RefsNodeRowAt(d, b.data(), 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(RefsRowValid(r.row, r.space));
  Bytes copy(r.row, r.row + r.space);
  // The row's first word is its size and space is how far it may reach, so a claim of space + 1
  // has to fail.
  StoreLe32(copy.data(), r.space + 1);
  EXPECT_FALSE(RefsRowValid(copy.data(), r.space));
  StoreLe32(copy.data(), 16);
  StoreLe16(copy.data() + kRefsRowKeyLength, 1);  // key at 16 of a 16-byte row
  EXPECT_FALSE(RefsRowValid(copy.data(), r.space));
}

TEST(RefsPage, InitChecksClusterListAndLevel) {
  TestPage tp;
  tp.node.rows = {KeyRow(1), KeyRow(2)};
  tp.tableId = 0x600;
  struct Case {
    uint64_t clusters[4];
    int32_t level;
    bool ok;
    int32_t gap;
    FsStatus status;
  };
  // Each list is checked for a 16384-byte page of 4096-byte clusters, that is four slots. The gap
  // in 5, 7, 8 gives false with gap 1 and a clean kFsOk, which RefsReadPageInto takes as the
  // signal to fetch pieces; a wrong level gives false with gap 0, a real failure. Level -1 accepts
  // the node's level as it is, while 1 does not match this leaf.
  const Case cases[] = {
      {{5, 6, 0, 0}, -1, true, 0, kFsOk},
      {{5, 7, 8, 0}, -1, false, 1, kFsOk},
      {{5, 6, 7, 8}, -1, true, 0, kFsOk},
      {{5, 6, 7, 8}, 0, true, 0, kFsOk},
      {{5, 6, 7, 8}, 1, false, 0, kRefsBadStructure},
  };
  for (const Case& c : cases) {
    std::copy(std::begin(c.clusters), std::end(c.clusters), tp.clusters);
    RefsPage page = PageOf(PageBytes(tp));
    int32_t gap = -1;
    EXPECT_EQ(RefsPageInit(c.level, 16384, 4096, gap, page, 0x600, 5), c.ok) << c.clusters[1];
    EXPECT_EQ(gap, c.gap);
    EXPECT_EQ(page.status, c.status);
    EXPECT_TRUE(page.version3);
  }
  // An entry i with i x cluster size >= page size is cleared and marks the page.
  const uint64_t many[4] = {5, 6, 7, 8};
  std::copy(std::begin(many), std::end(many), tp.clusters);
  RefsPage page = PageOf(PageBytes(tp));
  int32_t gap = 0;
  // With 8192-byte clusters two slots fill the page, so slot 2 (2 x 8192 = 16384) is out of range.
  // The page is still accepted, and table id 0 passes although the header says 0x600.
  EXPECT_TRUE(RefsPageInit(-1, 16384, 8192, gap, page, 0, 5));
  EXPECT_EQ(page.clusters[2], 0u);
  EXPECT_EQ(page.status, kRefsBadStructure);

  // Level -2 demands a root node.
  tp.node.flags = 0;
  page = PageOf(PageBytes(tp));
  EXPECT_FALSE(RefsPageInit(-2, 16384, 4096, gap, page, 0, 5));
  // A refused page is left with no rows, so later row lookups find nothing in it.
  EXPECT_EQ(page.desc.rowCount, 0);
  EXPECT_EQ(page.status, kRefsBadStructure);
}

TEST(RefsPage, EmbeddedNodesGoTwoLevelsDeep) {
  TestNode inner;
  inner.rows = {KeyRow(7)};
  TestNode middle;
  middle.rows = {{Key64(5), NodeBytes(inner)}};
  TestPage tp;
  // The nodes are nested as row values: inner sits in the row of middle, and middle in the row of
  // the page.
  tp.node.rows = {{Key64(1), NodeBytes(middle)}};
  tp.clusters[0] = 9;
  RefsPage page = PageOf(PageBytes(tp));
  int32_t gap = 0;
  ASSERT_TRUE(RefsPageInit(-1, 16384, 4096, gap, page, 0, 9));
  FsStatus s = kFsOk;
  RefsPagePtr one = RefsPageEmbeddedNode(page, 0, s);
  ASSERT_TRUE(one);
  EXPECT_EQ(s, kFsOk);
  // An embedded node has no page header of its own, hence length 0 here and sequence 0 below, but
  // it takes over the cluster of the page that holds it.
  EXPECT_EQ(one->headerLength, 0);
  EXPECT_EQ(one->cluster, 9u);
  ASSERT_EQ(one->desc.rowCount, 1);
  EXPECT_EQ(RefsPageEmbedOffset(*one), one->chain.ownOffset);
  RefsPagePtr two = RefsPageEmbeddedNode(*one, 0, s);
  ASSERT_TRUE(two);
  const RefsRowRef r = RefsPageRow(*two, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(RefsKeyCompare(r.row, {7, RefsKeyKind::Value64}), 0);
  // A third level is refused.
  EXPECT_FALSE(RefsPageEmbeddedNode(*two, 0, s));
  EXPECT_EQ(RefsPageSequence(*two), 0u);
  EXPECT_EQ(RefsPageSequence(page), 1u);
}

TEST(RefsPage, RowAtOffsetFindsTheRowHoldingIt) {
  TestPage tp;
  tp.node.rows = {KeyRow(1), KeyRow(2)};
  RefsPage page = PageOf(PageBytes(tp));
  int32_t gap = 0;
  ASSERT_TRUE(RefsPageInit(-1, 16384, 4096, gap, page, 0, 0));
  const RefsRowRef second = RefsPageRow(page, 1);
  const uint32_t at = uint32_t(second.row - page.bytes.data());
  int32_t index = -2;
  // An offset 3 bytes into the row still finds that row, while offset 2 lies in the page header
  // and belongs to none.
  EXPECT_EQ(RefsPageRowAtOffset(page, at + 3, index).row, second.row);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(RefsPageRowAtOffset(page, 2, index));
  EXPECT_EQ(index, -1);
}

using PiecesSource = SparseSource;

// containerShift and volumeStart stay 0, so cluster n lies at n x clusterSize and no container
// context is needed. totalSectors stays 0 too, which turns off the check against the volume's end.
RefsParams V3Params(uint32_t cluster = 4096) {
  RefsParams p;
  p.version3 = 1;
  p.bytesPerSector = 512;
  p.clusterSize = cluster;
  p.pageSize = std::max(cluster, 16384u);
  p.volumeSignature = 0x1234;
  return p;
}

TEST(RefsPageRead, GappedPageIsFetchedPiecewise) {
  TestPage tp;
  tp.node.rows = {KeyRow(1)};
  tp.tableId = 0x600;
  tp.volumeSignature = 0x1234;
  const uint64_t list[4] = {5, 7, 8, 0};
  std::copy(std::begin(list), std::end(list), tp.clusters);
  const Bytes page = PageBytes(tp);
  PiecesSource src;
  src.Put(5 * 4096, Bytes(page.begin(), page.begin() + 4096));
  src.Put(7 * 4096, Bytes(page.begin() + 4096, page.begin() + 3 * 4096));
  src.Put(6 * 4096, Bytes(4096, 0xEE));  // what a contiguous read would take
  const RefsParams p = V3Params();
  FsStatus s = kFsOk;
  RefsPagePtr got = RefsReadPage(src, p, nullptr, s, -1, 5, 0x600);
  ASSERT_TRUE(got);
  EXPECT_EQ(s, kFsOk);
  // The first read takes 16384 bytes from cluster 5 on, 0xEE bytes included; the second puts
  // clusters 7 and 8 over them in a single run. Slot 3 names no cluster, so the comparison below
  // stops after three clusters.
  EXPECT_EQ(src.reads, 2);
  EXPECT_EQ(src.lastCount, 2 * 4096u);
  EXPECT_TRUE(std::equal(page.begin(), page.begin() + 3 * 4096, got->bytes.begin()));
}

TEST(RefsPageRead, BlockChecks) {
  TestPage tp;
  tp.node.rows = {KeyRow(1)};
  tp.tableId = 0x600;
  tp.clusters[0] = 5;
  tp.volumeSignature = 0x1234;
  PiecesSource src;
  src.Put(5 * 4096, PageBytes(tp));
  RefsParams p = V3Params();
  FsStatus s = kFsOk;
  EXPECT_TRUE(RefsReadPage(src, p, nullptr, s, 0, 5, 0x600));
  EXPECT_EQ(s, kFsOk);
  // A wrong table id or cluster fails with 0x8005.
  EXPECT_FALSE(RefsReadPage(src, p, nullptr, s = kFsOk, 0, 5, 0x601));
  EXPECT_EQ(s, kRefsBadStructure);
  EXPECT_FALSE(RefsReadPage(src, p, nullptr, s = kFsOk, 0, 6, 0x600));
  // A foreign volume signature is kept with its status.
  p.volumeSignature = 99;
  RefsPagePtr page = RefsReadPage(src, p, nullptr, s = kFsOk, 0, 5, 0x600);
  ASSERT_TRUE(page);
  EXPECT_EQ(s, kRefsBadStructure);
  // A superblock read takes one sector.
  src.reads = 0;
  Bytes sector(512);
  EXPECT_FALSE(RefsReadPageRaw(src, p, s, sector, kRefsNoPosition, 5, kRefsExpectSuperblock));
  EXPECT_EQ(src.lastCount, 512u);
  // A negative cluster is refused before anything is read, and the status is assigned at that
  // point.
  EXPECT_FALSE(RefsReadPageRaw(src, p, s, sector, kRefsNoPosition, -1, kRefsExpectSuperblock));
  EXPECT_EQ(s, kRefsBadStructure);
  // Page sizes a damaged record may give: nothing read past the buffer.
  p.volumeSignature = 0x1234;
  p.pageSize = 0;
  // A page size of 0 is below the header size, so the read is refused before any header field is
  // loaded.
  EXPECT_FALSE(RefsReadPage(src, p, nullptr, s = kFsOk, 0, 5, 0x600));
  p.pageSize = 3000;
  page = RefsReadPage(src, p, nullptr, s = kFsOk, 0, 5, 0x600);
  ASSERT_TRUE(page);  // the node fits in the first 3000 bytes
  EXPECT_EQ(page->bytes.size(), 3000u);
}

}  // namespace
}  // namespace zova
