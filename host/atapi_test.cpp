/*
 * Sends packets to the emulated CD drive through its ATA registers and checks the data, DRQ block
 * sizes, status, error and reason that come back. The fixture builds a whole machine with a hard
 * disk, a small ISO and a larger sparse image, while the medium error test wires up its own drive
 * and controller around a disc with a fault map. Tests that provoke a failure follow it with
 * REQUEST SENSE, and that order matters because reading the sense clears it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ata_registers.h"
#include "host/atapi_drive.h"
#include "host/ide_controller.h"
#include "host/scsi_cdrom.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::AtaHost;
using storagetest::Disk;
using storagetest::FixtureIso;
using storagetest::kPrimary;
using storagetest::kPrimaryControl;
using storagetest::kSecondary;
using storagetest::kSecondaryControl;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

constexpr int kCd = 1;  // the CD drive is the primary slave
// Compared with the whole status register, so a leftover BSY, DRQ or ERR bit fails the check too.
constexpr uint8_t kDone = kAtaStatusDrdy;
constexpr uint8_t kFailed = kAtaStatusDrdy | kAtaStatusErr;
// Blocks run from 0 to 259 (103h), and the lead-out is at 260 (104h); both numbers return in the
// expected replies below.
constexpr uint32_t kFixtureBlocks = 260;

// The range must lie inside v, since nothing here checks it.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t first, size_t n) {
  return std::vector<uint8_t>(v.begin() + first, v.begin() + first + n);
}

// Address and count go high byte first, in bytes 2-5 and 7-8: block 16, count 3 gives 0, 0, 0, 16
// and 0, 3.
std::vector<uint8_t> Read10(uint32_t lba, uint16_t count) {
  return {kScsiRead10,  0, uint8_t(lba >> 24),  uint8_t(lba >> 16), uint8_t(lba >> 8),
          uint8_t(lba), 0, uint8_t(count >> 8), uint8_t(count)};
}

// Byte 4 is the allocation length; 18 bytes reach past the sense key in byte 2 and the additional
// sense code in byte 12.
std::vector<uint8_t> RequestSense() { return {kScsiRequestSense, 0, 0, 0, 18}; }

class AtapiTest : public ::testing::Test {
 protected:
  AtapiTest()
      : iso_(FixtureIso(files_)),
        image_(TempDiskFiles::ReadBack(iso_)),
        m_(Options()),
        ata_(m_, kPrimary, kPrimaryControl) {}

  MachineOptions Options() {
    MachineOptions o;
    // The hard disk takes the primary master position, which puts the first CD image on the slave.
    o.disks = {Disk(PatternedDisk(files_, "disk.img", 16))};
    // The second image is about 1 GB, more than a CD holds, so that drive should report a DVD
    // profile. It answers as the master of the secondary channel.
    o.cdroms = {iso_, files_.sparse("dvd.iso", 2048ull * 500000)};
    return o;
  }

  // Declaration order is construction order: the ISO needs files_, the machine's options need both
  // files_ and iso_, and ata_ needs the machine.
  TempDiskFiles files_;
  std::string iso_;
  std::vector<uint8_t> image_;
  StorageMachine m_;
  AtaHost ata_;
};

TEST_F(AtapiTest, IdentifyDeviceAbortsWithThePacketSignature) {
  ata_.select(kCd);
  ata_.command(kAtaCmdIdentify);
  EXPECT_EQ(ata_.status() & (kAtaStatusErr | kAtaStatusDrq | kAtaStatusBsy), kAtaStatusErr);
  EXPECT_EQ(ata_.error(), kAtaErrorAbrt);
  EXPECT_EQ(ata_.reg(kAtaLbaMidRegister), kAtapiSignatureMid);
  EXPECT_EQ(ata_.reg(kAtaLbaHighRegister), kAtapiSignatureHigh);

  ata_.command(kAtaCmdIdentifyPacket);
  const std::vector<uint8_t> id = ata_.pioIn(1, 512);
  ASSERT_EQ(id.size(), 512u);
  EXPECT_EQ(id[0] | id[1] << 8, 0x85C0) << "ATAPI CD-ROM, removable, 12-byte packets";
  // Bit 8 of word 49 announces DMA, which must stay clear because the drive refuses a PACKET with
  // the DMA feature set.
  EXPECT_EQ((id[98] | id[99] << 8) & 0x0100, 0) << "no DMA";
  std::string model;
  // Identify strings keep the first character of each pair in the high byte of the word, so the
  // two bytes are swapped back. Words 27-46 hold 40 characters, of which the name fills 20.
  for (size_t w = 27; w < 47; ++w) model += {char(id[2 * w + 1]), char(id[2 * w])};
  EXPECT_EQ(model.substr(0, 20), "ZOVA EMULATED CD-ROM");
  EXPECT_EQ(ata_.status(), kDone);
}

TEST_F(AtapiTest, ReadsComeInDrqBlocksOfTheByteCountLimit) {
  // A limit of 0x1800 + 100 has room for three whole blocks, so 6144 bytes come at once. A limit
  // of 1000 is smaller than a block, which then arrives as 1000 + 1000 + 48.
  struct Case {
    const char* what;
    std::vector<uint8_t> cdb;
    uint16_t limit;
    std::vector<uint16_t> blocks;
  } cases[] = {
      {"one block per DRQ", Read10(16, 3), 2048, {2048, 2048, 2048}},
      {"whole blocks up to the limit", Read10(16, 3), 0x1800 + 100, {0x1800}},
      {"blocks split below 2048", Read10(16, 1), 1000, {1000, 1000, 48}},
      {"READ(12)", {kScsiRead12, 0, 0, 0, 0, 16, 0, 0, 0, 2}, 0x8000, {4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AtaHost::PacketResult r = ata_.packet(kCd, c.cdb, c.limit);
    EXPECT_EQ(r.blockBytes, c.blocks);
    size_t total = 0;
    for (uint16_t n : c.blocks) total += n;
    EXPECT_EQ(r.data, Slice(image_, 16 * 2048, total));
    EXPECT_EQ(r.status, kDone);
    EXPECT_EQ(r.reason, kAtapiReasonComplete);
  }
  // Block 16 of an ISO 9660 image starts with a volume descriptor carrying this mark, which shows
  // that the reads above compared real disc contents.
  EXPECT_EQ(Slice(image_, 16 * 2048 + 1, 5), (std::vector<uint8_t>{'C', 'D', '0', '0', '1'}));
}

TEST_F(AtapiTest, DescribingCommandsAnswerForTheDisc) {
  const AtaHost::PacketResult capacity = ata_.packet(kCd, {kScsiReadCapacity10}, 8);
  // The last block number, 103h = 259, not the block count, then the block size 800h = 2048.
  EXPECT_EQ(capacity.data, (std::vector<uint8_t>{0, 0, 0x01, 0x03, 0, 0, 0x08, 0}));

  const AtaHost::PacketResult inquiry = ata_.packet(kCd, {kScsiInquiry, 0, 0, 0, 36}, 0x100);
  ASSERT_EQ(inquiry.data.size(), 36u);
  EXPECT_EQ(inquiry.data[0], 0x05);
  EXPECT_EQ(inquiry.data[1], 0x80);
  // The vendor field is padded to 8 characters and the 15-character product name follows, so the
  // text ends at byte 31.
  EXPECT_EQ(std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 31), "ZOVA    EMULATED CD-ROM");

  // A limit of 0 is fine here because no data phase follows.
  const AtaHost::PacketResult ready = ata_.packet(kCd, {kScsiTestUnitReady}, 0);
  EXPECT_TRUE(ready.data.empty());
  EXPECT_EQ(ready.status, kDone);

  // One data track from block 0, the lead-out after the last block.
  const AtaHost::PacketResult toc = ata_.packet(kCd, {kScsiReadToc, 0, 0, 0, 0, 0, 0, 0x03, 0x24}, 804);
  // The length 18 leaves out its own two bytes: 2 for the first and last track plus two
  // descriptors of 8. The lead-out AAh starts at 0104h = 260.
  EXPECT_EQ(toc.data,
            (std::vector<uint8_t>{0, 18, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0, 0, 0x14, 0xAA, 0, 0, 0, 0x01, 0x04}));
  const AtaHost::PacketResult msf = ata_.packet(kCd, {kScsiReadToc, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24}, 804);
  // MSF addresses start 150 frames in, at 75 frames a second: block 0 is 0:02:00, and the lead-out
  // is 260 + 150 = 410 frames, or 0:05:35.
  EXPECT_EQ(Slice(msf.data, 4, 16), (std::vector<uint8_t>{0, 0x14, 1, 0, 0, 0, 2, 0, 0, 0x14, 0xAA, 0, 0, 0, 5, 35}));
  EXPECT_EQ(ata_.packet(kCd, {kScsiReadToc, 0, 0, 0, 0, 0, 2, 0x03, 0x24}, 804).error >> 4, kSenseIllegalRequest)
      << "no track 2";

  // GET CONFIGURATION as drivers ask: current features from 0010h.
  const std::vector<uint8_t> config = {kScsiGetConfiguration, 0x01, 0x00, 0x10, 0, 0, 0, 0, 28};
  const AtaHost::PacketResult cd = ata_.packet(kCd, config, 28);
  // The length 24 counts what follows its four bytes: 4 of header, 12 for the first feature and 8
  // for the second.
  EXPECT_EQ(cd.data, (std::vector<uint8_t>{0,    0,    0,    24, 0, 0, 0x00, 0x08,  // header: profile CD-ROM
                                           0x00, 0x10, 0x01, 8,  0, 0, 0x08, 0,    0, 1, 0, 0,  // random readable
                                           0x00, 0x1E, 0x01, 4,  0, 0, 0,    0}));              // CD read
  AtaHost secondary(m_, kSecondary, kSecondaryControl);
  const AtaHost::PacketResult dvd = secondary.packet(0, config, 28);
  ASSERT_GE(dvd.data.size(), 8u);
  EXPECT_EQ(dvd.data[6] << 8 | dvd.data[7], 0x0010) << "a larger disc is a DVD-ROM";
}

TEST_F(AtapiTest, FailedPacketsCarryTheSenseKeyAndLeaveTheirSense) {
  struct Case {
    const char* what;
    std::vector<uint8_t> cdb;
    uint16_t limit;
    uint8_t asc;
  } cases[] = {
      {"past the end", Read10(kFixtureBlocks - 1, 2), 0x1000, 0x21},
      {"a write to a CD-ROM", {kScsiWrite10, 0, 0, 0, 0, 0, 0, 0, 1}, 0x1000, 0x20},
      {"no byte count limit", Read10(0, 1), 0, 0x24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AtaHost::PacketResult r = ata_.packet(kCd, c.cdb, c.limit);
    // Even the read that starts on the valid block 259 must deliver nothing when its range runs
    // past the end.
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(r.status, kFailed);
    EXPECT_EQ(r.error, (kSenseIllegalRequest << 4) | kAtaErrorAbrt);
    EXPECT_EQ(r.reason, kAtapiReasonComplete);
    const AtaHost::PacketResult sense = ata_.packet(kCd, RequestSense(), 18);
    ASSERT_EQ(sense.data.size(), 18u);
    EXPECT_EQ(sense.data[0], 0x70);
    EXPECT_EQ(sense.data[2], kSenseIllegalRequest);
    EXPECT_EQ(sense.data[12], c.asc);
    EXPECT_EQ(ata_.packet(kCd, RequestSense(), 18).data[2], kSenseNoSense) << "REQUEST SENSE clears it";
  }
}

TEST_F(AtapiTest, AResetIsReportedOnceAsAUnitAttention) {
  for (bool deviceReset : {false, true}) {
    SCOPED_TRACE(deviceReset ? "DEVICE RESET" : "SRST");
    if (deviceReset) {
      ata_.select(kCd);
      ata_.command(kAtaCmdDeviceReset);
    } else {
      ata_.control(kAtaControlSrst);
      ata_.control(0);
    }
    ata_.select(kCd);
    // DRDY stays clear after a reset, so the whole status register reads zero.
    EXPECT_EQ(ata_.status(), 0x00);
    const std::vector<uint8_t> config = {kScsiGetConfiguration, 0x01, 0x00, 0x10, 0, 0, 0, 0, 28};
    // It must also leave the unit attention pending, or the READ that follows would succeed.
    EXPECT_EQ(ata_.packet(kCd, config, 28).status, kDone) << "GET CONFIGURATION does not report it";
    const AtaHost::PacketResult first = ata_.packet(kCd, Read10(16, 1), 2048);
    EXPECT_EQ(first.error >> 4, kSenseUnitAttention);
    EXPECT_TRUE(first.data.empty());
    const AtaHost::PacketResult sense = ata_.packet(kCd, RequestSense(), 18);
    EXPECT_EQ(sense.data[2], kSenseUnitAttention);
    EXPECT_EQ(sense.data[12], 0x29);
    // The same READ now works, which shows that the attention was reported once and then dropped.
    EXPECT_EQ(ata_.packet(kCd, Read10(16, 1), 2048).data, Slice(image_, 16 * 2048, 2048));
  }
}

TEST(AtapiMediumTest, AnUnreadableBlockEndsTheReadWithAMediumError) {
  TempDiskFiles files;
  DiskSpec spec;
  spec.path = PatternedDisk(files, "scratched.iso", 40, 2048);
  // Block 21, a run of one, is uncorrectable.
  spec.faultFile = files.writeText("scratched.map", "21 1 unc\n");
  spec.sectorSize = 2048;
  spec.sectorSizeGiven = true;
  std::string error;
  std::unique_ptr<EmulatedDisk> disc = EmulatedDisk::Open(spec, error);
  ASSERT_TRUE(disc) << error;
  const std::vector<uint8_t> image = TempDiskFiles::ReadBack(spec.path);
  ManualClock clock;
  LowMemory mem;
  PortBus bus;
  // Each object here refers to an earlier one, so this order keeps the disc, target and drive
  // alive for as long as the controller uses them.
  ScsiCdrom target(*disc);
  AtapiDrive drive(clock, target);
  IdeController controller(mem, IdeControllerPorts{});
  controller.channel(0).attach(0, &drive, false);
  controller.install(bus);
  AtaHost ata(bus, kPrimary, kPrimaryControl);

  const AtaHost::PacketResult r = ata.packet(0, Read10(20, 4), 2048);
  EXPECT_EQ(r.data, Slice(image, 20 * 2048, 2048)) << "the block before the bad one arrives";
  EXPECT_EQ(r.status, kFailed);
  // Only an illegal request adds ABRT, so the low four bits are zero here.
  EXPECT_EQ(r.error, kSenseMediumError << 4);
  const AtaHost::PacketResult sense = ata.packet(0, RequestSense(), 18);
  // F0h is the usual 70h with the valid bit set; the block number then sits in bytes 3-6, high
  // byte first, so 21 shows up in byte 6.
  EXPECT_EQ(sense.data[0], 0xF0) << "valid information field";
  EXPECT_EQ(sense.data[2], kSenseMediumError);
  EXPECT_EQ(sense.data[6], 21) << "the failing block";
  EXPECT_EQ(sense.data[12], 0x11);
}

}  // namespace
}  // namespace zova
