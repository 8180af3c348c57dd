#include "device/ata_dma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/ata_commands.h"
#include "device/ata_units.h"
#include "device/dma_prd.h"
#include "device/hardware_test_machine.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr uint32_t kSectors = 400;

class AtaDma : public ::testing::Test {
 protected:
  std::vector<std::string> Disk(const std::string& faults, bool writable = true) {
    image.resize(kSectors * 512);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 512);
    folder.Write("disk.img", std::string(image.begin(), image.end()));
    std::string spec = (folder / "disk.img").string() + (writable ? ",rw" : "");
    if (!faults.empty()) {
      folder.Write("faults.txt", faults);
      spec += ",faults=" + (folder / "faults.txt").string();
    }
    return {"--disk", spec};
  }
  AtaChannelDesc Primary() {
    AtaChannelCount();
    return AtaUnitAt(0)->channel;
  }
  test::TempFolder folder;
  std::vector<uint8_t> image;
};

TEST_F(AtaDma, ReadsAndWritesThroughTheBusMaster) {
  test::HardwareMachine m(Disk("300 1 unc\n310 1 idnf\n"));
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = Primary();
  ASSERT_NE(ch.busMasterBase, 0);
  std::vector<uint8_t> got(256 * 512);
  // No tables yet: DMA is refused before anything reaches the drive.
  EXPECT_EQ(AtaRwSectors(2, true, true, 512, got.data(), 1, nullptr, 0, 10, ch), kAtaNotReady);
  DmaPrdBuild();
  ASSERT_TRUE(DmaState().ready);
  const uint32_t most = std::min<uint32_t>(DmaState().totalBytes / 512, 256);
  struct Case {
    uint32_t lba, count;
    int32_t result;
  } cases[] = {{0, 1, kAtaOk}, {5, most, kAtaOk}, {299, 2, kAtaUncorrectable}, {310, 1, kAtaNotFound}};
  for (const Case& c : cases) {
    std::fill(got.begin(), got.end(), 0xEE);
    EXPECT_EQ(AtaRwSectors(2, true, true, c.count * 512, got.data(), c.count, nullptr, c.lba, 10, ch), c.result)
        << c.lba;
    if (c.result == kAtaOk) {
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.count * 512, image.begin() + c.lba * 512)) << c.lba;
    }
  }
  // A request beyond what the tables cover is refused rather than cut.
  std::vector<uint8_t> big(DmaState().totalBytes + 512);
  EXPECT_EQ(AtaRwSectors(2, true, true, uint32_t(big.size()), big.data(), uint32_t(big.size() / 512), nullptr, 0,
                         10, ch),
            kAtaNotReady);

  std::vector<uint8_t> pattern(4 * 512, 0x5A);
  ASSERT_EQ(AtaRwSectors(3, true, true, 4 * 512, pattern.data(), 4, nullptr, 20, 10, ch), kAtaOk);
  std::vector<uint8_t> back(4 * 512);
  ASSERT_EQ(AtaRwSectors(2, false, true, 4 * 512, back.data(), 4, nullptr, 20, 10, ch), kAtaOk);
  EXPECT_EQ(back, pattern);
}

TEST_F(AtaDma, AFailedReadStillHandsBackWhatArrived) {
  test::HardwareMachine m(Disk("60 1 unc\n"));
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = Primary();
  DmaPrdBuild();
  ASSERT_TRUE(DmaState().ready);
  std::vector<uint8_t> got(100 * 512, 0xEE);
  EXPECT_EQ(AtaRwSectors(2, true, true, uint32_t(got.size()), got.data(), 100, nullptr, 0, 10, ch),
            kAtaUncorrectable);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 60 * 512, image.begin()));
}

// A disk attached without rw refuses writes the same way by DMA as by PIO:
// write protected, which is not worth a retry.
TEST_F(AtaDma, AReadOnlyDiskRefusesDmaWritesAsWriteProtected) {
  test::HardwareMachine m(Disk("", false));
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = Primary();
  DmaPrdBuild();
  ASSERT_TRUE(DmaState().ready);
  std::vector<uint8_t> pattern(4 * 512, 0x5A);
  for (const bool dma : {false, true}) {
    SCOPED_TRACE(dma ? "DMA" : "PIO");
    EXPECT_EQ(AtaRwSectors(3, dma, true, 4 * 512, pattern.data(), 4, nullptr, 20, 10, ch), kAtaWriteProtected);
  }
  EXPECT_TRUE(test::ReadBytes(folder / "disk.img") == image);
}

// A slow sector keeps the drive busy for its time while the driver polls:
// within the timeout it reads, by PIO and by DMA, like any other.
TEST_F(AtaDma, ASlowSectorReadsWithinTheTimeout) {
  constexpr uint32_t kSecond = 100;  // timeouts count 10 ms units
  test::HardwareMachine m(Disk("300 1 slow=250\n"));
  ASSERT_TRUE(m.ok());
  AtaChannelDesc ch = Primary();
  DmaPrdBuild();
  ASSERT_TRUE(DmaState().ready);
  for (const bool dma : {false, true}) {
    SCOPED_TRACE(dma ? "DMA" : "PIO");
    std::vector<uint8_t> got(4 * 512, 0xEE);
    ASSERT_EQ(AtaRwSectors(2, dma, true, uint32_t(got.size()), got.data(), 4, nullptr, 298, kSecond, ch), kAtaOk);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + 298 * 512));
  }
}

}  // namespace
}  // namespace zova
