/*
 * Runs the packet-device code against an emulated machine whose CD drive holds a disc image, and
 * compares the results with that image. Identification comes first, because the channel
 * description it fills in is what the reads, the table of contents and the reset work on. The
 * parser of the table of contents is also tested alone, on a response built by hand.
 */
#include "device/atapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "device/ata_commands.h"
#include "device/ata_units.h"
#include "device/hardware_test_machine.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr uint32_t kCd = 2048;
// Hundredths of a second; generous, so a loaded machine does not time out.
constexpr uint32_t kWait = 500;

class Atapi : public ::testing::Test {
 protected:
  void SetUp() override {
    iso = folder.Unpack("local/hfsplus-hybrid-apm2048.iso.xz", "cd.iso");
    ASSERT_FALSE(iso.empty());
    bytes = test::ReadBytes(iso);
  }
  test::TempFolder folder;
  std::filesystem::path iso;
  std::vector<uint8_t> bytes;
};

TEST_F(Atapi, DetectionReadsAndTableOfContents) {
  test::HardwareMachine m({"--cdrom", iso.string()});
  ASSERT_TRUE(m.ok());
  ASSERT_GE(AtaChannelCount(), 1);
  DeviceIdentity id;
  ASSERT_TRUE(AtaIdentifyUnit(0, id, kWait, kWait));
  EXPECT_EQ(id.packetDevice, 1);
  EXPECT_EQ(id.bytesPerSector, kCd);
  EXPECT_EQ(id.totalSectors, int64_t(bytes.size() / kCd));
  EXPECT_EQ(id.profileKnown, 1);
  EXPECT_EQ(id.currentProfile, 0x0008);
  const AtaChannelDesc& ch = id.channel;

  // 32 sectors are 65,536 bytes, more than the byte-count register holds.
  struct Case {
    uint32_t lba, count;
  } reads[] = {{0, 1}, {16, 32}, {uint32_t(bytes.size() / kCd) - 3, 3}};
  for (const Case& c : reads) {
    std::vector<uint8_t> got(c.count * kCd, 0xEE);
    ASSERT_EQ(AtapiReadSectors(2, ch, kWait, uint32_t(got.size()), got.data(), c.count, c.lba, false, kWait), 0) << c.lba;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + c.lba * kCd)) << c.lba;
  }
  std::vector<uint8_t> one(kCd);
  // The first address past the end, a write (operation 3) and a count of zero each fail with a
  // status of their own.
  EXPECT_EQ(AtapiReadSectors(2, ch, kWait, kCd, one.data(), 1, uint32_t(bytes.size() / kCd), false, kWait), 5);
  EXPECT_EQ(AtapiReadSectors(3, ch, kWait, kCd, one.data(), 1, 0, false, kWait), 1);
  EXPECT_EQ(AtapiReadSectors(2, ch, kWait, kCd, one.data(), 0, 0, false, kWait), kAtaNotReady);
  // The failed reads left the drive ready for the next command.
  EXPECT_EQ(AtapiReadSectors(2, ch, kWait, kCd, one.data(), 1, 0, false, kWait), 0);

  TocRecord toc;
  ASSERT_TRUE(AtapiReadToc(ch, 10, 10, toc));
  EXPECT_EQ(toc.firstTrack, 1);
  EXPECT_EQ(toc.lastTrack, 1);
  EXPECT_EQ(toc.tracks[0].track, 1);
  EXPECT_EQ(toc.tracks[0].startLba, 0u);
  // The entry behind the last track tells where the data ends, here the image's sector count.
  EXPECT_EQ(toc.tracks[1].startLba, uint32_t(bytes.size() / kCd));

  // A packet device keeps DRDY clear after a reset; the channel still resets.
  EXPECT_TRUE(AtaChannelReset(ch));
  EXPECT_TRUE(AtaIdentifyUnit(0, id, kWait, kWait));
}

TEST(TocFromBytes, ShortAndOverlongLengths) {
  uint8_t data[4 + 3 * 8] = {};
  data[2] = 1;
  data[3] = 2;
  for (int i = 0; i < 3; ++i) {
    // A descriptor has its track number at byte 2 and its big-endian start at byte 4: 0, 100 and
    // 200.
    data[4 + 8 * i + 2] = uint8_t(i + 1);
    StoreBe32(data + 4 + 8 * i + 4, uint32_t(100 * i));
  }
  TocRecord toc;
  // The length leaves out its own two bytes, so 8 ends the data after 10, short of the 12 that the
  // header and one descriptor take. Even the track numbers then stay 0.
  StoreBe16(data, 8);
  TocFromBytes(data, sizeof data, toc);
  EXPECT_EQ(toc.firstTrack, 0);
  EXPECT_EQ(toc.lastTrack, 0);
  // Claims 400 bytes, only 28 arrived: cut to what arrived.
  StoreBe16(data, 400);
  TocFromBytes(data, sizeof data, toc);
  EXPECT_EQ(toc.dataLength, 26);
  EXPECT_EQ(toc.lastTrack, 2);
  EXPECT_EQ(toc.tracks[2].startLba, 200u);
  // A fourth descriptor would begin at byte 28, just past the array.
  EXPECT_EQ(toc.tracks[3].startLba, 0u);
}

}  // namespace
}  // namespace zova
