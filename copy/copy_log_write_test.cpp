#include "copy/copy_log_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "copy/copy_test_support.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr int64_t kMiB = 1 << 20;

// A destination sync that takes `polls` looks before it has ended (0: it
// has ended when first asked), noting the bytes handed over when it started
// and, once it ended, the bytes it made durable.
class FakeSync final : public CopyDestinationSync {
 public:
  explicit FakeSync(const int64_t& handed) : handed_(handed) {}
  bool Start() override {
    EXPECT_FALSE(running_) << "a sync started while one runs";
    running_ = true;
    left_ = polls;
    starts.push_back(handed_);
    return true;
  }
  bool Ended(bool wait, bool& ok) override {
    EXPECT_TRUE(running_);
    if (!wait && left_ > 0) {
      --left_;
      return false;
    }
    waits += wait ? 1 : 0;
    running_ = false;
    durable = starts.back();
    ok = true;
    return true;
  }

  int polls = 0;
  int waits = 0;                // the writer waited for a sync this often
  std::vector<int64_t> starts;  // the bytes handed over at each start
  int64_t durable = 0;          // what the last sync that ended covers

 private:
  const int64_t& handed_;
  bool running_ = false;
  int left_ = 0;
};

// A log on drive T: written block by block as a run hands them over, its
// destination syncs noted with what the log claimed at each.
class CopyLogWriteTest : public ::testing::Test {
 protected:
  CopyLogWriteTest() : machine_({}, folder_.path().string()) {
    handle_ = DosCreateWide(u"T:\\copy.log", 0);
    state_.handle = handle_;
    state_.sectorUnit = test::kSs;
    state_.block = 20 * kMiB;
    state_.sync = &sync_;
  }
  ~CopyLogWriteTest() override {
    if (handle_ >= 0) DosCloseHandle(uint16_t(handle_));
  }

  // The next 1 MiB block handed to the log.
  bool HandBlock() {
    CopyLogRecord r;
    r.kind = CopyLogKind::kRange;
    r.start = handed_;
    r.end = handed_ + kMiB;
    r.segmentEnd = 1 << 30;
    handed_ = r.end;
    return CopyLogAddRange(state_, r, false, false);
  }
  // Blocks of 1 MiB copied one after the other, `ms` apart on the machine's clock.
  void Copy(int blocks, uint64_t ms) {
    for (int i = 0; i < blocks; ++i) {
      ASSERT_TRUE(HandBlock());
      machine_.clock().advanceMs(ms);
    }
  }
  std::string Log() const {
    std::ifstream in(folder_.path() / "copy.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  test::TempFolder folder_{"zova-copy-log"};
  test::ImageMachine machine_;
  int32_t handle_ = -1;
  CopyLogState state_;
  int64_t handed_ = 0;
  FakeSync sync_{handed_};
  std::vector<int64_t>& syncs_ = sync_.starts;
};

TEST_F(CopyLogWriteTest, AFastCopyUpdatesTheLogOncePerSyncInterval) {
  ASSERT_TRUE(CopyLogBegin(state_));
  // 200 MiB in 200 ms: one update per sync interval, not one per 20 MiB block.
  Copy(200, kCopyLogSyncIntervalNs / 1000000 / 100);
  EXPECT_EQ(syncs_.size(), 2u);
  // A slow copy still updates after each block.
  syncs_.clear();
  Copy(100, 100);
  EXPECT_EQ(syncs_.size(), 5u);
  // Every line written claims no more than what was synced before it.
  CopyLogRecord flush;
  ASSERT_TRUE(CopyLogAddRange(state_, flush, false, false));
  ASSERT_FALSE(syncs_.empty());
  EXPECT_EQ(syncs_.back(), handed_);
  // The run's one range, rewritten in place at each update: the whole copy.
  const std::string log = Log();
  const size_t last = log.rfind("\nC ");
  ASSERT_NE(last, std::string::npos) << log;
  long long start = -1, length = -1;
  ASSERT_EQ(std::sscanf(log.c_str() + last + 1, "C %*d %*c %*c %lld :%lld", &start, &length), 2) << log;
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, handed_ / test::kSs);
}

// The copied bytes the log's lines claim: the end of the last "C" line.
int64_t ClaimedBytes(const std::string& log) {
  int64_t claimed = 0;
  size_t at = 0;
  while ((at = log.find("C ", at)) != std::string::npos) {
    long long start = -1, length = -1;
    if ((at == 0 || log[at - 1] == '\n') &&
        std::sscanf(log.c_str() + at, "C %*d %*c %*c %lld :%lld", &start, &length) == 2)
      claimed = std::max<int64_t>(claimed, (start + length) * test::kSs);
    ++at;
  }
  return claimed;
}

TEST_F(CopyLogWriteTest, ManyBadSectorsCostASyncPerIntervalNotPerLine) {
  ASSERT_TRUE(CopyLogBegin(state_));
  // 1,000 bad sectors, each between good stretches, in about two sync intervals.
  for (int i = 0; i < 1000; ++i) {
    for (const FsStatus status : {kFsOk, kFsIoError}) {
      CopyLogRecord r;
      r.kind = CopyLogKind::kRange;
      r.status = status;
      r.start = handed_;
      r.end = handed_ + (status == kFsOk ? 8 : 1) * test::kSs;
      r.segmentEnd = 1 << 30;
      handed_ = r.end;
      ASSERT_TRUE(CopyLogAddRange(state_, r, false, false));
      if (i % 100 == 0) {
        const int64_t synced = syncs_.empty() ? 0 : syncs_.back();
        EXPECT_LE(ClaimedBytes(Log()), synced) << i;
      }
    }
    if (i % 10 == 0) machine_.clock().advanceMs(kCopyLogSyncIntervalNs / 1000000 / 50);
  }
  EXPECT_LE(syncs_.size(), 4u);
  CopyLogRecord flush;
  ASSERT_TRUE(CopyLogAddRange(state_, flush, false, false));
  // Nothing of the run is lost: every range has its line, in order.
  const std::string log = Log();
  int64_t expected = 0;
  int lines = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    char status = 0;
    long long start = -1, length = -1;
    if (std::sscanf(log.c_str() + at, "%c %*d %*c %*c %lld :%lld", &status, &start, &length) == 3) {
      EXPECT_EQ(start * test::kSs, expected) << lines;
      EXPECT_EQ(length, status == 'C' ? 8 : 1) << lines;
      expected = (start + length) * test::kSs;
      ++lines;
    }
    at = end + 1;
  }
  EXPECT_EQ(lines, 2000);
  EXPECT_EQ(expected, handed_);
}

TEST_F(CopyLogWriteTest, TheCopyGoesOnWhileASyncRunsAndTheLogClaimsOnlyWhatItCovered) {
  sync_.polls = 30;
  ASSERT_TRUE(CopyLogBegin(state_));
  int64_t claimedDuringCopy = 0;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(HandBlock());
    // A crash now finds the log claiming only bytes a sync that ended made durable.
    claimedDuringCopy = ClaimedBytes(Log());
    ASSERT_LE(claimedDuringCopy, sync_.durable) << i;
    machine_.clock().advanceMs(50);
  }
  EXPECT_EQ(sync_.waits, 0);
  EXPECT_GE(syncs_.size(), 5u);
  EXPECT_GT(claimedDuringCopy, 0);
  EXPECT_LT(claimedDuringCopy, handed_);
  CopyLogRecord flush;
  ASSERT_TRUE(CopyLogAddRange(state_, flush, false, false));
  EXPECT_GE(sync_.waits, 1);
  EXPECT_EQ(sync_.durable, handed_);
  EXPECT_EQ(ClaimedBytes(Log()), handed_);
}

}  // namespace
}  // namespace zova
