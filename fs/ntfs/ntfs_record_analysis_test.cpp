/*
 * Runs the record analysis on records copied from test volume images, first as they are and then
 * with single header or attribute fields altered to force one decision at a time. Most tests go
 * through Analyze, which sets the two input fields and expects success; the failing cases call
 * NtfsAnalyzeMftRecord directly. Two further tests cover the reference sequence and the lookup of
 * system file names. Edits are made to copies, so the volumes shared between tests keep their
 * contents.
 */
#include "fs/ntfs/ntfs_record_analysis.h"

#include <gtest/gtest.h>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

// Takes the record by reference because the spans in the returned summary point into it; the
// caller's vector must stay alive and unresized while they are used.
MftRecordSummary Analyze(std::vector<uint8_t>& r, int64_t expectedLcn = -1, uint32_t size = 0) {
  MftRecordSummary s;
  s.recordSize = size;
  s.firstLcn = expectedLcn;
  EXPECT_TRUE(NtfsAnalyzeMftRecord(r, false, s));
  return s;
}

TEST(NtfsRecordAnalysis, RecordsOfTheImages) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    for (int64_t n = 0; n < v->recordCount; ++n) {
      std::optional<std::vector<uint8_t>> r = v->Record(n);
      if (!r || !NtfsRecordIsInUse(*r)) continue;
      const MftRecordSummary s = Analyze(*r);
      EXPECT_EQ(s.recordSize, v->recordSize);
      EXPECT_EQ(s.recordNumber, n) << fixture.file;
      EXPECT_LT(s.highestLcn, v->clusterCount) << fixture.file << " record " << n;
      EXPECT_TRUE(s.namesComplete);
      // 0 means that no guess was made, which is allowed; a guess that was made must be right.
      if (s.clusterSize) {
        EXPECT_EQ(s.clusterSize, v->clusterSize) << fixture.file << " record " << n;
      }
    }
    std::vector<uint8_t> r0 = *v->Record(0), r1 = *v->Record(1), r5 = *v->Record(5);
    const MftRecordSummary mft = Analyze(r0, v->mftLcn);
    EXPECT_FALSE(mft.dataAttr.empty());
    EXPECT_EQ(mft.firstLcn, v->mftLcn) << fixture.file;
    EXPECT_EQ(mft.clusterSize, v->clusterSize) << fixture.file;
    EXPECT_EQ(mft.contentAttr.data(), mft.dataAttr.data());
    const MftRecordSummary mirr = Analyze(r1, v->mirrLcn);
    EXPECT_EQ(mirr.firstLcn, v->mirrLcn) << fixture.file;
    const MftRecordSummary root = Analyze(r5);
    EXPECT_EQ(root.indexBlockSize, v->indexBlockSize) << fixture.file;
    EXPECT_FALSE(root.i30Allocation.empty());
    EXPECT_TRUE(root.dataAttr.empty());
    // With no $DATA taken, the first cluster can only come from the index allocation.
    EXPECT_GE(root.firstLcn, 0);
  }
}

// An update sequence array at offset 42 leaves no room in the header for the record's own number,
// so the analysis has to find it in the attributes.
std::vector<uint8_t> ShortHeader(std::vector<uint8_t> r) {
  StoreLe16(r.data() + kNtfsUsaOffset, 42);
  return r;
}

TEST(NtfsRecordAnalysis, NumbersOfShortHeadersFromTheirNames) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kDfttNtfs);
  ASSERT_NE(v, nullptr);
  // 5 is left out because the root's name is not in the table of system files; it is tested
  // separately below.
  for (int64_t n : {0, 1, 2, 3, 4, 6, 7, 8}) {
    std::vector<uint8_t> r = ShortHeader(*v->Record(n));
    EXPECT_EQ(Analyze(r).recordNumber, n);
  }
  std::vector<uint8_t> extend = ShortHeader(*v->Record(11));
  EXPECT_EQ(Analyze(extend).recordNumber, 11) << "from the parent its index entries share";
  std::vector<uint8_t> root = ShortHeader(*v->Record(5));
  EXPECT_EQ(Analyze(root).recordNumber, -1) << "a root of sub-node pointers names no parent";
  // Neither the name nor an index root yields a number for this record.
  std::vector<uint8_t> user = ShortHeader(*v->Record(28));
  EXPECT_EQ(Analyze(user).recordNumber, -1);
}

TEST(NtfsRecordAnalysis, ExtensionRecordIsNoMft) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> r = *v->Record(0);
  // The low 32 bits hold base record 5 and the top 16 bits sequence 1. The nonzero low part makes
  // the analysis drop number 0, and a record that is not a base record supplies no $DATA, index
  // allocation or cluster size.
  StoreLe64(r.data() + kNtfsFileBaseRef, 0x0001000000000005ull);
  const MftRecordSummary s = Analyze(r);
  EXPECT_EQ(s.recordNumber, -1);
  EXPECT_TRUE(s.dataAttr.empty());
  EXPECT_TRUE(s.i30Allocation.empty());
  EXPECT_EQ(s.clusterSize, 0u);
  EXPECT_EQ(s.firstLcn, -1);
}

// Record 70 (photos/random-big.bin) with its $DATA cut to one run of 8
// clusters at cluster 16, and the given allocated size and last VCN.
std::vector<uint8_t> EightClusters(const NtfsTestVolume& v, int64_t allocated, int64_t lastVcn) {
  std::vector<uint8_t> r = *v.Record(70);
  NtfsAttrWalk w{r};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || !NtfsIsDataAttr(a)) continue;
    uint8_t* p = a.data();
    StoreLe64(p + kNtfsAttrHighestVcnAt, uint64_t(lastVcn));
    StoreLe64(p + kNtfsAttrAllocatedSizeAt, uint64_t(allocated));
    StoreLe64(p + kNtfsAttrDataSizeAt, 32768);
    StoreLe64(p + kNtfsAttrInitializedSizeAt, 32768);
    // The closing zero byte ends the walk, so leftover bytes of the old run list are not read.
    const uint8_t runs[] = {0x11, 0x08, 0x10, 0x00};
    std::copy(std::begin(runs), std::end(runs), p + NtfsAttrRunsOffset(a));
  }
  return r;
}

TEST(NtfsRecordAnalysis, ClusterSizeGuessAndRunChecks) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  // VCNs 0 to 7 make 8 clusters: 32768 / 8 = 4096, and the run ends at cluster 16 + 8 - 1 = 23.
  std::vector<uint8_t> r = EightClusters(*v, 32768, 7);
  MftRecordSummary s = Analyze(r);
  EXPECT_EQ(s.clusterSize, 4096u);
  EXPECT_EQ(s.firstLcn, 16);
  EXPECT_EQ(s.highestLcn, 23);

  // 30000 / 8 = 3750 divides evenly but is no power of two, so there is no guess.
  r = EightClusters(*v, 30000, 7);
  EXPECT_EQ(Analyze(r).clusterSize, 0u);

  // A last VCN of 9 calls for 10 clusters and the run gives 8, so the walk fails and the guess is
  // never tried.
  r = EightClusters(*v, 32768, 9);
  s = Analyze(r);
  EXPECT_EQ(s.highestLcn, 0) << "runs two clusters short of the last VCN";
  EXPECT_EQ(s.clusterSize, 0u);

  r = EightClusters(*v, 32768, 7);
  // Only the type of the first attribute changes. The $DATA still yields 4096 during the walk, and
  // the list clears it afterwards.
  StoreLe32(r.data() + LoadLe16(r.data() + kNtfsFileFirstAttr), kNtfsAttrAttributeList);
  s = Analyze(r);
  EXPECT_TRUE(s.hasAttributeList);
  EXPECT_EQ(s.clusterSize, 0u) << "dropped with an attribute list";
  EXPECT_TRUE(s.namesComplete) << "the record's own $FILE_NAME";
}

TEST(NtfsRecordAnalysis, RecordZeroTakesTheDataThatStartsWhereExpected) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> r = *v->Record(0);
  // $MFT's $BITMAP becomes a second unnamed non-resident $DATA.
  int64_t bitmapLcn = -1;
  NtfsAttrWalk w{r};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || NtfsAttrType(a) != kNtfsAttrBitmap) continue;
    StoreLe32(a.data(), kNtfsAttrData);
    NtfsRunCursor c{NtfsAttrRuns(a)};
    int64_t length = 0;
    NtfsRunKind kind = NtfsRunKind::kNormal;
    // The first run gives the start cluster that the second analysis below is told to expect.
    ASSERT_EQ(NtfsNextRun(c, length, kind), 0);
    bitmapLcn = c.lcn;
  }
  ASSERT_GT(bitmapLcn, 0);
  // Separate copies, since the analysis takes a writable buffer. In the first call the original
  // $DATA already starts where expected and is kept.
  std::vector<uint8_t> a = r, b = r;
  EXPECT_EQ(Analyze(a, v->mftLcn).firstLcn, v->mftLcn);
  EXPECT_EQ(Analyze(b, bitmapLcn).firstLcn, bitmapLcn) << "the later one, when it starts where expected";
}

TEST(NtfsRecordAnalysis, SizeFromTheHeaderOrNone) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> r = *v->Record(3);
  // Clears both header fields that the size could be derived from, so a recordSize of 0 cannot be
  // resolved.
  StoreLe32(r.data() + kNtfsFileBytesAllocated, 0);
  StoreLe16(r.data() + kNtfsUsaCount, 0);
  MftRecordSummary s;
  EXPECT_FALSE(NtfsAnalyzeMftRecord(r, false, s));
  s.recordSize = 2048;
  EXPECT_FALSE(NtfsAnalyzeMftRecord(r, false, s)) << "larger than the buffer";
  // The given size fits this buffer, so the failure comes from the walk, which meets neither a
  // valid attribute nor the end marker.
  std::vector<uint8_t> zeros(1024, 0);
  s.recordSize = 1024;
  EXPECT_FALSE(NtfsAnalyzeMftRecord(zeros, true, s));
}

TEST(NtfsRecordAnalysis, ReferenceSequence) {
  struct Case {
    bool inUse;
    uint16_t sequence, expected;
  };
  // Freeing a record raises its sequence, so references to a free record carry the number before:
  // 5 gives 4. As 0 is skipped when counting, 1 goes back to 0xFFFF, and a stored 0 stays 0.
  const Case cases[] = {{true, 5, 5}, {false, 5, 4}, {false, 1, 0xFFFF}, {false, 0, 0}, {true, 0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> r(1024, 0);
    StoreLe16(r.data() + kNtfsFileFlags, c.inUse ? kNtfsRecordInUse : 0);
    StoreLe16(r.data() + kNtfsFileSequence, c.sequence);
    EXPECT_EQ(NtfsReferenceSequence(r), c.expected);
  }
}

TEST(NtfsRecordAnalysis, SystemFileNames) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> r = *v->Record(1);
  std::vector<uint8_t> name = *NtfsTestVolume::FindAttr(r, kNtfsAttrFileName, {});
  EXPECT_EQ(NtfsSystemFileIndex(name), 1);
  const size_t text = NtfsAttrValueOffset(name) + kNtfsFileNameTextAt;
  std::vector<uint8_t> lower = name;
  // Two bytes in is the second UTF-16 unit, the first letter after the dollar sign.
  lower[text + 2] = 'm';
  EXPECT_EQ(NtfsSystemFileIndex(lower), -1) << "no case folding";
  std::vector<uint8_t> elsewhere = name;
  // Overwrites the low half of the parent reference, so the right name now sits in record 11
  // instead of the root.
  StoreLe32(elsewhere.data() + NtfsAttrValueOffset(name), 11);
  EXPECT_EQ(NtfsSystemFileIndex(elsewhere), -1) << "not in the root";
  std::vector<uint8_t> user = *v->Record(71);
  EXPECT_EQ(NtfsSystemFileIndex(*NtfsTestVolume::FindAttr(user, kNtfsAttrFileName, {})), -1);
}

}  // namespace
}  // namespace zova
