/*
 * Writes small scan logs into a temporary folder, reads them back through RestoreDeviceFromScanLog
 * and checks the descriptor that results. One image is attached as a BIOS disk, so a log line that
 * names that disk can be turned into a descriptor again. Restore opens the log itself, because the
 * function under test works on the caller's handle. The last test takes the same kind of log
 * through the whole Select Disk dialog.
 */
#include "app/device_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "app/device_dialog_test_support.h"
#include "app/select_disk.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "device/desc_release.h"
#include "device/descriptor_line.h"
#include "device/enumerate.h"
#include "device/image_list.h"

namespace zova {
namespace {

class DeviceChoiceTest : public DeviceDialogTest {
 protected:
  DeviceChoiceTest() : DeviceDialogTest({{"local/fat12.img.xz", "disk.img"}}) {}

  // The descriptor line of BIOS disk 80h, as a scan log keeps it.
  std::string BiosDiskLine() {
    DeviceDescriptor d;
    EXPECT_TRUE(DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, 0x80, 0x8000));
    char line[1024];
    EXPECT_GT(DescToText(d, line, sizeof line, nullptr, false, false), 0);
    // Just the text is kept, so the reference taken by the description is dropped here.
    DescRelease(d);
    return line;
  }

  // Restores from a log written with the text; the handle is closed after.
  bool Restore(const std::string& text, DeviceDescriptor& d) {
    folder.Write("scan.log", text);
    const int handle = DosOpenRead("T:\\SCAN.LOG", 0);
    EXPECT_GT(handle, 0);
    const bool found = RestoreDeviceFromScanLog(nullptr, u"T:\\SCAN.LOG", uint16_t(handle), false, d);
    uint8_t byte;
    uint32_t read = 0;
    // The read must succeed even for the empty log of a later test, where it delivers no byte, so
    // its count is not checked.
    EXPECT_TRUE(DosSeekHandle(uint16_t(handle), 0, 0) == 0 && DosReadHandle(uint16_t(handle), &byte, 1, &read))
        << "the log's handle stays open";
    DosCloseHandle(uint16_t(handle));
    return found;
  }
};

TEST_F(DeviceChoiceTest, AnOldSearchLogGivesANullDeviceOfItsRange) {
  DeviceDescriptor d;
  // The range is in bytes: 1048576 / 4096 gives the 256 sectors expected below.
  ASSERT_TRUE(Restore("[ntfsscan3.1]\r\nscan_bps=4096\r\nscan_range=\"0-1048576\"\r\n", d));
  EXPECT_EQ(d.isNullMember, 1);
  EXPECT_EQ(d.refCounter, nullptr);
  EXPECT_EQ(d.geometry.bytesPerSector, 4096u);
  EXPECT_EQ(d.geometry.totalSectors, 256);
  EXPECT_EQ(d.geometry.heads, 255);
  EXPECT_EQ(d.geometry.sectorsPerTrack, 63);
  EXPECT_EQ(d.fixedMedia, -1);

  DeviceDescriptor fat;
  // This range has another separator and no quotes; with 512-byte sectors its 5120 bytes make 10.
  ASSERT_TRUE(Restore("[fatscan]\r\nscan_bps=1000\r\nscan_range=0?5120\r\n", fat));
  EXPECT_EQ(fat.geometry.bytesPerSector, 512u);  // 1000 is no sector size
  EXPECT_EQ(fat.geometry.totalSectors, 10);
}

TEST_F(DeviceChoiceTest, ADeviceScanLogNamesItsDevice) {
  const std::string line = BiosDiskLine();
  // The section may stand first or after another one, and the keys around scan_dev must not
  // disturb it.
  for (const std::string& log : {"[devscan]\r\nscan_dev=" + line + "\r\nscan_other=1\r\n",
                                 "[fullscan]\r\nx=1\r\n[devscan]\r\nscan_dev=" + line + "\r\n"}) {
    SCOPED_TRACE(log);
    DeviceDescriptor d;
    ASSERT_TRUE(Restore(log, d));
    EXPECT_EQ(d.interface, DevInterface::Bios);
    EXPECT_EQ(d.unit, 0x80);
    EXPECT_FALSE(d.isNullMember);
    DescRelease(d);
  }
}

TEST_F(DeviceChoiceTest, LogsWithoutADeviceRestoreNothing) {
  // In turn: an empty log, a device line in the wrong section, the right section without a device
  // line, and an old search log without a range.
  for (const char* log : {"", "[fullscan]\r\nscan_dev=1:1:4:128:0x0:512:2880:\"\"\r\n", "[devscan]\r\nx=1\r\n",
                          "[ntfsscan]\r\nscan_bps=4096\r\n"}) {
    SCOPED_TRACE(log);
    DeviceDescriptor d;
    EXPECT_FALSE(Restore(log, d));
  }
}

TEST_F(DeviceChoiceTest, ChoosingAScanLogOpensTheDeviceItNames) {
  folder.Write("scan.log", "[devscan]\r\nscan_dev=" + BiosDiskLine() + "\r\n");
  ImageListAdd(u"T:\\scan.log");
  SelectDiskValues() = {kTaskImages, 0};  // the images, where the log was chosen last
  PostKey(kKeyEnter);
  DeviceChoice choice;
  uint16_t request = 0;
  ASSERT_TRUE(RunSelectDeviceDialog(nullptr, choice, &request));
  EXPECT_EQ(request, 0);
  EXPECT_EQ(choice.logFlag, 1);
  EXPECT_EQ(std::u16string(choice.logPath), u"T:\\scan.log");
  EXPECT_EQ(choice.descriptor.interface, DevInterface::Bios);
  EXPECT_EQ(choice.descriptor.unit, 0x80);
  EXPECT_EQ(choice.raidSet.MemberCount(), 0);
  DescRelease(choice.descriptor);
}

}  // namespace
}  // namespace zova
