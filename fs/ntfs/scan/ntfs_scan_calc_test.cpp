#include "fs/ntfs/scan/ntfs_scan_calc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/command_ids.h"
#include "base/endian.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_results.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/fs_fragment_summary.h"

namespace zova {
namespace {

constexpr int64_t kStart = 1 << 20;
constexpr uint32_t kCluster = 4096;

MftFragment Fragment(int64_t position, int32_t first, int32_t count) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = 1024;
  f.clusterSize = kCluster;
  return f;
}

// A fragment whose start votes say start, with the given votes.
void VoteFor(MftFragment& f, int64_t start, int32_t votes) {
  f.starts = StartVoteTableCreate(kFragStartRows);
  StartVoteAdd(f.starts.get(), 0, votes, 0, 0, start);
  MftFragStartsChanged(f);
}

NtfsVolCandidate Volume(int64_t start) {
  NtfsVolCandidate v;
  v.fileSize = 1024;
  v.clusterSize = kCluster;
  v.start = start;
  return v;
}

// Record 0 of a fragment of 3 records is a $MFTMirr copy: its mirror
// cluster gives the start. A larger fragment of record 0 gives its $MFT
// cluster's start however many records it has, also 100 that span more
// than a cluster (the rule that left 5-64 record MFTs without a start).
TEST(NtfsCalcTest, RecordZeroFragmentsGiveTheirOwnStart) {
  struct Case {
    int32_t first, count;
    int64_t mft, mirr;
    int64_t expected;
  };
  const Case cases[] = {
      {0, 3, 100, 7, kStart + 100 * kCluster - 7 * kCluster},  // a mirror copy
      {0, 100, 100, 7, kStart},                                // $MFT
      {0, 16, 100, 7, kStart},
      {0, 5, 100, 0, kStart},
      {0, 3, 100, 0, -1},  // a mirror copy without a mirror cluster
      {1, 100, 100, 7, -1},
  };
  for (const Case& c : cases) {
    MftFragment f = Fragment(kStart + 100 * kCluster, c.first, c.count);
    f.mftCluster = c.mft;
    f.mirrCluster = c.mirr;
    EXPECT_EQ(NtfsFragMftRangeStart(f), c.expected) << c.first << " " << c.count;
  }
  MftFragment huge = Fragment(kStart, 0, 100);
  huge.mftCluster = INT64_MAX / 2;
  EXPECT_EQ(NtfsFragMftRangeStart(huge), -1);
}

// The candidates of a fragment: $MFT, $MFTMirr, then its directories
// (flagged when not in use), with FS structures on.
TEST(NtfsCalcTest, CandidatesOfAFragment) {
  MftFragment f = Fragment(kStart, 0, 40);
  f.mftCluster = 4;
  f.mirrCluster = 9;
  f.dirs = {5, 30 | kDirNotInUse};
  f.dirRefs = {{5, 0x100000001LL}, {2, 77}};
  EXPECT_EQ(NtfsFragCandidateCount(f, true), 4);
  EXPECT_EQ(NtfsFragCandidateCount(f, false), 2);
  NtfsFragCandidateRef r;
  ASSERT_TRUE(NtfsFragCandidate(f, 0, r));
  EXPECT_TRUE(r.mft);
  EXPECT_EQ(r.cluster, 4);
  ASSERT_TRUE(NtfsFragCandidate(f, 1, r));
  EXPECT_TRUE(r.mirror);
  EXPECT_EQ(r.record, 1);
  ASSERT_TRUE(NtfsFragCandidate(f, 2, r));
  EXPECT_EQ(r.record, 5);
  EXPECT_EQ(r.cluster, 0x100000001LL);
  EXPECT_FALSE(r.flagged);
  ASSERT_TRUE(NtfsFragCandidate(f, 3, r));
  EXPECT_EQ(r.record, 30);
  EXPECT_TRUE(r.flagged);
  EXPECT_FALSE(NtfsFragCandidate(f, 4, r));
  EXPECT_FALSE(NtfsFragCandidate(f, -1, r));
}

// A directory reference is confirmed where its INDX record lies: only the
// first record of an allocation's run, and only inside the range and the
// running window.
TEST(NtfsCalcTest, DirectoryReferencesAreConfirmedByTheirIndxRecords) {
  auto s = NtfsScanStateCreate();
  MftFragment f = Fragment(kStart + 64 * kCluster, 16, 40);
  f.dirs = {40};
  f.dirRefs = {{3, 10}};
  f.indexSize = 4096;
  const int64_t first = kStart + 10 * kCluster;
  int32_t place = 0;
  for (const int64_t at : {first, first + 4096, kStart + 500 * kCluster}) {
    IndxRecFind(*s, 40, 3, place, at);
    IndxRecInsert(*s, place, 40, 3, at);
  }
  IndxRecFind(*s, 40, 4, place, first);
  IndxRecInsert(*s, place, 40, 4, first);  // another sequence: another directory
  NtfsCalcJob job;
  FsFragmentWindow running;
  const FsFragmentCheckAnswer a = NtfsCandidateRange(*s, job, f, 0, running, {0, 1LL << 40});
  EXPECT_EQ(a.starts, 2);  // the allocation's second record is no start
  EXPECT_EQ(a.item.first, kStart);
  EXPECT_EQ(a.item.end, kStart + 490 * kCluster + 1);
  EXPECT_TRUE(a.inside);
  // Narrowed against a running window holding one of them.
  running = {kStart - 10, kStart + 10};
  const FsFragmentCheckAnswer b = NtfsCandidateRange(*s, job, f, 0, running, {0, 1LL << 40});
  EXPECT_TRUE(b.inside);
  EXPECT_TRUE(running.Single());
  EXPECT_EQ(running.first, kStart);
  // A range that holds neither.
  FsFragmentWindow none;
  EXPECT_EQ(NtfsCandidateRange(*s, job, f, 0, none, {kStart + 1, kStart + 2}).starts, 0);
}

// An INDX record of no known directory may be any directory's: it
// confirms a directory reference in a single-volume pass alone, never an
// $MFT reference, and a start it shares with an owned record counts once.
TEST(NtfsCalcTest, ASingleVolumePassCountsIndxRecordsOfNoKnownOwner) {
  auto s = NtfsScanStateCreate();
  MftFragment f = Fragment(kStart + 64 * kCluster, 16, 40);
  f.dirs = {40};
  f.dirRefs = {{3, 10}};
  f.mftCluster = 64;
  const int64_t owned = kStart + 10 * kCluster;
  int32_t place = 0;
  IndxRecFind(*s, 40, 3, place, owned);
  IndxRecInsert(*s, place, 40, 3, owned);
  const int64_t loose = kStart + 30 * kCluster;
  NtfsCalcJob job;
  job.positions = {{owned, kPositionAnyOwner, 0}, {loose, kPositionAnyOwner, 0}};
  const FsFragmentWindow all{0, 1LL << 40};
  struct Case {
    int32_t mode, candidate, starts;
  };
  // Candidate 0 is the $MFT reference, 1 the directory's.
  for (const Case c : {Case{kFsPassComplete, 1, 1}, Case{kFsPassSingle, 1, 2}, Case{kFsPassSingle, 0, 0}}) {
    job.mode = c.mode;
    FsFragmentWindow running;
    const FsFragmentCheckAnswer a = NtfsCandidateRange(*s, job, f, c.candidate, running, all);
    EXPECT_EQ(a.starts, c.starts) << c.mode << " " << c.candidate;
    if (c.starts == 2) {
      EXPECT_EQ(a.item.end, kStart + 20 * kCluster + 1);
    }
  }
}

// The $MFT reference is confirmed by record 0 copies of the pass.
TEST(NtfsCalcTest, MftReferencesAreConfirmedByRecordZeroPositions) {
  auto s = NtfsScanStateCreate();
  MftFragment f = Fragment(kStart + 8 * kCluster, 0, 60);
  f.mftCluster = 8;
  NtfsCalcJob job;
  job.positions = {{kStart + 8 * kCluster, 0, 1}, {kStart + 99 * kCluster, 0, 1}};
  FsFragmentWindow running;
  const FsFragmentCheckAnswer a = NtfsCandidateRange(*s, job, f, 0, running, {kStart, kStart + 1});
  EXPECT_EQ(a.starts, 1);
  EXPECT_TRUE(a.item.Single());
  EXPECT_EQ(a.item.first, kStart);
}

// The work list: groups first, then by weight; of equal weights the later
// item first.
TEST(NtfsCalcTest, WorkListOrder) {
  std::vector<NtfsCalcWork> list = {{3, 0}, {5, 1}, {3, 2}, {9, -1}, {1, -2}, {3, 3}};
  NtfsCalcSortWork(list);
  std::vector<int32_t> keys;
  for (const NtfsCalcWork& w : list) keys.push_back(w.key);
  EXPECT_EQ(keys, (std::vector<int32_t>{-1, -2, 1, 3, 2, 0}));
}

// The rating of a volume of the search from the references of its
// fragments.
TEST(NtfsCalcTest, EvaluationRatesReferencesAndCountsSystemRecordsOnce) {
  auto s = NtfsScanStateCreate();
  // $MFT at cluster 4 and $MFTMirr at cluster 2: records 0 and 1.
  MftFragment mft = Fragment(kStart + 4 * kCluster, 0, 64);
  mft.mftCluster = 4;
  mft.mirrCluster = 2;
  VoteFor(mft, kStart, 3);
  MftFragment mirror = Fragment(kStart + 2 * kCluster, 0, 4);
  mirror.mftCluster = 4;
  mirror.mirrCluster = 2;
  VoteFor(mirror, kStart, 3);
  // A fragment whose directories are all flagged and confirmed.
  MftFragment dirs = Fragment(kStart + 200 * kCluster, 64, 40);
  dirs.dirs = {70 | kDirNotInUse, 71 | kDirNotInUse};
  dirs.dirRefs = {{1, 300}, {1, 301}};
  VoteFor(dirs, kStart, 2);
  int32_t place = 0;
  for (const auto& [record, cluster] : {std::pair{70, 300}, std::pair{71, 301}}) {
    IndxRecFind(*s, record, 1, place, kStart + cluster * kCluster);
    IndxRecInsert(*s, place, record, 1, kStart + cluster * kCluster);
  }
  s->table.frags.push_back(std::move(mft));
  s->table.frags.push_back(std::move(mirror));
  s->table.frags.push_back(std::move(dirs));
  MftFragRebuildPosIndex(s->table);
  s->volumes.vols.push_back(Volume(kStart));
  ASSERT_TRUE(NtfsEvaluateVolume(*s, 0));
  const NtfsVolCandidate& v = s->volumes.vols[0];
  EXPECT_TRUE(v.evaluated);
  EXPECT_EQ(v.checkCount, 4);  // 0, 1, 70, 71: records 0 and 1 once each
  EXPECT_GT(v.refPermille, 0);
  EXPECT_EQ(v.filesCount, 108);
  EXPECT_GT(v.startPermille, 0);
  // The flagged references raise the reference rating, not the plain one:
  // of the plain ones only records 0 and 1 are there.
  EXPECT_EQ(v.plainRefPermille, 1000);
  EXPECT_FALSE(NtfsEvaluateVolume(*s, 0));  // nothing changed
  // An unknown start counts nothing.
  s->volumes.vols.push_back(Volume(-1));
  NtfsEvaluateVolume(*s, 1);
  EXPECT_EQ(s->volumes.vols[1].checkCount, 0);
  EXPECT_EQ(s->volumes.vols[1].refPermille, 0);
  // Only flagged references: the plain rating stays 0.
  auto t = NtfsScanStateCreate();
  MftFragment only = Fragment(kStart + 200 * kCluster, 64, 40);
  only.dirs = {70 | kDirNotInUse, 71 | kDirNotInUse};
  only.dirRefs = {{1, 300}, {1, 301}};
  VoteFor(only, kStart, 2);
  for (const auto& [record, cluster] : {std::pair{70, 300}, std::pair{71, 301}}) {
    IndxRecFind(*t, record, 1, place, kStart + cluster * kCluster);
    IndxRecInsert(*t, place, record, 1, kStart + cluster * kCluster);
  }
  t->table.frags.push_back(std::move(only));
  MftFragRebuildPosIndex(t->table);
  t->volumes.vols.push_back(Volume(kStart));
  NtfsEvaluateVolume(*t, 0);
  EXPECT_GT(t->volumes.vols[0].refPermille, 0);
  EXPECT_EQ(t->volumes.vols[0].plainRefPermille, 0);
}

// The page rule's cases.
TEST(NtfsCalcTest, PagesFollowTheRatings) {
  auto s = NtfsScanStateCreate();
  for (int i = 0; i < 4; ++i) s->volumes.vols.push_back(Volume(kStart * (i + 1)));
  NtfsVolCandidate v = Volume(kStart);
  v.checkCount = 17;
  v.filesCount = 0;
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, false), 1);  // small, four volumes
  s->volumes.vols.push_back(Volume(kStart * 9));
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, false), 2);  // small, five
  v.checkCount = v.filesCount = 40;
  v.refPermille = v.plainRefPermille = v.extraRefPermille = 1000;
  v.startPermille = v.startPermille2 = v.foundPermille = v.summaryPermille = 1000;
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, false), 0);
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, true), 2);  // a restart pass is under way
  v.analysisIndex = 3;
  v.analysisPermille = 1000;
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, false), -1);  // keeps its row's page
  FsFragmentVolumeStats sum;
  sum.numberSpan = 40;
  sum.referenceRuns = 1;
  EXPECT_EQ(NtfsVolumePage(*s, v, &sum, false), 0);
  sum.numberSpan = 32;
  EXPECT_EQ(NtfsVolumePage(*s, v, &sum, false), 1);
  v.analysisIndex = 0;
  v.filesCount = 32;
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, false), 1);
  v.filesCount = 40;
  v.startPermille = v.startPermille2 = 249;
  EXPECT_EQ(NtfsVolumePage(*s, v, nullptr, false), 0);  // the gate holds it
  v.analysisIndex = 1;
  v.analysisPermille = 499;
  sum.numberSpan = 40;
  EXPECT_EQ(NtfsVolumePage(*s, v, &sum, false), 1);  // weak starts and a weak analysis
  v.analysisPermille = 500;
  EXPECT_EQ(NtfsVolumePage(*s, v, &sum, false), 0);
  // A boot sector at the start makes a main result of the smallest volume.
  NtfsVolCandidate booted = Volume(kStart);
  booted.bootSize = 16 << 20;
  EXPECT_EQ(NtfsVolumePage(*s, booted, nullptr, false), 0);
  booted.start = -1;
  EXPECT_EQ(NtfsVolumePage(*s, booted, nullptr, false), 2);
  // So do sure votes of the search over more than 32 records.
  NtfsVolCandidate voted = Volume(kStart);
  voted.quality = 2;
  voted.checkCount = 1;
  voted.filesCount = 33;
  EXPECT_EQ(NtfsVolumePage(*s, voted, nullptr, false), 0);
  voted.filesCount = 32;
  EXPECT_EQ(NtfsVolumePage(*s, voted, nullptr, false), 2);
}

}  // namespace
}  // namespace zova
namespace zova {
namespace {

// The calculation of the full scan confirms a volume that mkntfs made at an
// odd sector: $MFT and $MFTMirr agree on its start, and its row is the
// analysis's, with its candidate number in the row's data.
TEST(NtfsCalcTest, TheFullScanCalculatesAMadeVolume) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfscalc");
  test::MadeNtfs made;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->calcJob.running);
  const int64_t start = made.offsetSectors * 512;
  const NtfsVolCandidate* v = nullptr;
  int32_t n = -1;
  for (int32_t i = 0; i < m->State()->volumes.Count(); ++i)
    if (m->State()->volumes.vols[size_t(i)].start == start) v = &m->State()->volumes.vols[size_t(i)], n = i;
  ASSERT_NE(v, nullptr);
  EXPECT_GT(v->analysisIndex, 0);
  EXPECT_GE(v->checkCount, 2);  // records 0 and 1 at least
  EXPECT_GT(v->filesCount, 0);
  EXPECT_EQ(v->startPermille, 1000);
  EXPECT_EQ(NtfsVolSize(*v), made.volumeMiB << 20);  // the boot sector's size stays
  bool listed = false;
  for (int32_t i = 0; i < m->resultCount; ++i) {
    const ScanResultItem& r = m->resultItems[i];
    if (r.itemNumber != n) continue;
    listed = true;
    EXPECT_EQ(int32_t(LoadLe32(r.data.data() + 8)), v->analysisIndex);
    EXPECT_EQ(r.start, start);
    EXPECT_EQ(r.checks, v->checkCount);
  }
  EXPECT_TRUE(listed);
  // The structure-table fields of the FS Fragments list: fragments, then
  // pseudo fragments.
  NtfsScanState& state = *m->State();
  const ScanTable& table = *state.structures;
  const MftFragment& f = state.table.frags[0];
  EXPECT_EQ(m->ItemField(table, 0, 12), int64_t(f.fileSize) * f.count);
  EXPECT_EQ(m->ItemField(table, 0, 13), int64_t(f.fileSize));
  EXPECT_EQ(m->ItemField(table, 0, 6), f.first >= 0 ? int64_t(f.first) + f.count : 0);
  EXPECT_EQ(m->ItemField(table, 0, 8), int64_t(f.dirRefs.size()));
  char16_t cell[32] = {};
  const int32_t length = m->FragmentCellText(table, 0, 5, nullptr, 0, -1, cell, 32);
  const std::string count = std::to_string(f.count);
  EXPECT_EQ(std::u16string(cell, size_t(length)), std::u16string(count.begin(), count.end()));
  const int32_t fragments = state.table.Count();
  state.table.pseudo.push_back({1 << 20, 3, 1024});
  EXPECT_EQ(m->ItemField(table, fragments, 0), -1);
  EXPECT_EQ(m->ItemField(table, fragments, 12), 3072);
  EXPECT_EQ(m->ItemField(table, fragments, 13), 1024);
  state.table.pseudo.pop_back();
  // Another pass over the same state finds the same.
  const int32_t volumes = m->State()->volumes.Count();
  ASSERT_TRUE(NtfsCalcStart(*m, kFsPassComplete, false, 0x12, -1));
  while (NtfsCalcStep(*m)) {
  }
  EXPECT_EQ(m->State()->volumes.Count(), volumes);
  EXPECT_GT(m->State()->volumes.vols[size_t(n)].analysisIndex, 0);
  // A single-volume pass lists the INDX records of no known directory.
  m->State()->indxOffsets.push_back(start + 0x123000);
  ASSERT_TRUE(NtfsCalcStart(*m, kFsPassSingle, false, 0x12, n));
  const auto loose = [&] {
    return std::count_if(m->calcJob.positions.begin(), m->calcJob.positions.end(),
                         [](const NtfsCalcPosition& p) { return p.kind == kPositionAnyOwner; });
  };
  EXPECT_EQ(loose(), int64_t(m->State()->indxOffsets.size()));
  EXPECT_TRUE(std::is_sorted(m->calcJob.positions.begin(), m->calcJob.positions.end(),
                             [](const NtfsCalcPosition& a, const NtfsCalcPosition& b) { return a.position < b.position; }));
  while (NtfsCalcStep(*m)) {
  }
  EXPECT_GT(m->State()->volumes.vols[size_t(n)].analysisIndex, 0);
  ASSERT_TRUE(NtfsCalcStart(*m, kFsPassComplete, false, 0x12, -1));
  EXPECT_EQ(loose(), 0) << "only a single-volume pass";
  while (NtfsCalcStep(*m)) {
  }
  m->State()->indxOffsets.pop_back();
  // A small volume has no INDX records: the commands still calculate.
  m->State()->indx.clear();
  m->State()->indxOffsets.clear();
  ASSERT_TRUE(NtfsCalcCommand(*m, kCmdScanRecalcRequest));
  EXPECT_FALSE(NtfsCalcCommand(*m, kCmdScanRecalcRequest));  // one job at a time
  while (NtfsCalcStep(*m)) {
  }
  EXPECT_FALSE(m->calcJob.running);
  EXPECT_GT(m->State()->volumes.vols[size_t(n)].analysisIndex, 0);
}

}  // namespace
}  // namespace zova
