/*
 * Runs the classifier on sample blocks and on pages built row by row, and checks the kind, flags,
 * clusters and children it reports. V3Page, Named and SubdirValue build the input, PageBytes turns
 * it into a block and Classify returns all outputs in one Result. Where the builder cannot give a
 * layout, such as a distant key index or thousands of entries, the tests patch the finished bytes.
 */
#include "fs/refs/refs_classify.h"

#include <gtest/gtest.h>

#include "fs/refs/refs_rows.h"
#include "fs/refs/refs_test_pages.h"

namespace zova {
namespace {

using namespace refs_test;

struct Result {
  bool recognised = false;
  RefsPageInfo info;
  uint32_t children = 0;
  // Holds kRefsMaxChildren entries, so that the classifier's own limit and not the span ends the
  // child list.
  std::vector<uint64_t> list = std::vector<uint64_t>(kRefsMaxChildren, 0);
};

Result Classify(Bytes block) {
  // A block under the minimum size is refused before its contents are looked at, so short input is
  // filled up with zeros.
  if (block.size() < kRefsClassifyMinBytes) block.resize(kRefsClassifyMinBytes, 0);
  Result r;
  r.recognised = RefsClassifyMetadataPage(block, r.info, r.children, r.list);
  return r;
}

TestPage V3Page(uint64_t table, std::vector<TestRow> rows, uint8_t level = 0) {
  TestPage tp;
  // Consecutive clusters make a page without a gap; tests of other layouts overwrite the list.
  const uint64_t list[4] = {100, 101, 102, 103};
  std::copy(std::begin(list), std::end(list), tp.clusters);
  tp.tableId = table;
  tp.volumeSignature = 0x77;
  tp.node.level = level;
  tp.node.rows = std::move(rows);
  return tp;
}

Bytes SubdirValue(uint64_t id, bool v3 = true) {
  Bytes v(72, 0);
  // The id lies 8 bytes into a version 3 value and at the start of a version 1 value.
  StoreLe64(v.data() + (v3 ? 8 : 0), id);
  return v;
}

Bytes Named(uint32_t word) {
  Bytes k = Le32Bytes(word);
  // The name is the single UTF-16 character x, low byte first.
  k.push_back('x');
  k.push_back(0);
  return k;
}

TEST(RefsClassify, SampleSuperblockAndCheckpoint) {
  const Bytes sb = Sample("superblock.2");
  Result r = Classify(sb);
  ASSERT_TRUE(r.recognised);
  EXPECT_EQ(r.info.kind, RefsPageKind::Superblock);
  EXPECT_EQ(r.info.flags, kRefsInfoV3);
  EXPECT_EQ(r.info.pageCluster, 30u);
  EXPECT_EQ(r.info.volumeSignature, 0x68E0A7BBu);

  const Bytes cp = Sample("checkpoint.2");
  r = Classify(cp);
  ASSERT_TRUE(r.recognised);
  EXPECT_EQ(r.info.kind, RefsPageKind::Checkpoint);
  EXPECT_EQ(r.info.sequence, 33u);
  EXPECT_EQ(r.info.pageCluster, 0x13F8u);
  uint8_t flags = 0;
  EXPECT_TRUE(RefsCheckpointBodyValid(cp, flags));
  EXPECT_EQ(flags, 0);

  // A superblock whose self copy disagrees is looked at as a version 1 page
  // (table 0, not reported); version 1 superblocks and checkpoints carry
  // table 0 as well.
  Bytes bad = sb;
  // Changes one bit of the copy that SelfMatches compares with the header's cluster.
  bad[0xD0] ^= 1;
  EXPECT_FALSE(Classify(bad).recognised);
  EXPECT_FALSE(Classify(Sample("superblock.1")).recognised);
  EXPECT_FALSE(Classify(Sample("checkpoint.1")).recognised);
  // A checkpoint whose reference list is empty is no checkpoint.
  Bytes empty = cp;
  StoreLe32(empty.data() + 0x90, 0);
  EXPECT_FALSE(Classify(empty).recognised);
}

TEST(RefsClassify, PageKinds) {
  struct Case {
    const char* what;
    TestPage page;
    bool recognised;
    RefsPageKind kind;
    uint8_t flags;
  };
  // The object row counts as good only if a nonzero root cluster is read from this value;
  // otherwise the page's one row would be bad and the page refused.
  Bytes objectValue(80, 0);
  StoreLe64(objectValue.data() + 0x20, 0x1000);
  StoreLe32(objectValue.data() + 0x40, kRefsRefCrc64);
  StoreLe32(objectValue.data() + 0x44, kRefsRefCrc64Bytes);
  // Zeros are enough here, since the classifier tests only the length of a container value.
  Bytes containerValue(160, 0);
  Bytes nameValue(40, 0);
  // The record carries the id of the table it is stored in, 0x600, which is what sets
  // kRefsInfoOwnName.
  StoreLe64(nameValue.data() + 8, 0x600);
  Bytes nameKey(14, 0);
  StoreLe32(nameKey.data(), uint32_t(nameValue.size()));
  StoreLe16(nameKey.data() + 8, 2);
  StoreLe16(nameKey.data() + 10, 0x8000);
  StoreLe16(nameKey.data() + 12, 0x39);
  Bytes compact(32, 0);
  StoreLe64(compact.data(), 0x500);
  StoreLe16(compact.data() + 8, kRefsRowCompact);
  StoreLe16(compact.data() + 10, 24);
  TestPage compactPage = V3Page(0x700, {TestRow::Raw(compact), TestRow::Raw(compact)});
  // With this node flag the page is taken as compact extents before a row is read, and the first
  // good row then ends the walk.
  compactPage.node.flags = kRefsNodeRoot | kRefsNodeFlag4;
  // The refused pages fail at different steps: tables 0x540 and 0x30 in Filter, and the
  // subdirectory row in Walk, because its 8-byte value makes the only row bad.
  const Case cases[] = {
      {"directory", V3Page(0x600, {{Named(kRefsKeySubdir), SubdirValue(0x700)}}), true, RefsPageKind::Directory,
       kRefsInfoV3 | kRefsInfoRoot | kRefsInfoDirRows},
      {"object table", V3Page(kRefsTableObjects, {{ObjectKey(0x600), objectValue}}), true,
       RefsPageKind::SystemTable, kRefsInfoV3 | kRefsInfoRoot},
      {"container table", V3Page(kRefsTableContainers, {{Key64(2), containerValue}}), true,
       RefsPageKind::SystemTable, kRefsInfoV3 | kRefsInfoRoot},
      {"name record", V3Page(0x600, {{nameKey, nameValue}}), true, RefsPageKind::NameRecord,
       kRefsInfoV3 | kRefsInfoRoot | kRefsInfoOwnName},
      {"compact extents", compactPage, true, RefsPageKind::CompactExtents, kRefsInfoV3 | kRefsInfoRoot},
      {"other rows", V3Page(0x600, {{Key64(9), Bytes(8, 0)}}), true, RefsPageKind::Other,
       kRefsInfoV3 | kRefsInfoRoot},
      {"hidden table", V3Page(0x540, {{Key64(9), Bytes(8, 0)}}), false, RefsPageKind::Other, 0},
      {"unknown system table", V3Page(0x30, {{Key64(9), Bytes(8, 0)}}), false, RefsPageKind::Other, 0},
      {"bad subdirectory row", V3Page(0x600, {{Named(kRefsKeySubdir), Bytes(8, 0)}}), false, RefsPageKind::Other, 0},
  };
  for (const Case& c : cases) {
    const Result r = Classify(PageBytes(c.page));
    EXPECT_EQ(r.recognised, c.recognised) << c.what;
    // A refused page may leave info partly filled, so its fields are not compared.
    if (!r.recognised || !c.recognised) continue;
    EXPECT_EQ(r.info.kind, c.kind) << c.what;
    EXPECT_EQ(r.info.flags, c.flags) << c.what;
    EXPECT_EQ(r.info.tableId, c.page.tableId) << c.what;
    EXPECT_EQ(r.info.pageCluster, 100u) << c.what;
    EXPECT_EQ(r.info.volumeSignature, 0x77u) << c.what;
  }
}

TEST(RefsClassify, ClusterLists) {
  TestPage tp = V3Page(0x600, {{Named(kRefsKeySubdir), SubdirValue(0x700)}});
  // One cluster whose key index ends early: not recognised.
  const uint64_t single[4] = {100, 0, 0, 0};
  // The key index of this small page ends below 16384, so the page is not wide and its zero slots
  // are refused.
  std::copy(std::begin(single), std::end(single), tp.clusters);
  EXPECT_FALSE(Classify(PageBytes(tp)).recognised);
  // The same page with its key index near 65000 bytes is a 64 KiB page.
  tp.pageSize = 65536;
  Bytes wide = PageBytes(tp);
  {
    const uint32_t ih = kRefsV3HeaderBytes + LoadLe32(wide.data() + kRefsV3HeaderBytes);
    const uint32_t keyIndex = LoadLe32(wide.data() + ih + kRefsIxKeyIndex);
    // Offsets count from the index header, so the row can stay where it is while its one 4-byte
    // entry moves. The index then ends at 65004, past 16384, which makes the page wide and its
    // single cluster valid.
    const uint32_t moved = 65000 - ih;
    std::copy_n(wide.begin() + ih + keyIndex, 4, wide.begin() + ih + moved);
    StoreLe32(wide.data() + ih + kRefsIxKeyIndex, moved);
    StoreLe32(wide.data() + ih + kRefsIxKeyIndexEndV3, moved + 4);
  }
  Result r = Classify(wide);
  ASSERT_TRUE(r.recognised);
  EXPECT_TRUE(r.info.flags & kRefsInfoWide);
  // Clusters 100, 101, 200, 201: gapped at byte 8192.
  tp.pageSize = 16384;
  // The run breaks at slot 2, and 2 * 4096 = 8192. The row lies before that point, so the walk by
  // row sizes still finds it.
  const uint64_t gapped[4] = {100, 101, 200, 201};
  std::copy(std::begin(gapped), std::end(gapped), tp.clusters);
  r = Classify(PageBytes(tp));
  ASSERT_TRUE(r.recognised);
  EXPECT_TRUE(r.info.flags & kRefsInfoGapped);
  EXPECT_EQ(r.info.kind, RefsPageKind::Directory);
}

TEST(RefsClassify, InnerPageReportsAtMost2048Children) {
  TestPage tp = V3Page(0x600, {{Key64(5), ChildRef(true, 0x1234)}}, 1);
  tp.pageSize = 65536;
  Bytes b = PageBytes(tp);
  // 3000 key-index entries that all name the one row.
  const uint32_t ih = kRefsV3HeaderBytes + LoadLe32(b.data() + kRefsV3HeaderBytes);
  const uint32_t keyIndex = LoadLe32(b.data() + ih + kRefsIxKeyIndex);
  const uint32_t entry = LoadLe32(b.data() + ih + keyIndex);
  // The entries take 12000 bytes, which keeps the end of the index below 16384. A wide page would
  // be refused here, as the list names four clusters.
  for (uint32_t i = 0; i < 3000; ++i) StoreLe32(b.data() + ih + keyIndex + 4 * i, entry);
  StoreLe32(b.data() + ih + kRefsIxRowCount, 3000);
  // The row count and the index end must both match the added entries.
  StoreLe32(b.data() + ih + kRefsIxKeyIndexEndV3, keyIndex + 4 * 3000);
  const Result r = Classify(b);
  ASSERT_TRUE(r.recognised);
  EXPECT_EQ(r.children, kRefsMaxChildren);
  // The last slot is filled, and the walk stops at the next row because the list is full.
  EXPECT_EQ(r.list[2047], 0x1234u);
  EXPECT_EQ(r.info.level, 1);
}

TEST(RefsClassify, Version1Leaves) {
  TestPage tp;
  tp.node.v3 = false;
  tp.clusters[0] = 0x40;
  tp.tableId = 0x600;
  // Two rows, because a version 1 leaf is read until two are good.
  tp.node.rows = {{Named(kRefsKeySubdir), SubdirValue(0x700, false)}, {Named(kRefsKeySubdir), SubdirValue(0x701, false)}};
  Result r = Classify(PageBytes(tp));
  ASSERT_TRUE(r.recognised);
  EXPECT_EQ(r.info.kind, RefsPageKind::Directory);
  EXPECT_EQ(r.info.flags & kRefsInfoV3, 0);
  EXPECT_EQ(r.info.pageCluster, 0x40u);
  // The first two rows invalid: not recognised.
  Bytes b = PageBytes(tp);
  const uint32_t ih = kRefsV1HeaderBytes + LoadLe32(b.data() + kRefsV1HeaderBytes);
  const uint32_t keyIndex = LoadLe32(b.data() + ih + kRefsIxKeyIndex);
  // Both rows must be spoilt: the second bad one stops the walk with no good row counted, so the
  // page is refused.
  for (int i = 0; i < 2; ++i) {
    const uint32_t at = LoadLe16(b.data() + ih + keyIndex + 4 * i);
    StoreLe32(b.data() + ih + at, 0xFFFF);  // row size past the key index
  }
  EXPECT_FALSE(Classify(b).recognised);
}

}  // namespace
}  // namespace zova
