#include "device/io_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crc.h"
#include "base/dos_file.h"
#include "base/endian.h"
#include "device/dump_file.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;

class IoLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(image.empty());
    bytes = test::ReadBytes(image);
    machine = std::make_unique<test::ImageMachine>(std::vector<std::string>{image.string()}, folder.path().string());
    ASSERT_TRUE(machine->ok());
    dev = test::OpenBiosDisk(0x80);
    ASSERT_TRUE(dev);
  }
  // Reads sectors 10..13 and 100..101 (each read from the disk), then ends
  // the log as closing the device does.
  std::vector<uint8_t> ReadAndClose() {
    std::vector<uint8_t> buf(4 * kSs);
    EXPECT_EQ(DevReadWrite(*dev, buf.data(), 4 * kSs, 10 * kSs, nullptr, kIoBypassCache | kIoNoKeep, 0), kDevOk);
    EXPECT_EQ(DevReadWrite(*dev, buf.data(), 2 * kSs, 100 * kSs, nullptr, kIoBypassCache | kIoNoKeep, 0), kDevOk);
    dev.reset();
    return test::ReadBytes(folder / "IO.DAT");
  }

  test::TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<test::ImageMachine> machine;
  test::DevicePtr dev;
};

TEST_F(IoLogTest, TheDataLogIsADumpClosedByItsCountAndCrc) {
  ASSERT_TRUE(DevRollbackFileOpen(dev.get(), u"T:\\IO.DAT", false, false));
  EXPECT_FALSE(DevIoLogState(*dev, 0, false, false)) << "one log at a time";
  const std::vector<uint8_t> file = ReadAndClose();
  ASSERT_GE(file.size(), kDumpHeaderBytes);
  const DumpFileHeader h = DumpHeaderParse(std::span<const uint8_t>(file.data(), kDumpHeaderBytes));
  EXPECT_EQ(h.magic, kDumpMagic);
  EXPECT_EQ(h.bytesPerSector, kSs);
  EXPECT_EQ(h.crc, Crc32(file.data() + kDumpHeaderBytes, file.size() - kDumpHeaderBytes));
  // Each delivered read is a record of the sectors it read, in order.
  size_t at = kDumpHeaderBytes;
  std::string runs;
  for (uint32_t i = 0; i < h.recordCount; ++i) {
    const DumpRecordHeader r =
        DumpRecordParse(std::span<const uint8_t, kDumpRecordHeaderBytes>(file.data() + at, kDumpRecordHeaderBytes));
    at += kDumpRecordHeaderBytes;
    ASSERT_LE(at + r.length, file.size());
    EXPECT_TRUE(std::equal(file.begin() + int64_t(at), file.begin() + int64_t(at + r.length),
                           bytes.begin() + r.position));
    runs += std::to_string(r.position / kSs) + "+" + std::to_string(r.length / kSs) + " ";
    at += r.length;
  }
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(runs, "10+4 100+2 ");
}

TEST_F(IoLogTest, TheRequestLogMarksOnlyItsLastRecord) {
  ASSERT_TRUE(DevRollbackFileOpen(dev.get(), u"T:\\IO.DAT", true, false));
  const std::vector<uint8_t> file = ReadAndClose();
  ASSERT_EQ(file.size(), kDumpHeaderBytes + 2 * 16);
  EXPECT_EQ(LoadLe32(file.data()), kIoLogMagic);
  const uint8_t* r = file.data() + kDumpHeaderBytes;
  EXPECT_EQ(LoadLe64(r), 10 * kSs);
  EXPECT_EQ(LoadLe32(r + 8), 4 * kSs);
  EXPECT_EQ(LoadLe32(r + 12), 0u);
  EXPECT_EQ(LoadLe64(r + 16), 100 * kSs);
  EXPECT_EQ(LoadLe32(r + 24), 2 * kSs);
  EXPECT_EQ(LoadLe32(r + 28), 1u);
}

// A file chosen before its device waits for it; raw, the data lies where
// it lies on the device.
TEST_F(IoLogTest, ARawLogOpenedBeforeItsDeviceHoldsTheDataInPlace) {
  ASSERT_TRUE(DevRollbackFileOpen(nullptr, u"T:\\IO.DAT", false, true));
  ASSERT_TRUE(DevRollbackFileOpen(dev.get(), nullptr, false, true));
  const std::vector<uint8_t> file = ReadAndClose();
  ASSERT_EQ(file.size(), 102 * kSs);
  EXPECT_TRUE(std::equal(file.begin() + 10 * kSs, file.begin() + 14 * kSs, bytes.begin() + 10 * kSs));
  EXPECT_TRUE(std::equal(file.begin() + 100 * kSs, file.end(), bytes.begin() + 100 * kSs));
  EXPECT_EQ(file[0], 0);
}

}  // namespace
}  // namespace zova
