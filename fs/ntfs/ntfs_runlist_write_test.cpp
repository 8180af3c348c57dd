#include "fs/ntfs/ntfs_runlist_write.h"

#include <gtest/gtest.h>

#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

TEST(NtfsRunWrite, FieldWidths) {
  struct Case {
    int64_t value;
    int bytes;
  };
  const Case cases[] = {{0, 1},          {0x7F, 1},         {0x80, 2},      {0x7FFF, 2},   {0x8000, 3},
                        {-0x80, 1},      {-0x81, 2},        {-0x8000, 2},   {-0x8001, 3},  {0x7FFFFFFF, 4},
                        {0x80000000, 5}, {0x7FFFFFFFFF, 5}, {INT64_MAX, 8}, {INT64_MIN, 8}};
  for (const Case& c : cases) EXPECT_EQ(NtfsRunFieldBytes(c.value), c.bytes) << c.value;
}

// The Zone.Identifier stream of with-streams.txt: a named resident $DATA.
std::vector<uint8_t> ResidentStream() {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  if (!v) return {};
  std::vector<uint8_t> r = *v->Record(83);
  return *NtfsTestVolume::FindAttr(r, kNtfsAttrData, u"Zone.Identifier");
}

std::vector<NtfsRun> RunsOf(const std::vector<uint8_t>& attr) {
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(attr), NtfsAttrLowestVcn(attr), NtfsAttrHighestVcn(attr));
  EXPECT_FALSE(list.malformed);
  EXPECT_EQ(list.endVcn, NtfsAttrHighestVcn(attr) + 1);
  return list.runs;
}

TEST(NtfsRunWrite, MakeNonResidentKeepsTheNameAndGivesAnEmptyList) {
  const std::vector<uint8_t> resident = ResidentStream();
  ASSERT_FALSE(resident.empty());
  const std::vector<uint8_t> a = NtfsMakeNonResidentAttr(resident);
  ASSERT_EQ(a.size(), 64u + 32u + 8u);  // header, "Zone.Identifier" rounded up, one word of runs
  EXPECT_TRUE(NtfsAttrHeaderValid(a));
  EXPECT_TRUE(NtfsAttrIsNonResident(a));
  EXPECT_EQ(NtfsAttrName(a), u"Zone.Identifier");
  EXPECT_EQ(NtfsAttrHighestVcn(a), -1);
  EXPECT_EQ(NtfsAttrRunsOffset(a), 96);
  EXPECT_EQ(a[96], 0);

  std::vector<uint8_t> unnamed = resident;
  unnamed[kNtfsAttrNameLengthAt] = 0;
  StoreLe16(unnamed.data() + kNtfsAttrFlagsAt, kNtfsAttrCompressed);
  const std::vector<uint8_t> c = NtfsMakeNonResidentAttr(unnamed);
  ASSERT_EQ(c.size(), 80u);
  EXPECT_EQ(LoadLe16(c.data() + kNtfsAttrNameOffsetAt), 0);
  EXPECT_EQ(NtfsAttrRunsOffset(c), 72) << "the runs still follow the compressed header";
  EXPECT_TRUE(NtfsAttrHeaderValid(c));
  EXPECT_TRUE(NtfsMakeNonResidentAttr(c).empty()) << "a non-resident source";
}

TEST(NtfsRunWrite, AppendExtendAndTruncate) {
  std::vector<uint8_t> a = NtfsMakeNonResidentAttr(ResidentStream());
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(NtfsWriteRuns(a, 0x80, 100), kFsOk);
  const size_t runs = NtfsAttrRunsOffset(a);
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + runs, a.begin() + runs + 5),
            (std::vector<uint8_t>{0x12, 0x80, 0x00, 0x64, 0x00}))
      << "a length of 0x80 takes two bytes";
  int32_t kept = 0;
  ASSERT_EQ(NtfsTruncateRuns(a, kept, 0), kFsOk);
  ASSERT_EQ(NtfsWriteRuns(a, 0x80, 1000), kFsOk);
  EXPECT_EQ(NtfsAttrHighestVcn(a), 0x7F);
  ASSERT_EQ(NtfsWriteRuns(a, 16, -1), kFsOk);
  ASSERT_EQ(NtfsWriteRuns(a, 5, 1000 - 0x81), kFsOk);
  EXPECT_EQ(a[runs + 5 + 2], 0x21) << "a delta of -0x81 takes two bytes";
  EXPECT_EQ(RunsOf(a), (std::vector<NtfsRun>{{0, 1000, 0x80}, {0x80, kNtfsLcnSparse, 16}, {0x90, 1000 - 0x81, 5}}));
  EXPECT_EQ(NtfsAttrLength(a), a.size());
  EXPECT_EQ(a.size() % 8, 0u);

  ASSERT_EQ(NtfsExtendLastRun(a, 300), kFsOk);
  EXPECT_EQ(RunsOf(a).back(), (NtfsRun{0x90, 1000 - 0x81, 305}));
  EXPECT_EQ(NtfsAttrHighestVcn(a), 0x90 + 305 - 1);

  ASSERT_EQ(NtfsTruncateRuns(a, kept, 0x88), kFsOk);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(RunsOf(a), (std::vector<NtfsRun>{{0, 1000, 0x80}, {0x80, kNtfsLcnSparse, 8}}));
  EXPECT_EQ(NtfsExtendLastRun(a, 1), kFsNotMapped) << "the last run is sparse";

  ASSERT_EQ(NtfsTruncateRuns(a, kept, 0x80), kFsOk);
  EXPECT_EQ(kept, 1) << "a cut at a run's start drops the run, leaving no run of length 0";
  EXPECT_EQ(RunsOf(a), (std::vector<NtfsRun>{{0, 1000, 0x80}}));
  EXPECT_EQ(NtfsTruncateRuns(a, kept, 0x80), kFsNotMapped) << "past the last VCN";
  EXPECT_EQ(NtfsTruncateRuns(a, kept, -1), kFsNotMapped);
  ASSERT_EQ(NtfsTruncateRuns(a, kept, 0), kFsOk);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(NtfsAttrHighestVcn(a), -1);
  ASSERT_EQ(NtfsWriteRuns(a, 3, 7), kFsOk) << "an emptied list takes runs again";
  EXPECT_EQ(RunsOf(a), (std::vector<NtfsRun>{{0, 7, 3}}));
}

TEST(NtfsRunWrite, RefusesListsThatDoNotEndAtTheLastVcn) {
  std::vector<uint8_t> a = NtfsMakeNonResidentAttr(ResidentStream());
  ASSERT_EQ(NtfsWriteRuns(a, 10, 100), kFsOk);
  StoreLe64(a.data() + kNtfsAttrHighestVcnAt, 20);
  const std::vector<uint8_t> before = a;
  EXPECT_EQ(NtfsWriteRuns(a, 1, 5), kFsNotMapped);
  EXPECT_EQ(NtfsExtendLastRun(a, 1), kFsNotMapped);
  EXPECT_EQ(a, before);
  EXPECT_EQ(NtfsWriteRuns(a, 0, 5), kFsNotMapped) << "an empty run";
  StoreLe64(a.data() + kNtfsAttrHighestVcnAt, 9);
  EXPECT_EQ(NtfsWriteRuns(a, 1, -5), kFsNotMapped) << "an LCN before the volume";

  // An empty list passes the header check whatever its runs offset says;
  // runs are never written over the header.
  std::vector<uint8_t> empty = NtfsMakeNonResidentAttr(ResidentStream());
  StoreLe16(empty.data() + kNtfsAttrRunsOffsetAt, 0);
  ASSERT_TRUE(NtfsAttrHeaderValid(empty));
  EXPECT_EQ(NtfsWriteRuns(empty, 1, 5), kFsNotMapped);
  std::vector<uint8_t> before0 = NtfsMakeNonResidentAttr(ResidentStream());
  StoreLe64(before0.data() + kNtfsAttrLowestVcnAt, uint64_t(-8));
  StoreLe64(before0.data() + kNtfsAttrHighestVcnAt, uint64_t(-9));
  EXPECT_EQ(NtfsWriteRuns(before0, 1, 5), kFsNotMapped) << "a segment before VCN 0";
}

TEST(NtfsRunWrite, AppendToARealFragmentedList) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> r = *v->Record(76);  // fragmented.bin
  std::vector<uint8_t> a = *NtfsTestVolume::FindAttr(r, kNtfsAttrData, {});
  std::vector<NtfsRun> runs = RunsOf(a);
  ASSERT_GT(runs.size(), 1u);
  const int64_t end = NtfsAttrHighestVcn(a) + 1;
  ASSERT_EQ(NtfsWriteRuns(a, 4, 1500), kFsOk);
  runs.push_back({end, 1500, 4});
  EXPECT_EQ(RunsOf(a), runs);
  ASSERT_EQ(NtfsExtendLastRun(a, 2), kFsOk);
  runs.back().length = 6;
  EXPECT_EQ(RunsOf(a), runs);
}

TEST(NtfsRunWrite, ResizeResidentValue) {
  const std::vector<uint8_t> resident = ResidentStream();
  ASSERT_FALSE(resident.empty());
  const std::span<const uint8_t> old = NtfsAttrValue(resident);
  const std::vector<uint8_t> grown = NtfsResizeResidentAttr(resident, 40);
  ASSERT_TRUE(NtfsAttrHeaderValid(grown));
  EXPECT_EQ(grown.size(), 24u + 32u + 40u);
  EXPECT_EQ(NtfsAttrName(grown), u"Zone.Identifier");
  const std::span<const uint8_t> value = NtfsAttrValue(grown);
  ASSERT_EQ(value.size(), 40u);
  EXPECT_TRUE(std::equal(old.begin(), old.end(), value.begin()));
  EXPECT_TRUE(std::all_of(value.begin() + ptrdiff_t(old.size()), value.end(), [](uint8_t b) { return b == 0; }));
  const std::vector<uint8_t> shrunk = NtfsResizeResidentAttr(resident, 4);
  EXPECT_TRUE(std::equal(old.begin(), old.begin() + 4, NtfsAttrValue(shrunk).begin()));
  EXPECT_EQ(NtfsResizeResidentAttr(resident, 0).size(), 24u + 32u);
  EXPECT_TRUE(NtfsResizeResidentAttr(resident, 70000).empty());
}

}  // namespace
}  // namespace zova
