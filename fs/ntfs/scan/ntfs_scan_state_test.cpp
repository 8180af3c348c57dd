#include "fs/ntfs/scan/ntfs_scan_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_runs.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"

namespace zova {
namespace {

std::vector<int32_t> Votes(const StartVoteTable& t) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < t.count; ++i) v.push_back(t.rows[size_t(i)].votes);
  return v;
}

TEST(NtfsStartVoteTest, SameSourceOnceOtherSourcesAdd) {
  auto t = StartVoteTableCreate(8);
  EXPECT_EQ(StartVoteAdd(t.get(), 5, 1, 0, 0, 4096), 0);
  StartVoteAdd(t.get(), 5, 1, 0, 0, 4096);
  EXPECT_EQ(t->rows[0].votes, 1);
  StartVoteAdd(t.get(), 6, 1, 0, 0, 4096);
  EXPECT_EQ(t->rows[0].votes, 2);
  EXPECT_EQ(StartVoteKeyAt(t.get(), 0), 4096);
  StartVoteAdd(t.get(), 1, 1, 0, 0, 8192);
  EXPECT_EQ(StartVoteKeyAt(t.get(), 1), -1);  // one vote is no key
  EXPECT_EQ(StartVoteAdd(nullptr, 1, 1, 0, 0, 1), -1);
  EXPECT_EQ(StartVoteAdd(t.get(), 1, 0, 0, 0, 1), -1);
  EXPECT_EQ(StartVoteVotesAt(t.get(), 7), 0);
}

// A full table: a weak key feeds the overflow row; a strong one evicts the
// weakest row (into the overflow row) and takes its place by its votes.
TEST(NtfsStartVoteTest, AFullTableEvictsItsWeakestRow) {
  auto t = StartVoteTableCreate(4);
  for (const auto& [key, votes] : std::vector<std::pair<int64_t, int32_t>>{{1, 9}, {2, 4}, {3, 4}, {4, 1}})
    StartVoteAdd(t.get(), int32_t(key), votes, 0, 0, key);
  EXPECT_EQ(Votes(*t), (std::vector<int32_t>{9, 4, 4, 1}));
  const int32_t row = StartVoteAdd(t.get(), 50, 4, 0, 0, 50);
  EXPECT_EQ(row, 1);  // newest of equal votes first
  EXPECT_EQ(Votes(*t), (std::vector<int32_t>{9, 4, 4, 4}));
  EXPECT_EQ(t->Overflow().votes, 1);
  int32_t r = -1;
  EXPECT_EQ(StartVoteFind(t.get(), r, 4), 0);  // the weakest went
  EXPECT_EQ(StartVoteFind(t.get(), r, 2), 4);  // the stronger ones stay
  EXPECT_EQ(StartVoteFind(t.get(), r, 3), 4);
  // The last row has 4 votes: a key with 3 only raises the overflow row.
  EXPECT_EQ(StartVoteAdd(t.get(), 60, 3, 0, 0, 60), -1);
  EXPECT_EQ(t->Overflow().votes, 4);
}

TEST(NtfsStartVoteTest, SureStarts) {
  MftFragment f;
  EXPECT_FALSE(MftFragHasSureStart(f));
  f.starts = StartVoteTableCreate(4);
  StartVoteAdd(f.starts.get(), 5, 2, 0, 0, 0);
  MftFragStartsChanged(f);
  EXPECT_FALSE(MftFragHasSureStart(f));
  f.starts->rows[0].source = 1;
  MftFragStartsChanged(f);
  EXPECT_TRUE(MftFragHasSureStart(f));
  f.starts->rows[0].source = 5;
  f.starts->rows[0].votes = 3;
  MftFragStartsChanged(f);
  EXPECT_TRUE(MftFragHasSureStart(f));
}

TEST(NtfsScanStateTest, FragmentReservationsAndTheirBound) {
  MftFragTable t;
  FragTableInit(t);
  EXPECT_EQ(t.capacity, kFragTableStep);
  EXPECT_TRUE(FragTableReserve(t, kFragTableStep + 1));
  EXPECT_EQ(t.capacity, 2 * kFragTableStep);
  EXPECT_FALSE(FragTableReserve(t, 20000000));
  EXPECT_EQ(t.filter.statusMask, kFragDefaultMask);
}

TEST(NtfsScanStateTest, VolumeCandidatesSortUnknownStartFirst) {
  auto s = NtfsScanStateCreate();
  NtfsVolCandidate a, b, c;
  a.fileSize = b.fileSize = c.fileSize = 1024;
  a.clusterSize = b.clusterSize = 4096;
  c.clusterSize = 512;
  a.start = 1 << 20;
  b.start = -1;
  c.start = 0;
  EXPECT_EQ(NtfsVolAddOrUpdate(*s, a, false), 0);
  EXPECT_EQ(NtfsVolAddOrUpdate(*s, b, false), 1);
  EXPECT_EQ(NtfsVolAddOrUpdate(*s, c, false), 2);
  EXPECT_EQ(NtfsVolAddOrUpdate(*s, a, false), 0);
  EXPECT_EQ(s->volumes.sorted, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(NtfsVolFind(*s, b), 1);
}

TEST(NtfsScanStateTest, ClassificationAgainstACandidate) {
  MftFragment f;
  f.fileSize = 1024;
  f.position = 1 << 20;
  NtfsVolCandidate c;
  c.fileSize = 1024;
  c.clusterSize = 4096;
  int32_t votes = -1;
  EXPECT_EQ(MftFragClassify(&c, f, votes), kNtfsFragUnknown);
  f.clusterSize = 8192;
  EXPECT_EQ(MftFragClassify(&c, f, votes), kNtfsFragDisabled);
  f.clusterSize = 0;
  f.starts = StartVoteTableCreate(4);
  StartVoteAdd(f.starts.get(), 5, 3, 0, 0, 4096);
  MftFragStartsChanged(f);
  c.start = -1;
  EXPECT_EQ(MftFragClassify(&c, f, votes), kNtfsFragDisabled);  // a sure start against an unknown one
  c.start = 4096;
  EXPECT_EQ(MftFragClassify(&c, f, votes), kNtfsFragCorrect);
  EXPECT_EQ(votes, 3);
  c.start = 8192;
  EXPECT_EQ(MftFragClassify(&c, f, votes), kNtfsFragExtraneous);
}

TEST(NtfsScanStateTest, TheFragmentFilter) {
  MftFragment f;
  f.fileSize = 1024;
  f.position = 1 << 20;
  f.count = 100;
  f.first = 50;
  MftFragFilter flt;
  ScanRecordInit(flt);
  flt.minPosition = f.End();
  EXPECT_TRUE(MftFragPassesFilter(f, flt));  // not enabled
  flt.enabled = true;
  EXPECT_FALSE(MftFragPassesFilter(f, flt));
  flt.minPosition = f.End() - 1;
  EXPECT_TRUE(MftFragPassesFilter(f, flt));
  flt.lowNumber = 151;  // first + count below it
  EXPECT_FALSE(MftFragPassesFilter(f, flt));
  flt.lowNumber = 0;
  flt.highNumber = 50;
  EXPECT_FALSE(MftFragPassesFilter(f, flt));
  flt.highNumber = 0;
  f.first = 2147483600;  // first + count past 32 bits
  flt.lowNumber = 1;
  EXPECT_TRUE(MftFragPassesFilter(f, flt));
}

// Unmark base MFT by position over synthetic runs of 512-byte clusters and
// 1024-byte records: a span that begins inside a record starts with the
// next whole record; a numberless fragment a whole number of records into
// a span goes, one half a record off stays.
TEST(NtfsScanStateTest, MftRunsUnmarkByPosition) {
  constexpr int64_t kStart = 1 << 20;
  MftFragTable t;
  FragTableInit(t);
  const auto add = [&](int64_t position, int32_t first, int32_t count) {
    MftFragment f;
    f.position = position;
    f.first = first;
    f.count = count;
    f.fileSize = 1024;
    f.clusterSize = 512;
    f.checked = true;
    t.frags.push_back(std::move(f));
  };
  add(kStart + 100 * 512, 0, 1);             // 0: record 0 at the first span's start
  add(kStart + 200 * 512 + 512, 2, 2);       // 1: records 2-3, the first whole records of span 2
  add(kStart + 200 * 512, 1, 1);             // 2: half a record before them, numbered 1: stays
  add(kStart + 300 * 512 + 3 * 1024, -1, 1);  // 3: numberless, 3 records into span 3
  add(kStart + 300 * 512 + 512, -1, 1);      // 4: numberless, half a record in: stays
  MftFragRebuildPosIndex(t);
  NtfsRunList runs;
  runs.runs = {{0, 100, 3}, {3, 200, 5}, {8, 300, 16}};
  const MftMapView view{kStart, 512, 1024, 4096, 12, &runs};
  MftFragBuildRuns(t, view, false, nullptr, 0, 0);
  std::vector<bool> checked;
  for (const MftFragment& f : t.frags) checked.push_back(f.checked);
  EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false, true}));
  // A bitmap is cleared instead of the marks.
  for (MftFragment& f : t.frags) f.checked = false;
  std::vector<uint8_t> bits(1, 0x1F);
  MftFragBuildRuns(t, view, false, &bits, 0, 0);
  EXPECT_EQ(bits[0], 0x14);
}

// A fragment without start votes makes one candidate of unknown start;
// two fragments of one sure start make one candidate with their votes.
TEST(NtfsScanStateTest, VolumeProcessingMakesAndMergesCandidates) {
  auto s = NtfsScanStateCreate();
  MftFragment loose;
  loose.fileSize = 1024;
  loose.count = 10;
  s->table.frags.push_back(std::move(loose));
  NtfsScanProcessVolumes(*s, true);
  ASSERT_EQ(s->volumes.Count(), 1);
  EXPECT_EQ(s->volumes.vols[0].start, -1);
  EXPECT_EQ(s->volumes.vols[0].coffs, -1);
  for (int i = 0; i < 2; ++i) {
    MftFragment f;
    f.fileSize = 1024;
    f.clusterSize = 4096;
    f.position = (8 + i) << 20;
    f.count = 16;
    f.maxClus = 1000;
    f.starts = StartVoteTableCreate(8);
    StartVoteAdd(f.starts.get(), 0, 2, 0, 0, 1 << 20);
    MftFragStartsChanged(f);
    s->table.frags.push_back(std::move(f));
  }
  NtfsScanProcessVolumes(*s, true);
  int32_t known = 0;
  for (const NtfsVolCandidate& c : s->volumes.vols) {
    if (c.start != 1 << 20) continue;
    ++known;
    EXPECT_EQ(c.quality, 4);
    EXPECT_EQ(c.size, int64_t(1001) * 4096);
  }
  EXPECT_EQ(known, 1);
}

TEST(NtfsScanStateTest, AFullCandidateTableMakesNoMore) {
  NtfsScanSettings saved = NtfsScanSettingsInForce();
  NtfsScanSettingsInForce().maxNtfsVolumes = 1;
  auto s = NtfsScanStateCreate();
  for (int i = 0; i < 2; ++i) {
    MftFragment f;
    f.fileSize = 1024;
    f.clusterSize = 4096;
    f.position = (8 + i) << 20;
    f.count = 16;
    f.starts = StartVoteTableCreate(8);
    StartVoteAdd(f.starts.get(), 0, 2, 0, 0, int64_t(i + 1) << 20);
    MftFragStartsChanged(f);
    s->table.frags.push_back(std::move(f));
  }
  NtfsScanProcessVolumes(*s, true);
  EXPECT_EQ(s->volumes.Count(), 1);
  EXPECT_GT(s->volumes.dropped, 0);
  EXPECT_GT(s->volumes.vols[0].quality, 0);
  NtfsScanSettingsInForce() = saved;
}

// Boot sectors: every byte-13 and byte-64 value of a real one gives sizes
// in range, never an undefined shift.
TEST(NtfsScanStateTest, BootGeometryForEveryClusterAndRecordByte) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs is needed";
  test::TempFolder folder("ntfsboot");
  ASSERT_NE(test::RunIn(folder, "truncate -s 4M v.img && mkntfs -F -f -q -c 4096 v.img >/dev/null && echo ok").find("ok"),
            std::string::npos);
  std::ifstream in(folder / "v.img", std::ios::binary);
  std::vector<uint8_t> boot(512);
  in.read(reinterpret_cast<char*>(boot.data()), 512);
  NtfsBootGeometry g;
  ASSERT_TRUE(NtfsScanBootGeometry(boot, 512, g));
  EXPECT_EQ(g.clusterSize, 4096u);
  EXPECT_EQ(g.recordSize, 1024u);
  int32_t accepted = 0;
  for (int spc = 0; spc < 256; ++spc) {
    for (int rec = 0; rec < 256; ++rec) {
      boot[13] = uint8_t(spc);
      boot[64] = uint8_t(rec);
      if (!NtfsScanBootGeometry(boot, 512, g)) continue;
      ++accepted;
      EXPECT_TRUE(g.clusterSize != 0 && (g.clusterSize & (g.clusterSize - 1)) == 0) << spc << " " << rec;
      EXPECT_TRUE(g.recordSize >= 512 && g.recordSize <= 65536 && (g.recordSize & (g.recordSize - 1)) == 0);
    }
  }
  EXPECT_GT(accepted, 0);
  boot[13] = 8;
  boot[64] = 0xF6;
  ASSERT_TRUE(NtfsScanBootGeometry(boot, 512, g));
  EXPECT_EQ(g.recordSize, 1024u);
}

TEST(NtfsScanStateTest, IndexRecordsWhoseFirstEntryEndsTheIndex) {
  std::vector<uint8_t> r(4096, 0);
  r[24] = 0x28;  // entries at 24 + 40
  r[64 + 12] = 0x02;
  const IndexParentRef ref = NtfsIndexRecordParentRef(r);
  EXPECT_FALSE(ref.bad);
  EXPECT_EQ(ref.directory, -1);
  r[64 + 12] = 0;
  EXPECT_TRUE(NtfsIndexRecordParentRef(r).bad);  // no name
}

}  // namespace
}  // namespace zova
