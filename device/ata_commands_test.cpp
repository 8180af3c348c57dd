#include "device/ata_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/ata_regs.h"
#include "device/ata_wait.h"
#include "device/test_image_machine.h"

namespace zova {
namespace {

constexpr uint32_t kSectors = 80;

AtaChannelDesc PrimaryMaster() {
  AtaChannelDesc ch;
  ch.commandBase = 0x1F0;
  ch.controlPort = 0x3F6;
  return ch;
}

class AtaCommands : public ::testing::Test {
 protected:
  std::string MakeDisk(const std::string& faults) {
    image_.resize(kSectors * 512);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = uint8_t(i * 13 + i / 512);
    dir_.Write("disk.img", std::string(image_.begin(), image_.end()));
    std::string spec = (dir_ / "disk.img").string();
    if (!faults.empty()) {
      dir_.Write("faults.txt", faults);
      spec += ",faults=" + (dir_ / "faults.txt").string();
    }
    WaitCalibration& w = AtaWaitState();
    w.loopBlocksPerUnit = 1;
    w.tscUnitsPer10Ms = 0;
    return spec;
  }
  test::TempFolder dir_;
  std::vector<uint8_t> image_;
};

TEST_F(AtaCommands, IdentifyGivesModelAndSize) {
  test::ImageMachine m({MakeDisk("")}, "");
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = PrimaryMaster();
  DeviceIdentity id;
  ASSERT_TRUE(AtaIdentifyChannel(ch, id, 10));
  EXPECT_STREQ(id.model, "ZOVA EMULATED DISK");
  EXPECT_EQ(id.totalSectors, int64_t(kSectors));
  EXPECT_EQ(id.bytesPerSector, 512u);
  EXPECT_EQ(id.packetDevice, 0);
  EXPECT_EQ(id.identifyPresent, 1);
  EXPECT_NE(id.serial[0], ' ');

  AtaChannelDesc empty = PrimaryMaster();
  empty.commandBase = 0x170;
  empty.controlPort = 0x376;
  EXPECT_FALSE(AtaIdentifyChannel(empty, id, 10));
  EXPECT_EQ(id.model[0], 0);
}

TEST_F(AtaCommands, PioReadsEqualTheImageAndFaultsMapToStatus) {
  test::ImageMachine m({MakeDisk("30 2 unc\n40 1 idnf\n")}, "");
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = PrimaryMaster();
  struct Case {
    uint32_t lba, count;
    int32_t result;
  } cases[] = {{0, 1, kAtaOk}, {3, 17, kAtaOk}, {31, 1, kAtaUncorrectable}, {28, 4, kAtaUncorrectable},
               {40, 1, kAtaNotFound}, {79, 1, kAtaOk}};
  for (const Case& c : cases) {
    std::vector<uint8_t> got(c.count * 512);
    EXPECT_EQ(AtaRwSectors(2, false, true, uint32_t(got.size()), got.data(), c.count, nullptr, c.lba, 10, ch),
              c.result)
        << c.lba;
    if (c.result == kAtaOk) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), image_.begin() + c.lba * 512)) << c.lba;
      EXPECT_EQ(ch.lastStatus & kAtaStatusErr, 0);
    } else {
      EXPECT_TRUE(ch.lastStatus & kAtaStatusErr) << c.lba;
    }
  }
}

TEST_F(AtaCommands, AddressesThatNeed48BitCommands) {
  test::ImageMachine m({MakeDisk("")}, "");
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = PrimaryMaster();
  std::vector<uint8_t> buf(257 * 512);
  const uint32_t high = 1;
  struct Case {
    uint32_t lba, count;
    const uint32_t* high;
  } needs48[] = {
      {0, 257, nullptr},
      {0x10000000, 1, nullptr},
      {0, 1, &high},
      // A run that starts below the 28-bit limit but ends past it.
      {0x0FFFFFFF, 2, nullptr},
  };
  for (const Case& c : needs48)
    EXPECT_EQ(AtaRwSectors(2, false, false, c.count * 512, buf.data(), c.count, c.high, c.lba, 10, ch),
              kAtaNeeds48Bit)
        << c.lba << " " << c.count;
  // 256 sectors fit a 28-bit command (count register 0).
  EXPECT_EQ(AtaRwSectors(2, false, false, 256 * 512, buf.data(), 256, nullptr, 0, 10, ch), kAtaNotFound);
  EXPECT_EQ(AtaRwSectors(2, false, true, 0, buf.data(), 0, nullptr, 0, 10, ch), kAtaNotReady);
}

TEST_F(AtaCommands, LargeReadWith48BitCommand) {
  test::ImageMachine m({MakeDisk("")}, "");
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = PrimaryMaster();
  std::vector<uint8_t> got(kSectors * 512);
  const uint32_t high = 0;
  ASSERT_EQ(AtaRwSectors(2, false, true, uint32_t(got.size()), got.data(), kSectors, &high, 0, 10, ch), kAtaOk);
  EXPECT_EQ(got, image_);
}

TEST(AtaStatus, RegistersMapToBiosCodes) {
  struct Case {
    uint8_t command, status, error;
    int32_t code;
  } cases[] = {
      {0x20, 0x50, 0x00, kAtaOk},
      {0x20, 0x51, 0x04, kAtaAborted},
      {0x20, 0x51, 0x44, kAtaAborted},
      {0x30, 0x51, 0x40, kAtaWriteProtected},
      {0x34, 0x51, 0x40, kAtaWriteProtected},
      {0xCA, 0x51, 0x40, kAtaWriteProtected},
      {0x35, 0x51, 0x40, kAtaWriteProtected},
      {0x20, 0x51, 0x40, kAtaUncorrectable},
      {0x20, 0x51, 0x10, kAtaNotFound},
      {0x20, 0x51, 0x20, kAtaMediaChanged},
      {0x20, 0x51, 0x08, kAtaMediaChanged},
      {0x20, 0x71, 0x00, kAtaDeviceFault},
      {0x20, 0x51, 0x02, kAtaNoMedia},
      {0x20, 0x51, 0x00, kAtaOtherError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AtaStatusFromRegisters(c.command, c.status, c.error), c.code)
        << int(c.command) << " " << int(c.status) << " " << int(c.error);
}

TEST(AtaIdentify, ParsesTextsGeometryAndPacketDevices) {
  uint8_t data[512] = {};
  auto put = [&](int word, uint16_t v) {
    data[2 * word] = uint8_t(v);
    data[2 * word + 1] = uint8_t(v >> 8);
  };
  auto text = [&](int word, const char* s, int bytes) {
    for (int i = 0; i < bytes; i += 2) put(word + i / 2, uint16_t(uint8_t(s[i]) << 8 | uint8_t(s[i + 1])));
  };
  text(27, "  MODEL X                               ", 40);
  text(23, "        ", 8);
  text(10, "SN123               ", 20);
  put(1, 1000);
  put(3, 16);
  put(6, 63);
  put(60, 0x5678);
  put(61, 0x0012);
  put(83, 0x4400);
  put(100, 0x1111);
  put(101, 0x0002);
  put(106, 0x5000);
  put(117, 0x0800);  // 2 x 2048 words = 4096 bytes
  DeviceIdentity id;
  AtaIdentifyParse(data, id);
  EXPECT_STREQ(id.model, "MODEL X");
  EXPECT_STREQ(id.revision, "");
  EXPECT_STREQ(id.serial, "SN123");
  EXPECT_EQ(id.cylinders, 1000);
  EXPECT_EQ(id.heads, 16u);
  EXPECT_EQ(id.sectorsPerTrack, 63u);
  EXPECT_EQ(id.lba48, 1);
  EXPECT_EQ(id.totalSectors, 0x21111);
  EXPECT_EQ(id.bytesPerSector, 4096u);

  put(83, 0xC400);  // bit 15 set: the word is not valid
  put(106, 0);
  DeviceIdentity plain;
  AtaIdentifyParse(data, plain);
  EXPECT_EQ(plain.lba48, 0);
  EXPECT_EQ(plain.totalSectors, 0x125678);
  EXPECT_EQ(plain.bytesPerSector, 512u);

  put(0, 0x8580);
  DeviceIdentity cd;
  AtaIdentifyParse(data, cd);
  EXPECT_EQ(cd.packetDevice, 1);
  EXPECT_EQ(cd.bytesPerSector, 2048u);
  EXPECT_EQ(cd.heads, 64u);
  EXPECT_EQ(cd.totalSectors, 0);
}

}  // namespace
}  // namespace zova
