#include "device/info_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/utf.h"
#include "device/cd_toc.h"
#include "device/display_name.h"
#include "device/enumerate.h"
#include "device/hardware_test_machine.h"
#include "device/test_open_device.h"
#include "host/storage_hardware.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

using test::DevicePtr;

// A fixture disk on the ATA ports and a fixture ISO as CD, with T: the
// folder the information files go to.
class InfoTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = folder.Unpack("local/mbr-disk.img.xz", "disk.img");
    iso = folder.Unpack("local/hfsplus-hybrid-apm2048.iso.xz", "cd.iso");
    ASSERT_FALSE(disk.empty());
    ASSERT_FALSE(iso.empty());
    machine = std::make_unique<test::HardwareMachine>(std::vector<std::string>{
        "--disk", disk.string(), "--cdrom", iso.string(), "--drive", "T=" + folder.path().string()});
    ASSERT_TRUE(machine->ok());
  }
  DevicePtr Describe(DevInterface interface, int32_t unit) {
    DeviceDescriptor d;
    EXPECT_TRUE(DevDescribeUnit(d, interface, kAccessChoiceAuto, unit, kDevFlagDefaults));
    return DevicePtr(DevOpen(d));
  }
  // The file DevInfoText wrote, or "!" when it reported a failure.
  std::string InfoFile(const DeviceObject& device, bool wide, const char* lineEnd = "\r\n") {
    const int h = DosCreateWide(u"T:\\INFO.TXT", 0);
    EXPECT_GT(h, 0);
    const bool ok = DevInfoText(uint16_t(h), device, lineEnd, wide);
    EXPECT_TRUE(DosCloseHandle(uint16_t(h)));
    const std::vector<uint8_t> bytes = test::ReadBytes(folder.path() / "INFO.TXT");
    return ok ? std::string(bytes.begin(), bytes.end()) : "!";
  }

  test::TempFolder folder;
  std::filesystem::path disk, iso;
  std::unique_ptr<test::HardwareMachine> machine;
};

TEST_F(InfoTextTest, AnIdentifiedDiskWritesModelRevisionAndSerial) {
  DevicePtr dev = Describe(DevInterface::Ata, 0);
  ASSERT_TRUE(dev);
  const std::string serial = dev->descriptor.identification.serial;
  ASSERT_FALSE(serial.empty());
  const std::string want = "Manufacturer/Model: ZOVA EMULATED DISK\r\nRevision: 1.00\r\nSerial: " + serial + "\r\n";
  EXPECT_EQ(InfoFile(*dev, false), want);

  // Wide: every byte, the line ends too, as a little-endian UTF-16 unit.
  std::string wide;
  for (char c : want) wide += {c, '\0'};
  EXPECT_EQ(InfoFile(*dev, true), wide);
  EXPECT_EQ(InfoFile(*dev, false, "\n"), "Manufacturer/Model: ZOVA EMULATED DISK\nRevision: 1.00\nSerial: " + serial + "\n");
}

TEST_F(InfoTextTest, ACdDriveAndItsTableOfContents) {
  DevicePtr atapi = Describe(DevInterface::Ata, 1);
  ASSERT_TRUE(atapi);
  EXPECT_EQ(InfoFile(*atapi, false).rfind("Manufacturer/Model: ZOVA EMULATED CD-ROM\r\nRevision: 1.00\r\nSerial: ", 0),
            0u);
  TocRecord toc;
  ASSERT_TRUE(CdReadToc(atapi->descriptor, toc));
  EXPECT_EQ(toc.lastTrack, toc.firstTrack);
  EXPECT_EQ(int64_t(toc.tracks[1].startLba) * 2048, int64_t(std::filesystem::file_size(iso)));

  // Through MSCDEX the drive is a DOS drive: its display name stands alone.
  DevicePtr mscdex = Describe(DevInterface::Dos, CdromDriveNumbers(machine->options()).at(0));
  ASSERT_TRUE(mscdex);
  char16_t name[512];
  DevDisplayName(nullptr, &mscdex->descriptor, name, 512, true, false);
  char utf8[1024];
  WideToUtf8(name, utf8, -1, 1023);
  const std::string text = InfoFile(*mscdex, false);
  EXPECT_EQ(text, std::string(utf8) + "\r\n");
  EXPECT_EQ(text.rfind("Logical\xC2\xA0" "disk\xC2\xA0", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(InfoTextTest, ABiosDiskWithoutIdentityTextsWritesItsDisplayName) {
  DevicePtr dev = Describe(DevInterface::Bios, 0x80);
  ASSERT_TRUE(dev);
  const std::string text = InfoFile(*dev, false);
  EXPECT_EQ(text.rfind("Drive\xC2\xA0" "0x80 - ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(InfoTextTest, AnImageFileWritesItsDisplayName) {
  DeviceDescriptor d;
  ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagDefaults, d, u"T:\\disk.img"));
  DevicePtr dev(DevOpen(d));
  ASSERT_TRUE(dev);
  const std::string text = InfoFile(*dev, false);
  EXPECT_EQ(text.rfind("Image\xC2\xA0-\xC2\xA0", 0), 0u) << text;
  EXPECT_NE(text.find(" - T:\\disk.img\r\n"), std::string::npos) << text;
}

TEST_F(InfoTextTest, AFileThatTakesNothingFailsTheText) {
  DevicePtr dev = Describe(DevInterface::Ata, 0);
  ASSERT_TRUE(dev);
  folder.Write("RO.TXT", "");
  const int h = DosOpenWide(u"T:\\RO.TXT", 0);  // read only
  ASSERT_GT(h, 0);
  EXPECT_FALSE(DevInfoText(uint16_t(h), *dev, "\r\n", false));
  EXPECT_FALSE(DevInfoText(uint16_t(h), *dev, "\r\n", true));
  EXPECT_TRUE(DosCloseHandle(uint16_t(h)));
}

}  // namespace
}  // namespace zova
