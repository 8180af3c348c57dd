// A state of a version before 3.3 keeps its start candidates per fragment:
// the continue pass takes those of more than one vote, most votes first.
#include <gtest/gtest.h>

#include <vector>

#include "fs/ntfs/scan/ntfs_scan_calc.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"

namespace zova {
namespace {

TEST(NtfsCalcOldStartsTest, StatesBefore33GiveTheirFragmentsStartVotes) {
  MftFragment f;
  f.position = 1 << 24;
  f.first = 30;
  f.count = 10;
  f.fileSize = 1024;
  f.clusterSize = 4096;
  f.starts = StartVoteTableCreate(8);
  for (const auto& [key, votes] : std::vector<std::pair<int64_t, int32_t>>{{0x4000, 5}, {0x8000, 1}, {0x2000, 3}})
    f.starts->rows[size_t(f.starts->count++)] = StartVote{key, 0, 100, votes, 0, 0};
  NtfsScanState old;
  old.version = 0x30002;
  const std::vector<StartVote> starts = NtfsFragOldStarts(old, f);
  ASSERT_EQ(starts.size(), 2u) << "one vote is no candidate";
  EXPECT_EQ(starts[0].key, 0x4000);
  EXPECT_EQ(starts[1].key, 0x2000);
  NtfsScanState now;
  now.version = kNtfsStartListVersion;
  EXPECT_TRUE(NtfsFragOldStarts(now, f).empty()) << "3.3 and later vote otherwise";
  MftFragment none;
  EXPECT_TRUE(NtfsFragOldStarts(old, none).empty());
  f.starts->count = 99;  // a count past its rows reads no further
  EXPECT_EQ(NtfsFragOldStarts(old, f).size(), 2u);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The continue pass over a state of 3.1 finds the made volume from the
// start votes its fragments keep.
TEST(NtfsCalcOldStartsTest, TheContinuePassOfAnOldStateFindsTheVolume) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfscalcold");
  test::MadeNtfs made;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  NtfsScanState& s = *m->State();
  s.version = 0x30001;
  ScanTableFree(*s.structures, false);
  for (NtfsVolCandidate& v : s.volumes.vols) v.analysisIndex = 0;
  ASSERT_TRUE(NtfsCalcStart(*m, kFsPassContinue, false, 0x02, -1));
  EXPECT_EQ(m->calcJob.mode, kFsPassContinue) << "no due check before 3.2";
  for (int i = 0; i < 100000 && NtfsCalcStep(*m); ++i) {
  }
  EXPECT_FALSE(m->calcJob.running);
  const int64_t start = made.offsetSectors * 512;
  bool found = false;
  for (const NtfsVolCandidate& v : s.volumes.vols) found = found || (v.start == start && v.analysisIndex > 0);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zova
