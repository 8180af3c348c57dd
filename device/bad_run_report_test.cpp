// What the status line and the error dialog learn of a recorded bad run: a
// request answered from its saved good part reports the run again, and a
// retry that clears it reports its success without opening the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "device/status.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;

std::vector<std::u16string> g_lines;
int g_dialogs = 0;

const DevIoHooks kCountingDialog = {
    [] { return true; },
    [](DeviceObject&) { ++g_dialogs; },
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&, bool) {},
    [](DeviceObject& d, bool) { DevSetPendingAction(d, kActionIgnore, false, true); },
};

class BadRunReportTest : public ::testing::Test {
 protected:
  // 100 sectors that all hold data, with the fault map given.
  void Start(const std::string& faults, const IoParams& params) {
    std::string disk(100 * kSs, '\0');
    for (size_t i = 0; i < disk.size(); ++i) disk[i] = char(1 + i % 251);
    folder.Write("disk.img", disk);
    folder.Write("faults.txt", faults);
    machine = std::make_unique<test::ImageMachine>(
        std::vector<std::string>{(folder / "disk.img").string() + ",faults=" + (folder / "faults.txt").string()}, "");
    dev = test::OpenBiosDisk(0x80, 0, params);
    ASSERT_TRUE(dev);
  }
  void SetUp() override {
    g_lines.clear();
    g_dialogs = 0;
    SetDevStatusLineSink([](const char16_t* line) { g_lines.emplace_back(line); });
    SetDevIoHooks(&kCountingDialog);
  }
  void TearDown() override {
    dev.reset();
    SetDevIoHooks(nullptr);
    SetDevStatusLineSink(nullptr);
  }
  int LinesWith(const std::u16string& text) const {
    int n = 0;
    for (const std::u16string& l : g_lines) n += l.find(text) != std::u16string::npos;
    return n;
  }

  test::TempFolder folder;
  std::unique_ptr<test::ImageMachine> machine;
  test::DevicePtr dev;
};

// Without retries the failed transfer (the read-ahead's 64 sectors from 20)
// is recorded from its failing sector on with that sector's reading saved;
// the request that goes on there is answered from the record and reports
// the run as the failure did.
TEST_F(BadRunReportTest, AReplayedRunIsReportedAgain) {
  IoParams params;
  params.retries = params.seekRetries = 0;
  Start("30 1 unc\n", params);
  std::vector<uint8_t> buf(40 * kSs);
  uint32_t done = 0, good = 0;
  EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), uint32_t(buf.size()), 20, &done, &good, kIoNone, 0), 0x10);
  EXPECT_EQ(good, 10 * kSs);
  EXPECT_EQ(LinesWith(u"LBA: 30 - 83 (try 0)"), 2);
}

// The read-ahead's first transfer (sectors 20 to 83) fails on the flaky
// sector and records the run behind its first sector; the sectors are
// retried one by one, and the retry of the last one clears the record.
TEST_F(BadRunReportTest, ARetryThatClearsTheRunReportsItsSuccessQuietly) {
  Start("30 1 flaky=1\n", IoParams{});
  std::vector<uint8_t> buf(20 * kSs);
  EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), uint32_t(buf.size()), 20, nullptr, nullptr, kIoNone, 0), kDevOk);
  EXPECT_EQ(dev->badRun.length, 0u);
  ASSERT_FALSE(g_lines.empty());
  EXPECT_NE(g_lines.back().find(u"LBA: 83 (try 1)"), std::u16string::npos);
  EXPECT_NE(g_lines.back().find(u"Success"), std::u16string::npos);
  EXPECT_EQ(g_dialogs, 0);
}

// A read that may stop short (as copying reads) meets a flaky sector after
// good ones: the read ends before it, and the next one, starting there, gets
// the retries that read it.
TEST_F(BadRunReportTest, AReadThatDefersAnErrorRetriesTheSectorInTheNextRead) {
  IoParams params;
  params.retries = params.seekRetries = 3;
  Start("30 1 flaky=2\n", params);
  const std::vector<uint8_t> want = test::ReadBytes(folder / "disk.img");
  constexpr DevIoFlags kStopShort = kIoDefer | kIoStopAfterErrorPiece | kIoStopAtFirstError;
  std::vector<uint8_t> got(want.size());
  std::string statuses;
  DevOpBegin(*dev);
  for (uint32_t at = 0; at < got.size();) {
    uint32_t done = 0;
    const DevStatus s = DevReadWrite(*dev, got.data() + at, uint32_t(got.size() - at), at, &done, kStopShort, 0);
    statuses += std::to_string(at / kSs) + ":" + std::to_string(s) + " ";
    if (done == 0) break;
    at += done;
  }
  DevOpEnd(*dev);
  EXPECT_EQ(statuses.find(":16"), std::string::npos) << statuses;
  EXPECT_TRUE(got == want) << statuses;
}

}  // namespace
}  // namespace zova
