/*
 * Runs the MSCDEX, DOS and ASPI back ends against emulated machines built from disk images. Each
 * test sets up its HardwareMachine first and stops if that fails, since the back-end calls need
 * its drives. Expected values come from the image's own bytes and size or from the sizes given to
 * the machine. Requests just past a limit are paired with ones just inside it.
 */
#include "device/service_backends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/aspi_backend.h"
#include "device/ata_commands.h"
#include "device/dos_backend.h"
#include "device/hardware_test_machine.h"
#include "device/mscdex_backend.h"
#include "host/storage_hardware.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr uint32_t kCd = 2048;
constexpr int kDriveD = 3;

TEST(Mscdex, VolumeDescriptorsSectorsAndTracks) {
  test::TempFolder folder;
  const std::filesystem::path iso = folder.Unpack("local/hfsplus-hybrid-apm2048.iso.xz", "cd.iso");
  ASSERT_FALSE(iso.empty());
  const std::vector<uint8_t> bytes = test::ReadBytes(iso);
  const uint32_t total = uint32_t(bytes.size() / kCd);
  test::HardwareMachine m({"--cdrom", iso.string()});
  ASSERT_TRUE(m.ok());
  const int cd = CdromDriveNumbers(m.options()).at(0);
  ASSERT_TRUE(MscdexDriveCheck(cd));
  EXPECT_FALSE(MscdexDriveCheck(cd + 1));
  DeviceIdentity id;
  ASSERT_TRUE(MscdexDescribe(cd, id));
  EXPECT_EQ(id.totalSectors, int64_t(total));

  // A descriptor address names the sector: 40000010h is the primary volume
  // descriptor at sector 16.
  struct Case {
    uint32_t start;
    int32_t result;
    uint32_t sector;
  } cases[] = {{0x40000010, 0, 16}, {0x40000011, 0, 17}, {0x4000000F, kAtaNotReady, 0},
               {0x40010000, kAtaNotReady, 0}, {0x40000000 | 0x00010010, kAtaNotReady, 0}, {5, 0, 5}};
  // With 40000000h set, the low part names a sector from 16 up: 4000000Fh and addresses from
  // 40010000h are refused. Without it, 5 is plain sector 5.
  for (const Case& c : cases) {
    // The filler differs from a cleared buffer, so a read that reports success without storing
    // anything does not pass for zeros.
    std::vector<uint8_t> got(kCd, 0xEE);
    EXPECT_EQ(MscdexRead(2, cd, kCd, got.data(), 1, c.start), c.result) << std::hex << c.start;
    if (c.result == 0) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + c.sector * kCd)) << std::hex << c.start;
    }
  }
  std::vector<uint8_t> run(3 * kCd, 0xEE);
  ASSERT_EQ(MscdexRead(2, cd, kCd, run.data(), 3, 0x40000010), 0);
  EXPECT_TRUE(std::equal(run.begin(), run.end(), bytes.begin() + 16 * kCd));
  // The first sector is still addressable, but the second would be 40010000h, which the table
  // above shows refused; the whole run fails.
  EXPECT_EQ(MscdexRead(2, cd, kCd, run.data(), 2, 0x4000FFFF), kAtaNotReady);
  std::vector<uint8_t> block(kCd);
  // Kind 3 is a write, which the CD service refuses with 3.
  EXPECT_EQ(MscdexRead(3, cd, kCd, block.data(), 1, 0), 3);
  // Sectors run from 0 to total - 1, so total is the first one past the disc.
  EXPECT_NE(MscdexRead(2, cd, kCd, block.data(), 1, total), 0);

  TocRecord toc;
  ASSERT_TRUE(MscdexReadToc(cd, toc));
  EXPECT_EQ(toc.firstTrack, 1);
  EXPECT_EQ(toc.lastTrack, 1);
  EXPECT_EQ(toc.dataLength, 18);  // the track and the lead-out
  EXPECT_EQ(toc.tracks[0].track, 1);
  EXPECT_EQ(toc.tracks[0].startLba, 0u);
  // The entry after the only track is the lead-out, which starts where the data ends.
  EXPECT_EQ(toc.tracks[1].startLba, total);
}

TEST(DosDrives, GeometryFromTheBootSectorOrTheParameterBlock) {
  test::TempFolder folder;
  const std::filesystem::path fat = folder.Unpack("local/fat16.img.xz", "fat.img");
  ASSERT_FALSE(fat.empty());
  // The image has 200 sectors but drive E covers just its first 100, so the limits checked below
  // are the drive's and not the image's.
  folder.Write("zero.img", std::string(200 * 512, '\0'));
  test::HardwareMachine m({"--disk", fat.string(), "--disk", (folder / "zero.img").string() + ",rw", "--drive",
                           "D=0@0+16384", "--drive", "E=1@0+100"});
  ASSERT_TRUE(m.ok());
  DosDriveGeometryRecord g;
  ASSERT_TRUE(DosDriveGeometry(kDriveD, g));
  EXPECT_EQ(g.bytesPerSector, 512);
  EXPECT_EQ(g.totalSectors, 16384u);
  // The parameter block gives 1 head, as drive E shows below, so another value proves that the
  // boot sector was used.
  EXPECT_NE(g.heads, 1);
  // An empty boot sector: the parameter block speaks.
  ASSERT_TRUE(DosDriveGeometry(kDriveD + 1, g));
  EXPECT_EQ(g.bytesPerSector, 512);
  EXPECT_EQ(g.heads, 1);
  EXPECT_EQ(g.sectorsPerTrack, 63);
  EXPECT_EQ(g.totalSectors, 100u);
  DeviceIdentity id;
  ASSERT_TRUE(DosFat32Describe(kDriveD + 1, id));
  // The same drive shows 1 head through DosDriveGeometry and 16 here: the two calls do not share
  // their geometry.
  EXPECT_EQ(id.heads, 16u);
  EXPECT_EQ(id.totalSectors, 100);
  EXPECT_EQ(id.lba48, 1);
  // A drive DOS does not know.
  EXPECT_FALSE(DosDriveGeometry(20, g));
  EXPECT_FALSE(DosFat32Describe(20, id));

  EXPECT_TRUE(DosVolumeLock(kDriveD + 1));
  EXPECT_TRUE(DosVolumeUnlock(kDriveD + 1));
  std::vector<uint8_t> data(2 * 512, 0xA5), back(2 * 512);
  // Writing through one service and reading through the other shows that both number the drive's
  // sectors alike.
  ASSERT_EQ(DosAbsDiskRw(3, kDriveD + 1, 512, data.data(), 2, 10), 0);
  ASSERT_EQ(DosFat32AbsRw(2, kDriveD + 1, 512, back.data(), 2, 10), 0);
  EXPECT_EQ(back, data);
  // Past the drive's end: the interrupt's error word, and DOS's error code.
  EXPECT_EQ(DosAbsDiskRw(2, kDriveD + 1, 512, back.data(), 1, 100), 0x0408);
  EXPECT_EQ(DosFat32AbsRw(2, kDriveD + 1, 512, back.data(), 1, 100), 27);
}

TEST(Aspi, SenseRoomAndCommandsBeyondTwoTebibytes) {
  test::TempFolder folder;
  const std::filesystem::path big = folder / "big.img";
  // 1,000 sectors beyond what 32 bits can number, so the last sector needs the long commands.
  constexpr uint64_t kSectors = (uint64_t(1) << 32) + 1000;
  { std::ofstream(big.string()).put('Z'); }
  // Growing the file fills it with zeros: sector 0 starts with 'Z' and the last sector with 0,
  // which tells the two reads below apart. The stream's block has closed the file by now.
  std::filesystem::resize_file(big, kSectors * 512);
  test::HardwareMachine m({"--scsi", big.string()});
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(AspiDeviceCount(), 1);
  DeviceIdentity id;
  ASSERT_TRUE(AspiDescribe(0, id));
  EXPECT_EQ(id.inquiryAnswered, 1);
  EXPECT_NE(id.model[0], 0);
  EXPECT_EQ(id.scsiLongCapacity, 1);
  EXPECT_EQ(id.scsiTotalSectors, int64_t(kSectors));
  EXPECT_EQ(id.scsiBlockLength, 512u);
  EXPECT_EQ(id.scsiTotalBytes, int64_t(kSectors * 512));

  std::vector<uint8_t> sector(512, 0xEE);
  uint32_t sense = 0;
  EXPECT_EQ(AspiRw(2, 0, true, sense, sector.data(), 1, 0, 512), 0);
  EXPECT_EQ(sector[0], 'Z');
  EXPECT_EQ(AspiRw(2, 0, true, sense, sector.data(), 1, kSectors - 1, 512), 0);
  EXPECT_EQ(sector[0], 0);
  // A failed command reaches the caller as a SCSI error with its sense.
  EXPECT_EQ(AspiRw(2, 0, true, sense, sector.data(), 1, kSectors, 512), kAspiScsiError);
  EXPECT_EQ(sense & 0xF, 5u);  // ILLEGAL REQUEST
  // The same sector read well above with the long form allowed; without it the request is refused,
  // not cut to 32 bits.
  EXPECT_EQ(AspiRw(2, 0, false, sense, sector.data(), 1, kSectors - 1, 512), kAtaNeeds48Bit);

  const uint8_t cdb6[6] = {0};  // TEST UNIT READY
  const uint8_t cdb16[16] = {0};
  AspiStatuses st;
  EXPECT_EQ(AspiScsiCommand(0, cdb6, 6, st, true, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(st.srb, 1);
  // This call and the next differ only in 63 against 64, which pins the largest accepted value.
  EXPECT_EQ(AspiScsiCommand(0, cdb16, 16, st, true, 0, nullptr, 63, nullptr), 0);
  EXPECT_EQ(AspiScsiCommand(0, cdb16, 16, st, true, 0, nullptr, 64, nullptr), kAtaNotReady);
  // One device was counted, so index 1 is the first without a device.
  EXPECT_EQ(AspiScsiCommand(1, cdb6, 6, st, true, 0, nullptr, 0, nullptr), kAtaNotReady);
}

// A machine started with no SCSI disk must yield a count of 0 and a failed description, not an
// error on the way.
TEST(Aspi, NoManagerNoDevices) {
  test::HardwareMachine m({});
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(AspiDeviceCount(), 0);
  DeviceIdentity id;
  EXPECT_FALSE(AspiDescribe(0, id));
}

}  // namespace
}  // namespace zova
