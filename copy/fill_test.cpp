#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/copy_test_support.h"
#include "copy/fill_report.h"
#include "copy/fill_run.h"

namespace zova {
namespace {

using test::kSs;

std::vector<uint8_t> Pattern(std::vector<uint8_t> pattern, uint32_t bufferSize, bool align, uint32_t* unit) {
  std::vector<uint8_t> buffer(bufferSize);
  std::copy(pattern.begin(), pattern.end(), buffer.begin());
  *unit = FillBuildPattern(buffer.data(), bufferSize, uint32_t(pattern.size()), kSs, align);
  return buffer;
}

TEST(FillPatternTest, PatternsRepeatSeamlesslyOrStartEverySector) {
  uint32_t unit = 0;
  const std::vector<uint8_t> ab = Pattern({0xAB}, 3 * kSs, false, &unit);
  EXPECT_EQ(std::count(ab.begin(), ab.end(), 0xAB), 3 * kSs);

  const std::vector<uint8_t> three = Pattern({1, 2, 3}, 4 * kSs, false, &unit);
  for (size_t i = 0; i < three.size(); ++i) ASSERT_EQ(three[i], i % 3 + 1) << i;
  EXPECT_GE(unit, 2 * kSs);
  EXPECT_EQ(unit % 3, 0u);

  const std::vector<uint8_t> aligned = Pattern({1, 2, 3}, 4 * kSs, true, &unit);
  for (size_t i = 0; i < aligned.size(); ++i) ASSERT_EQ(aligned[i], i % kSs < 510 ? i % kSs % 3 + 1 : 0) << i;

  std::vector<uint8_t> file(1000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + 1);
  const std::vector<uint8_t> big = Pattern(file, 8 * kSs, true, &unit);
  for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i], i % 1024 < 1000 ? file[i % 1024] : 0) << i;
}

class FillRunTest : public ::testing::Test {
 protected:
  FillRunTest() {
    folder_.WriteBytes("disk.img", std::vector<uint8_t>(size_t(kSectors) * kSs, 0x11));
    folder_.Write("faults.txt", "300 1 idnf\n");
    SetCopyAskHook(test::NoteAsk);
  }
  ~FillRunTest() override { SetCopyAskHook(nullptr); }

  static constexpr int64_t kSectors = 4096;
  test::TempFolder folder_;
};

TEST_F(FillRunTest, TheFillWritesTheRangeAndCountsFailedBlocks) {
  test::ImageMachine machine({(folder_ / "disk.img").string() + ",rw,faults=" + (folder_ / "faults.txt").string()},
                             folder_.path().string());
  ASSERT_TRUE(machine.ok());
  test::DevicePtr device = test::OpenBiosDisk(0x80, test::kWriteAllowed);
  ASSERT_TRUE(device);
  std::vector<uint8_t> buffer(64 * kSs);
  buffer[0] = 1, buffer[1] = 2, buffer[2] = 3;
  FillRunContext c;
  c.device = device.get();
  c.startByte = 100 * kSs;
  c.totalBytes = 1000 * kSs;
  c.buffer = buffer.data();
  c.bufferSize = uint32_t(buffer.size());
  c.unitLength = FillBuildPattern(buffer.data(), c.bufferSize, 3, kSs, false);
  EXPECT_EQ(FillSectorsRun(c), 1);
  EXPECT_EQ(c.writeErrors, 1);
  EXPECT_FALSE(c.completed) << "a failed block is not written";
  device.reset();
  const std::vector<uint8_t> disk = test::ReadBytes(folder_ / "disk.img");
  for (int64_t i = 0; i < 1000 * int64_t(kSs); ++i) {
    if (i / kSs >= 192 && i / kSs < 256) continue;  // the block of sector 300 failed
    ASSERT_EQ(disk[size_t(100 * kSs + i)], i % 3 + 1) << i;
  }
  EXPECT_EQ(disk[100 * kSs - 1], 0x11);
  EXPECT_EQ(disk[1100 * kSs], 0x11);
}

TEST_F(FillRunTest, AnAbortReportsTheFirstSectorNotWrittenAndTheFillKeepsToTheDevice) {
  test::ImageMachine machine({(folder_ / "disk.img").string() + ",rw"}, folder_.path().string());
  test::DevicePtr device = test::OpenBiosDisk(0x80, test::kWriteAllowed);
  std::vector<uint8_t> buffer(16 * kSs, 0xEE);
  test::StopAtPoll stop(2);
  FillRunContext c;
  c.device = device.get();
  c.startByte = 0;
  c.totalBytes = 100 * kSs;
  c.buffer = buffer.data();
  c.bufferSize = uint32_t(buffer.size());
  c.unitLength = c.bufferSize;
  c.progress = &stop;
  FillSectorsRun(c);
  EXPECT_TRUE(c.aborted);
  EXPECT_EQ(c.abortedPosition, 32 * kSs) << "both blocks were written";

  FillRunContext past;
  past.device = device.get();
  past.startByte = (kSectors - 4) * kSs;
  past.totalBytes = 64 * kSs;
  past.buffer = buffer.data();
  past.bufferSize = past.unitLength = uint32_t(buffer.size());
  FillSectorsRun(past);
  EXPECT_FALSE(past.completed) << "only the part on the device was written";
  EXPECT_EQ(past.writeErrors, 0);
}

DeviceObject& Disk512() {
  static DeviceObject disk;
  disk.blockSize = disk.geometry.bytesPerSector = 512;
  return disk;
}

FillParams ReportParams() {
  FillParams p;
  p.hexLength = 1;
  p.hex[0] = 0xAB;
  p.startSector = 2048;
  p.sectorCount = 100;
  p.startTime = {2024, 5, 1, 10, 0, 0, 0};
  p.endTime = {2024, 5, 1, 10, 0, 7, 25};
  p.product = {"ZOVA 4.1", "ZOVA 4.1 Recovery", "4.1"};
  return p;
}

TEST(FillReportTest, TheEndPartSaysCompletedOnlyWithoutErrors) {
  FillParams p = ReportParams();
  FillRunContext c;
  c.completed = true;
  EXPECT_EQ(FillReportEndText(p, c), "TIME END:   2024-05-01 10:00:07.25\r\n\r\nWrite errors: 0\r\nCompleted");
  c.completed = false;
  c.writeErrors = 2;
  EXPECT_EQ(FillReportEndText(p, c), "TIME END:   2024-05-01 10:00:07.25\r\n\r\nWrite errors: 2\r\nNot completed");
  c.aborted = true;
  c.abortedPosition = 2060 * 512;
  p.device = &Disk512();
  EXPECT_EQ(FillReportEndText(p, c).substr(55), "Aborted LBA: 2060");
}

TEST(FillReportTest, PlaceholdersAreReplacedInOnePass) {
  FillParams p = ReportParams();
  FillRunContext c;
  c.completed = true;
  EXPECT_EQ(FillReportExpandTemplate(p, c, "%STARTLBA%..%ENDLBA% %STARTLBA% %FILLER% %REPSTATUS% %TMENDTXT% %X%"),
            "2 048..2 147 2 048 \\xab OK 2024-05-01 10:00:07.25 %X%");
  EXPECT_EQ(FillReportExpandTemplate(p, c, "no placeholders %"), "no placeholders %");
  p.product.title = "%FILLER%";
  EXPECT_EQ(FillReportExpandTemplate(p, c, "%SWTITLE% %SWVERSTXT%"), "%FILLER% 4.1") << "a value is not expanded again";
  EXPECT_EQ(FillReportExpandTemplate(p, c, "[%DEVMODEL%]"), "[%DEVMODEL%]") << "no device: it stays";
  p.device = &Disk512();
  const struct {
    bool completed;
    int64_t errors;
    bool aborted;
    const char* status;
  } statuses[] = {{true, 0, false, "OK"},
                  {false, 3, false, "Write errors: 3"},
                  {false, 0, true, " Aborted LBA: 2060"},
                  {false, 3, true, "Write errors: 3 Aborted LBA: 2060"}};
  for (const auto& s : statuses) {
    c.completed = s.completed;
    c.writeErrors = s.errors;
    c.aborted = s.aborted;
    c.abortedPosition = 2060 * 512;
    EXPECT_EQ(FillReportExpandTemplate(p, c, "%REPSTATUS%"), s.status);
  }
  const std::string uuid = FillReportExpandTemplate(p, c, "%REPUUID%");
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[14], '4');
}

}  // namespace
}  // namespace zova
