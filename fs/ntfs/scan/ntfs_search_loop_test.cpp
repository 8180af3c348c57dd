#include "fs/ntfs/scan/ntfs_search_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/dos_wide.h"
#include "device/device.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/scan_log_test_support.h"
#include "scan/scan_settings.h"

namespace zova {
namespace {

// The window as the search sees it: it counts what it is asked, and says
// an event waits when told to.
struct Host final : NtfsSearchHost {
  bool EventWaiting() override {
    ++polls;
    return busyUser;
  }
  void RequestRefresh() override { ++refreshes; }
  void RedrawTotalsIfRequested() override {}
  void SetLoopFlag(bool on) override { loopFlag = on; }
  void SetRefreshTimer(bool on) override { timer = on; }
  bool LoopRunning() override { return loopRunning; }
  void FocusList() override {}
  void RefreshLists(bool) override {}

  bool busyUser = false;
  bool loopRunning = true;
  bool loopFlag = false;
  bool timer = false;
  int polls = 0;
  int refreshes = 0;
};

std::unique_ptr<NtfsScanState> StateFor(DeviceObject& device) {
  auto s = NtfsScanStateCreate();
  s->device = &device;
  s->sectorBytes = device.blockSize;
  s->deviceBytes = device.geometry.totalSectors * int64_t(device.blockSize);
  return s;
}

// Runs the loop as the window's modal loop does; the steps it took.
int RunToEnd(NtfsScanState& s, Host& host) {
  int steps = 0;
  while (s.search.phase != NtfsSearchPhase::kFinished && steps < 100000) {
    NtfsSearchLoopStep(s, host);
    ++steps;
  }
  return steps;
}

const NtfsVolCandidate* VolumeAt(const NtfsScanState& s, int64_t start) {
  for (const NtfsVolCandidate& c : s.volumes.vols)
    if (c.start == start) return &c;
  return nullptr;
}

class NtfsSearchLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
    ASSERT_TRUE(test::MakeNtfsDisk(folder_, made_));
    disk_ = std::make_unique<test::ScanDisk>(folder_ / "disk.img", folder_);
    ASSERT_NE(disk_->device(), nullptr);
    saved_ = NtfsScanSettingsInForce();
    savedScan_ = ScanSettingsInForce();
    // Small blocks, so that the disk takes many steps and passes.
    ScanSettingsInForce().recalcStep = 65536;
  }
  void TearDown() override {
    NtfsScanSettingsInForce() = saved_;
    ScanSettingsInForce() = savedScan_;
  }

  // A search of the whole disk to its end.
  std::unique_ptr<NtfsScanState> Search(Host& host, int* loopSteps = nullptr) {
    auto s = StateFor(*disk_->device());
    NtfsSearchSetRange(*s, 0, NtfsSearchDeviceSectors(*s) - 1);
    EXPECT_TRUE(NtfsSearchStart(*s, host));
    EXPECT_EQ(s->search.phase, NtfsSearchPhase::kRunning) << "the loop runs: resumed at once";
    const int n = RunToEnd(*s, host);
    if (loopSteps) *loopSteps = n;
    return s;
  }

  test::TempFolder folder_{"ntfssearch"};
  test::MadeNtfs made_;
  std::unique_ptr<test::ScanDisk> disk_;
  NtfsScanSettings saved_;
  ScanSettings savedScan_;
};

// The search finds the volume at its odd sector with mkntfs's geometry,
// and its estimate reaches the whole disk.
TEST_F(NtfsSearchLoopTest, TheWholeDiskIsSearchedAndTheVolumeFound) {
  Host host;
  auto s = Search(host);
  const NtfsVolCandidate* v = VolumeAt(*s, made_.offsetSectors * 512);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clusterSize, made_.cluster);
  EXPECT_EQ(v->fileSize, 1024u);
  EXPECT_EQ(s->search.grid.scanned, NtfsSearchDeviceSectors(*s));
  EXPECT_TRUE(s->dataRead);
  EXPECT_GT(s->search.steps, 1);
  NtfsSearchStop(*s, host);
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kIdle);
  EXPECT_TRUE(s->search.readBuffer.empty()) << "the stop frees the buffer";
}

// A user who keeps the keyboard busy makes every step yield after its
// first read; the search still visits everything and finds the same.
TEST_F(NtfsSearchLoopTest, StepsThatYieldToEventsEndWithTheSameVolumes) {
  // Blocks larger than the read buffer: a step reads several times.
  ScanSettingsInForce().recalcStep = 4 << 20;
  Host quiet;
  int calmSteps = 0, busySteps = 0;
  auto calm = Search(quiet, &calmSteps);
  Host busy;
  busy.busyUser = true;
  auto yielding = Search(busy, &busySteps);
  ASSERT_EQ(yielding->volumes.Count(), calm->volumes.Count());
  const NtfsVolCandidate* v = VolumeAt(*yielding, made_.offsetSectors * 512);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clusterSize, made_.cluster);
  EXPECT_GT(busySteps, calmSteps) << "the steps gave way";
  EXPECT_EQ(yielding->search.grid.scanned, calm->search.grid.scanned);
}

// With the thorough search off, known fragments are not read again and the
// volume is found as well.
TEST_F(NtfsSearchLoopTest, WithoutTheThoroughSearchKnownFragmentsAreSkipped) {
  NtfsScanSettingsInForce().thoroughSearch = false;
  Host host;
  auto s = Search(host);
  const NtfsVolCandidate* v = VolumeAt(*s, made_.offsetSectors * 512);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clusterSize, made_.cluster);
  ASSERT_GT(s->table.Count(), 0);
  const MftFragment& f = s->table.frags[0];
  const NtfsUncovered u = NtfsSearchNextUncovered(*s, f.position / 512);
  EXPECT_GE(u.next * 512, f.End()) << "a sector inside a fragment is covered";
}

// The window's control: a pause is refused while a step runs, holds add
// up, and a start outside the loop resumes at the first loop step.
TEST_F(NtfsSearchLoopTest, PausesHoldAndAStartWaitsForTheLoop) {
  Host host;
  host.loopRunning = false;
  auto s = StateFor(*disk_->device());
  NtfsSearchSetRange(*s, 0, 1000);
  ASSERT_TRUE(NtfsSearchStart(*s, host));
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kPaused);
  NtfsSearchLoopStep(*s, host);
  EXPECT_NE(s->search.phase, NtfsSearchPhase::kPaused) << "resumed by the first loop step";
  EXPECT_TRUE(host.loopFlag && host.timer);
  s->search.phase = NtfsSearchPhase::kRunning;
  s->search.inStep = true;
  EXPECT_FALSE(NtfsSearchPause(*s, host, false)) << "not inside a step";
  s->search.inStep = false;
  EXPECT_TRUE(NtfsSearchPause(*s, host, false));
  EXPECT_TRUE(NtfsSearchPause(*s, host, false));
  EXPECT_FALSE(host.loopFlag);
  NtfsSearchResume(*s, host);
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kPaused) << "one hold left";
  NtfsSearchResume(*s, host);
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kRunning);
  NtfsSearchStop(*s, host);
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kIdle);
}

// A search stopped half way and saved continues from its cursor after the
// log is loaded, and ends with the volume.
TEST_F(NtfsSearchLoopTest, ALoggedSearchContinuesWhereItStopped) {
  Host host;
  auto s = StateFor(*disk_->device());
  NtfsSearchSetRange(*s, 0, NtfsSearchDeviceSectors(*s) - 1);
  ASSERT_TRUE(NtfsSearchStart(*s, host));
  for (int i = 0; i < 40; ++i) NtfsSearchLoopStep(*s, host);
  ASSERT_EQ(s->search.phase, NtfsSearchPhase::kRunning) << "not finished yet";
  NtfsSearchStop(*s, host);
  const int handle = DosCreateWide(u"T:\\search.log", 0);
  ASSERT_NE(handle, kDosNoHandle);
  ASSERT_TRUE(NtfsScanSaveLog(*s, uint16_t(handle)));
  DosCloseHandle(uint16_t(handle));
  std::ifstream in(folder_ / "search.log", std::ios::binary);
  LogLines lines(std::string(std::istreambuf_iterator<char>(in), {}));
  NtfsLogLoad load = NtfsScanLoadLog(lines.Reader(), lines.Line(), 512);
  ASSERT_NE(load.state, nullptr);
  NtfsScanState& again = *load.state;
  const BisectCursor& a = s->search.grid;
  const BisectCursor& b = again.search.grid;
  EXPECT_EQ(b.block, a.block);
  EXPECT_EQ(b.inc, a.inc);
  EXPECT_EQ(b.first, a.first);
  EXPECT_EQ(b.shift, a.shift);
  EXPECT_EQ(b.sec, a.sec);
  EXPECT_EQ(b.rangeStart, a.rangeStart);
  EXPECT_EQ(b.rangeEnd, a.rangeEnd);
  again.device = disk_->device();
  again.deviceBytes = s->deviceBytes;
  ASSERT_TRUE(NtfsSearchStart(again, host));
  RunToEnd(again, host);
  EXPECT_EQ(again.search.grid.scanned, NtfsSearchDeviceSectors(again));
  const NtfsVolCandidate* v = VolumeAt(again, made_.offsetSectors * 512);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clusterSize, made_.cluster);
}

// A range is clipped to the device; an unchanged one keeps the cursor.
TEST_F(NtfsSearchLoopTest, TheRangeIsClippedAndAnUnchangedOneKeepsTheCursor) {
  auto s = StateFor(*disk_->device());
  const int64_t last = NtfsSearchDeviceSectors(*s) - 1;
  NtfsSearchSetRange(*s, last + 100, 5);
  EXPECT_EQ(s->search.grid.rangeStart, last);
  EXPECT_EQ(s->search.grid.rangeEnd, last) << "an end before the start: one sector";
  NtfsSearchSetRange(*s, 0, last);
  s->search.set = false;
  s->search.grid.sec = 4242;
  NtfsSearchSetRange(*s, 0, last);
  EXPECT_EQ(s->search.grid.sec, 4242);
  EXPECT_FALSE(s->search.set);
  EXPECT_EQ(s->rangeEndByte, (last + 1) * 512);
}

}  // namespace
}  // namespace zova
