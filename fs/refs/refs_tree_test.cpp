/*
 * Builds small ReFS pages in memory, places them in a SparseSource at chosen clusters and checks
 * what the reading code makes of them. The cursor tests read a root with RefsReadPage, open a
 * RefsCursor on it and collect the keys it passes. The other tests feed hand-made rows to the key
 * comparison, to the object row decoder and to the translation of container clusters. The fixtures
 * own source, parameters and root together, and their constructors fill the source before they
 * read the root from it.
 */
#include "fs/refs/refs_tree.h"

#include <gtest/gtest.h>

#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_test_pages.h"

namespace zova {
namespace {

using namespace refs_test;

// Because cluster and page sizes are equal, a page needs one cluster number, and cluster 10 lies
// at byte 10 * 16384 = 163840.
constexpr uint32_t kCluster = 16384;  // one page per cluster

RefsParams V3() {
  RefsParams p;
  p.version3 = 1;
  p.bytesPerSector = 512;
  p.clusterSize = kCluster;
  p.pageSize = kCluster;
  p.volumeSignature = 0x55;
  return p;
}

// Level 0 makes a leaf with data rows, level 1 a page whose rows point to children. The signature
// equals the one in V3(), so change both together.
TestPage Page(uint64_t cluster, uint64_t table, uint8_t level, std::vector<TestRow> rows, bool root = false) {
  TestPage tp;
  tp.clusters[0] = cluster;
  tp.tableId = table;
  tp.volumeSignature = 0x55;
  tp.node.level = level;
  tp.node.flags = root ? kRefsNodeRoot : 0;
  tp.node.rows = std::move(rows);
  return tp;
}

TestRow Leaf(uint64_t key) { return {Key64(key), Bytes(8, uint8_t(key))}; }
// In the default tree the key is the largest one in the child: Inner(3, 11) stands for the leaf
// with keys 1 to 3.
TestRow Inner(uint64_t key, uint64_t child) { return {Key64(key), ChildRef(true, child)}; }

// A two-level tree of table 0x600: root at 10, leaves at 11 (keys 1..3)
// and 12 (keys 5..6).
struct Tree {
  // Tests pass root.get() to a cursor, so the Tree is declared before the cursor and is destroyed
  // after it.
  SparseSource src;
  RefsParams p = V3();
  RefsPagePtr root;

  // Other root rows give a damaged tree. Both leaves are stored in any case, whether or not the
  // root refers to them.
  explicit Tree(std::vector<TestRow> rootRows = {Inner(3, 11), Inner(6, 12)}) {
    src.Put(10 * kCluster, PageBytes(Page(10, 0x600, 1, std::move(rootRows), true)));
    src.Put(11 * kCluster, PageBytes(Page(11, 0x600, 0, {Leaf(1), Leaf(2), Leaf(3)})));
    src.Put(12 * kCluster, PageBytes(Page(12, 0x600, 0, {Leaf(5), Leaf(6)})));
    FsStatus s = kFsOk;
    root = RefsReadPage(src, p, nullptr, s, -2, 10, 0x600);
  }
};

// Reads eight key bytes, so it suits only rows made with Key64, and the cursor must stand on a
// row.
uint64_t KeyOf(const RefsCursor& c) { return LoadLe64(RefsRowKey(c.row())); }

TEST(RefsCursor, WalksLeavesInOrder) {
  Tree t;
  ASSERT_TRUE(t.root);
  RefsCursor c;
  FsStatus s = kFsOk;
  ASSERT_TRUE(c.Open(t.src, t.p, s, t.root.get(), nullptr));
  EXPECT_EQ(c.tableId(), 0x600u);
  ASSERT_TRUE(c.FirstLeaf(false));
  std::vector<uint64_t> keys;
  // FirstLeaf already stands on a row, so the key is taken before moving. After key 3 NextRow
  // fails, and only then does NextLeaf step to key 5.
  do keys.push_back(KeyOf(c));
  while (c.NextRow(false) || c.NextLeaf());
  EXPECT_EQ(keys, (std::vector<uint64_t>{1, 2, 3, 5, 6}));
  EXPECT_EQ(c.status(), kFsOk);  // the end of the table is no fault

  // Seek: an equal key is found; a larger key than all is not.
  EXPECT_TRUE(c.Seek({5, RefsKeyKind::Value64}, true));
  EXPECT_EQ(KeyOf(c), 5u);
  // 4 falls in the gap between the leaves, and 99 is beyond the root's last key 6.
  EXPECT_FALSE(c.Seek({4, RefsKeyKind::Value64}, true));
  EXPECT_FALSE(c.Seek({99, RefsKeyKind::Value64}, true));
  // Coming back to a leaf reuses the page held in the path.
  EXPECT_TRUE(c.Seek({2, RefsKeyKind::Value64}, true));
  // Seeking 2 brings leaf 11 into the path; 3 is on the same leaf, so the read counter must not
  // move.
  const int reads = t.src.reads;
  EXPECT_TRUE(c.Seek({3, RefsKeyKind::Value64}, true));
  EXPECT_EQ(t.src.reads, reads);
}

TEST(RefsCursor, OnePageTreeEndsWithoutStatus) {
  SparseSource src;
  const RefsParams p = V3();
  src.Put(10 * kCluster, PageBytes(Page(10, 0x600, 0, {Leaf(1), Leaf(2)}, true)));
  FsStatus s = kFsOk;
  RefsCursor c;
  // Open gets the page pointer itself here, not a raw one, as no local variable keeps the page.
  ASSERT_TRUE(c.Open(src, p, s, RefsReadPage(src, p, nullptr, s, -2, 10, 0x600), nullptr));
  ASSERT_TRUE(c.Rewind());
  EXPECT_TRUE(c.atStart());
  EXPECT_TRUE(c.NextRow(false));
  EXPECT_FALSE(c.NextRow(false));
  EXPECT_EQ(c.status(), kFsOk);
}

// Page 10 is the root being walked and has level 1, so it can't serve as a leaf. The rows of the
// good child are still delivered, and the fault shows only in the status.
TEST(RefsCursor, CyclicChildIsSkipped) {
  // The second child points back at the root.
  Tree t({Inner(3, 12), Inner(6, 10)});
  RefsCursor c;
  FsStatus s = kFsOk;
  ASSERT_TRUE(c.Open(t.src, t.p, s, t.root.get(), nullptr));
  ASSERT_TRUE(c.FirstLeaf(false));
  std::vector<uint64_t> keys;
  do keys.push_back(KeyOf(c));
  while (c.NextRow(false) || c.NextLeaf());
  EXPECT_EQ(keys, (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(c.status(), kRefsBadStructure);
}

TEST(RefsCursor, UnreadableChildIsSkippedOnRequest) {
  // No page is stored at cluster 40, so the first child fails to read; with true the cursor goes
  // on to the second child and its first key, 5.
  Tree t({Inner(3, 40), Inner(6, 12)});
  RefsCursor c;
  FsStatus s = kFsOk;
  ASSERT_TRUE(c.Open(t.src, t.p, s, t.root.get(), nullptr));
  EXPECT_FALSE(c.FirstLeaf(false));
  ASSERT_TRUE(c.FirstLeaf(true));
  EXPECT_EQ(KeyOf(c), 5u);
}

TEST(RefsKeys, CompareKinds) {
  const auto row = [](Bytes key) { return RowBytes({std::move(key), Bytes(8, 0)}); };
  struct Case {
    Bytes key;
    RefsSearchKey search;
    // The sign tells where the search key lies relative to the row: a search for 5 gives 1 on row
    // 4 and -1 on row 6.
    int want;
  };
  // The link number sits at offset 8 of the key, which is why searching 7 matches and 8 lies after
  // it.
  Bytes link(24, 0);
  StoreLe32(link.data(), 0x80000040);
  StoreLe64(link.data() + 8, 7);
  // Stored as 0xFFFFFFFFFFFFFFFB. The expected -1 holds only if keys compare unsigned; a signed
  // compare would put it before 5.
  Bytes negative = Key64(uint64_t(-5));
  const Case cases[] = {
      {Key64(5), {5, RefsKeyKind::Value64}, 0},
      {Key64(4), {5, RefsKeyKind::Value64}, 1},
      {Key64(6), {5, RefsKeyKind::Value64}, -1},
      {negative, {5, RefsKeyKind::Value64}, -1},
      {Bytes(4, 1), {5, RefsKeyKind::Value64}, 1},
      {ObjectKey(0x600), {0x600, RefsKeyKind::ObjectId}, 0},
      {ObjectKey(0x500), {0x600, RefsKeyKind::ObjectId}, 1},
      {link, {7, RefsKeyKind::Link}, 0},
      {link, {8, RefsKeyKind::Link}, 1},
      {Key64(0x10), {7, RefsKeyKind::Link}, 1},
      {Key64(0x50), {7, RefsKeyKind::Link}, -1},
  };
  for (const Case& c : cases) {
    const Bytes r = row(c.key);
    EXPECT_EQ(RefsKeyCompare(r.data(), c.search), c.want) << int(c.search.kind) << " " << c.search.value;
  }
  // A row without a key counts as lying after even the smallest search value, whereas the
  // four-byte key above counts as lying before.
  const Bytes keyless = RowBytes({Bytes{}, Bytes(8, 0)});
  EXPECT_EQ(RefsKeyCompare(keyless.data(), {0, RefsKeyKind::Value64}), -1);
}

TEST(RefsObjects, RootClusterFromBothDescriptorForms) {
  // block_descriptor.1: the version 1 reference {cluster, 0x08020000, 8}.
  const Bytes v1 = Sample("block_descriptor.1");
  Bytes r = RowBytes({ObjectKey(0x600), v1});
  EXPECT_EQ(RefsObjectRowRootLcn(r.data()), 30u);
  // block_descriptor.2 carries the CRC-32C form {0x08010000, 4}; at 0x20 of
  // an 80-byte object row it names the root too.
  const Bytes v3 = Sample("block_descriptor.2");
  Bytes value(0x20, 0);
  Append(value, v3);
  value.resize(80, 0);
  r = RowBytes({ObjectKey(0x600), value});
  EXPECT_EQ(RefsObjectRowRootLcn(r.data()), 30u);
  // One byte below the 80-byte limit, to pin the length check.
  value.resize(79);
  r = RowBytes({ObjectKey(0x600), value});
  EXPECT_EQ(RefsObjectRowRootLcn(r.data()), 0u);  // the version 1 form does not hold either
  // Writes the descriptor by hand: the cluster at its start, 0x20, and the checksum type and
  // length 0x20 bytes further on.
  Bytes v3full(80, 0);
  StoreLe64(v3full.data() + 0x20, 0x1234);
  StoreLe32(v3full.data() + 0x40, kRefsRefCrc64);
  StoreLe32(v3full.data() + 0x44, kRefsRefCrc64Bytes);
  r = RowBytes({ObjectKey(0x600), v3full});
  EXPECT_EQ(RefsObjectRowRootLcn(r.data()), 0x1234u);
}

// A container table root at cluster 4 mapping container index 2 to real
// cluster 0x800 (shift 6: 64 clusters per container).
struct Containers {
  SparseSource src;
  RefsParams p = V3();
  RefsPagePtr root;

  explicit Containers(Bytes value) {
    p.containerShift = 6;
    TestRow row{Key64(2), std::move(value)};
    src.Put(4 * kCluster, PageBytes(Page(4, kRefsTableContainers, 0, {row}, true)));
    FsStatus s = kFsOk;
    root = RefsReadPage(src, p, nullptr, s, -2, 4, kRefsTableContainers);
  }
};

// The second range is written only into rows long enough to hold it; for shorter ones start2 and
// length2 are ignored.
Bytes ContainerValue(uint32_t size, uint64_t start1, uint64_t length1, uint64_t start2 = 0, uint64_t length2 = 0) {
  Bytes v(size, 0);
  StoreLe64(v.data(), 2);
  StoreLe64(v.data() + kRefsContainerStart1, start1);
  StoreLe64(v.data() + kRefsContainerLength1, length1);
  if (size >= kRefsContainerRowLong) {
    StoreLe64(v.data() + kRefsContainerStart2, start2);
    StoreLe64(v.data() + kRefsContainerLength2, length2);
  }
  return v;
}

TEST(RefsTranslate, ThroughTheContainerTable) {
  // The index is shifted by 7, one more than the container shift, since bit 6 is the flag. So
  // index2 + 5 = 261 splits into index 2, flag 0 and offset 5, and becomes 0x800 + 5.
  const uint64_t index2 = uint64_t(2) << 7;  // container index 2, flag clear
  struct Case {
    Bytes value;
    uint64_t cluster;
    uint64_t want;
    FsStatus status;
  };
  const Case cases[] = {
      {ContainerValue(160, 0x800, 64), index2 + 5, 0x805, kFsOk},
      {ContainerValue(224, 0x800, 64, 0x900, 64), index2 + 5, 0x905, kFsOk},
      {ContainerValue(224, 0x800, 64, 0x900, 32), index2 + 5, 0x805, kFsOk},  // second range not 2^s
      {ContainerValue(160, 0x800, 4), index2 + 5, kRefsNoCluster, kRefsBadStructure},  // past the range
      {ContainerValue(160, 0x800, 64), uint64_t(3) << 7, kRefsNoCluster, kRefsBadStructure},  // unknown
      {ContainerValue(160, 0x800, 64), uint64_t(1) << 7, uint64_t(1) << 7, kFsOk},  // index 1 is real
      {ContainerValue(160, 0x800, 64), index2 + 64 + 5, index2 + 64 + 5, kFsOk},  // flag set: real
  };
  for (const Case& c : cases) {
    Containers t(c.value);
    ASSERT_TRUE(t.root);
    RefsContainerCtx ctx;
    RefsContainerCtxInit(ctx, nullptr, t.root.get(), t.src, t.p);
    FsStatus s = kFsOk;
    EXPECT_EQ(RefsTranslateCluster(t.p, &ctx, s, c.cluster), c.want) << c.cluster;
    EXPECT_EQ(s, c.status);
    RefsContainerCtxDone(ctx);
  }
  // A container map installed by the volume is used instead.
  Containers t(ContainerValue(160, 0x800, 64));
  RefsTables tables;
  // The map is indexed by container index and holds container numbers, so index 2 gives 0x30 * 64
  // + 1 = 3073, where the table would give 0x801. Index 3 is past its end.
  tables.containerMap = {kRefsUnknownContainer, kRefsUnknownContainer, 0x30};
  RefsContainerCtx ctx;
  RefsContainerCtxInit(ctx, &tables, t.root.get(), t.src, t.p);
  FsStatus s = kFsOk;
  EXPECT_EQ(RefsTranslateCluster(t.p, &ctx, s, index2 + 1), (uint64_t(0x30) << 6) + 1);
  EXPECT_EQ(RefsTranslateCluster(t.p, &ctx, s, uint64_t(3) << 7), kRefsNoCluster);
  EXPECT_EQ(s, kRefsBadStructure);
  EXPECT_EQ(RefsClusterToPosition(t.p, &ctx, s, uint64_t(3) << 7), -1);
}

// The shift comes from the length of the chosen range: 32 gives 5. A length of 33 is no power of
// two, so the first range with 64 and shift 6 is taken. A row below 160 bytes or a length of 2^32
// gives -1.
TEST(RefsTranslate, ContainerRowStart) {
  uint8_t shift = 0;
  Bytes v = ContainerValue(224, 0x800, 64, 0x900, 32);
  EXPECT_EQ(RefsContainerRowStart(v.data(), 224, shift), 0x900);
  EXPECT_EQ(shift, 5);
  v = ContainerValue(224, 0x800, 64, 0x900, 33);
  EXPECT_EQ(RefsContainerRowStart(v.data(), 224, shift), 0x800);
  EXPECT_EQ(shift, 6);
  EXPECT_EQ(RefsContainerRowStart(v.data(), 159, shift), -1);
  v = ContainerValue(160, 0x800, uint64_t(1) << 32);
  EXPECT_EQ(RefsContainerRowStart(v.data(), 160, shift), -1);
}

}  // namespace
}  // namespace zova
