/*
 * Tests how RefsVerifyParams locates a volume from a sparse in-memory source holding sample
 * superblock and checkpoint pages plus table pages built here. The path followed runs from
 * superblock to checkpoint, then for version 3 through the container table to the object table,
 * and from there to the volume information table with the label. A later Put at the same position
 * replaces what the volume fixture stored, which is how the tests remove or damage one link of
 * that path. The results are checked in the parameter record, the two copy states and, once,
 * through a reader.
 */
#include "fs/refs/refs_module.h"

#include <gtest/gtest.h>

#include "fs/refs/refs_reader.h"
#include "fs/refs/refs_test_pages.h"

namespace zova {
namespace {

using namespace refs_test;

// Goes into the header of each page built by PageAt and is expected back in volumeSignature for
// version 3; the version 1 test expects 0 there.
constexpr uint32_t kSampleSignature = 0x68E0A7BB;

// Low byte first and without a terminator, so u"Test" gives 8 bytes and the label's length can
// only come from the row's value length.
Bytes Utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

// The reference starts at 0x20 in a version 3 value and at 0 in version 1. That puts the checksum
// type and length at 0x40 and 0x44, or at 8 and 0xC.
Bytes ObjectValue(bool v3, uint64_t cluster) {
  Bytes v(v3 ? 80 : 24, 0);
  const uint32_t at = v3 ? 0x20 : 0;
  StoreLe64(v.data() + at, cluster);
  StoreLe32(v.data() + at + (v3 ? 0x20 : 8), kRefsRefCrc64);
  StoreLe32(v.data() + at + (v3 ? 0x24 : 0xC), kRefsRefCrc64Bytes);
  return v;
}

// The list must not hold more entries than TestPage has cluster slots; slots not named keep their
// default.
Bytes PageAt(bool v3, std::initializer_list<uint64_t> clusters, uint64_t table, std::vector<TestRow> rows) {
  TestPage tp;
  tp.node.v3 = v3;
  int i = 0;
  for (uint64_t c : clusters) tp.clusters[i++] = c;
  tp.tableId = table;
  tp.volumeSignature = kSampleSignature;
  tp.node.rows = std::move(rows);
  return PageBytes(tp);
}

// Pages of the volume information (label) and root directory tables.
void PutLabelTables(SparseSource& src, bool v3, uint32_t cluster, uint64_t info, uint64_t root) {
  // The key 0x510 is widened to 8 bytes with zeros; the value of this row is the label text.
  Bytes key = Le32Bytes(0x510);
  key.resize(8, 0);
  src.Put(int64_t(info) * cluster, PageAt(v3, {info}, kRefsTableVolumeInfo, {{Key64(1), Bytes(8, 0)}, {key, Utf16(u"Test")}}));
  src.Put(int64_t(root) * cluster, PageAt(v3, {root}, kRefsTableRootDir, {{Key64(1), Bytes(8, 0)}}));
}

// The v3 samples (superblock at 30, checkpoint at 0x13F8 naming object table
// 0x133B2 and container table 0x54) completed by pages built here: the
// container table maps container 2 (shift 14) to real cluster 0x8000.
struct V3Volume {
  SparseSource src;
  RefsParams p;

  V3Volume() {
    p.version3 = 1;
    p.bytesPerSector = 512;
    p.clusterSize = 4096;
    p.pageSize = 16384;
    // 0x20000 clusters of 8 sectors, so the real cluster 0xB3B2 used below lies inside the volume.
    p.totalSectors = uint64_t(0x20000) * 8;
    src.Put(30 * 4096, Sample("superblock.2"));
    src.Put(0x13F8 * 4096, Sample("checkpoint.2"));
    Bytes container(160, 0);
    StoreLe64(container.data(), 2);
    StoreLe64(container.data() + kRefsContainerStart1, 0x8000);
    StoreLe64(container.data() + kRefsContainerLength1, 0x4000);
    src.Put(0x54 * 4096, PageAt(true, {0x54, 0x55, 0x56, 0x57}, kRefsTableContainers, {{Key64(2), container}}));
    // The page is stored at its real place but its header carries the virtual numbers. 0x133B2 >>
    // 15 is 2, the container's key, and its low 14 bits are 0x33B2, added to the start 0x8000.
    src.Put(int64_t(0x8000 + 0x33B2) * 4096,
            PageAt(true, {0x133B2, 0x133B3, 0x133B4, 0x133B5}, kRefsTableObjects,
                   {{ObjectKey(0x500), ObjectValue(true, 0x100)}, {ObjectKey(0x600), ObjectValue(true, 0x104)}}));
    // Container 0 has no row in the container table, so these pages lie at the very cluster
    // numbers the object table names.
    PutLabelTables(src, true, 4096, 0x100, 0x104);
  }
};

TEST(RefsLocate, Version3FromTheSamples) {
  V3Volume v;
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  ASSERT_TRUE(RefsVerifyParams(v.src, v.p, c0, c1));
  EXPECT_EQ(c0, kCopyValid);
  // Nothing is stored for the second copy at 0x13362; one usable copy is enough for success.
  EXPECT_EQ(c1, kCopyAbsent);
  EXPECT_TRUE(v.p.located);
  EXPECT_EQ(v.p.volumeSignature, kSampleSignature);
  EXPECT_EQ(v.p.objects.clusters[0], 0x133B2u);
  EXPECT_EQ(v.p.objects.clusters[1], 0x13362u);
  EXPECT_EQ(v.p.objects.selected, 0);
  EXPECT_EQ(v.p.containers.clusters[0], 0x54u);
  EXPECT_EQ(v.p.containers.clusters[1], 0x5Cu);
  EXPECT_EQ(v.p.containers.clusters[2], 0x58u);
  EXPECT_EQ(v.p.containers.selected, 0);
  EXPECT_EQ(v.p.containerShift, 14);
  EXPECT_EQ(std::u16string(v.p.label), u"Test");
  bool found = false;
  char16_t label[8];
  EXPECT_EQ(RefsParamsLabel(v.p, found, label, 8), 4);

  // A reader on the located record holds both roots and looks tables up.
  auto source = std::make_unique<SparseSource>(v.src);
  // The device is null, so the reader has to work from the source it is handed, a copy of the
  // fixture's.
  RefsReader reader(nullptr, v.p, DevIoFlags{}, std::move(source));
  ASSERT_TRUE(reader.tables().objectRoot);
  ASSERT_TRUE(reader.tables().containerRoot);
  FsStatus s = kFsOk;
  EXPECT_EQ(RefsReaderLookupObject(reader.tables(), s, 0x600), 0x104u);
  EXPECT_EQ(s, kFsOk);
  // An unknown table id is reported both by cluster 0 and by the status.
  EXPECT_EQ(RefsReaderLookupObject(reader.tables(), s, 0x601), 0u);
  EXPECT_EQ(s, kRefsBadStructure);
  EXPECT_EQ(RefsReaderTranslateCluster(reader.tables(), 0x133B2, kRefsTableObjects), 0x8000u + 0x33B2);
  // Container table clusters must pass unchanged, since translating them would need the very table
  // being read.
  EXPECT_EQ(RefsReaderTranslateCluster(reader.tables(), 0x133B2, kRefsTableContainers), 0x133B2u);
}

TEST(RefsLocate, SuperblockCopyAtTheEnd) {
  V3Volume v;
  v.src.Put(30 * 4096, Bytes(4096, 0));
  // 0x100000 sectors of 512 bytes make 0x20000 clusters, so the copy goes to 0x1FFFE.
  const uint64_t n = v.p.totalSectors * 512 / 4096;
  Bytes sb = Sample("superblock.2");
  // The header names its own cluster, which has to follow the page to its new place.
  StoreLe64(sb.data() + 0x20, n - 2);
  v.src.Put(int64_t(n - 2) * 4096, sb);
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  EXPECT_TRUE(RefsVerifyParams(v.src, v.p, c0, c1));
  // Without any superblock the record stays unlocated with states 3.
  V3Volume none;
  none.src.Put(30 * 4096, Bytes(4096, 0));
  EXPECT_FALSE(RefsVerifyParams(none.src, none.p, c0, c1));
  EXPECT_EQ(c0, kCopyInvalid);
  EXPECT_EQ(c1, kCopyInvalid);
  EXPECT_FALSE(none.p.located);
}

TEST(RefsLocate, ReferencesPastThePageAreBounded) {
  V3Volume v;
  Bytes cp = Sample("checkpoint.2");
  // Only 16 bytes remain behind this offset, too few for a whole reference.
  StoreLe32(cp.data() + 0x94 + 4 * 7, 16384 - 16);  // container reference past the page
  v.src.Put(0x13F8 * 4096, cp);
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  RefsVerifyParams(v.src, v.p, c0, c1);
  EXPECT_NE(c0, kCopyValid);
  // A failed attempt must not leave a partly read location in the record.
  EXPECT_EQ(v.p.containers.clusters[0], 0u);
}

TEST(RefsLocate, Version1FromTheSamples) {
  SparseSource src;
  RefsParams p;
  p.bytesPerSector = 512;
  p.clusterSize = 16384;
  p.pageSize = 16384;
  p.totalSectors = 0x1E0000;
  src.Put(30 * 16384, Sample("superblock.1"));
  src.Put(0x286 * 16384, Sample("checkpoint.1"));
  // Version 1 has no container table, so the object table is read directly at the cluster its
  // checkpoint names.
  src.Put(0x77 * 16384, PageAt(false, {0x77}, kRefsTableObjects,
                               {{ObjectKey(0x500), ObjectValue(false, 0x300)}, {ObjectKey(0x600), ObjectValue(false, 0x304)}}));
  PutLabelTables(src, false, 16384, 0x300, 0x304);
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  ASSERT_TRUE(RefsVerifyParams(src, p, c0, c1));
  EXPECT_EQ(c0, kCopyValid);
  EXPECT_EQ(p.objects.clusters[0], 0x77u);
  EXPECT_EQ(p.objects.selected, 0);
  EXPECT_EQ(p.volumeSignature, 0u);
  EXPECT_EQ(std::u16string(p.label), u"Test");
}

TEST(RefsLocate, LongLabelIsShortened) {
  V3Volume v;
  Bytes key = Le32Bytes(0x510);
  key.resize(8, 0);
  // Replaces the page holding "Test" by one with a 300-character label, 600 bytes of value.
  v.src.Put(0x100 * 4096, PageAt(true, {0x100}, kRefsTableVolumeInfo, {{key, Utf16(std::u16string(300, u'L'))}}));
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  ASSERT_TRUE(RefsVerifyParams(v.src, v.p, c0, c1));
  const std::u16string label(v.p.label);
  EXPECT_LE(label.size(), 255u);
  EXPECT_NE(label.find(u"..."), std::u16string::npos);
}

}  // namespace
}  // namespace zova
