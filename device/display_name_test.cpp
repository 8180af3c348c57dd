/*
 * Checks the names of devices and descriptors against exact texts. Small builders make one
 * descriptor for each kind of device, and Name formats it into a guarded buffer. The first test
 * runs a table of forms without a device object, the second shrinks the buffer, and the third
 * opens a real image file and writes to it to get pending changes. The fixture replaces the ATA
 * unit namer, so unit names do not depend on the machine.
 */
#include "device/display_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "device/device_names.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/write_paths.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr char16_t kNbsp = u'\u00A0';
const std::u16string kLongPath =
    u"C:\\RECOVERY\\CASE-2026-0117\\CUSTOMER DISKS\\SECOND CONTROLLER\\PARTITION IMAGES\\DISK.IMG";

// Uses the same %IV format as the names themselves, so the expected texts follow the formatter's
// wording of a size.
std::u16string SizeText(int64_t bytes) {
  char16_t out[32];
  ArgRecord args;
  args.u64(uint64_t(bytes));
  return std::u16string(out, size_t(FormatWide(out, "%IV", args, 31)));
}

std::u16string Name(const DeviceObject* device, const DeviceDescriptor* d, bool detailed, bool withSize,
                    bool fileNameOnly, int size = 512) {
  // One element more than the formatter is told about: it must still hold '#' afterwards. The
  // check at index n shows that the returned length leaves out the terminator.
  std::vector<char16_t> out(size_t(size) + 1, u'#');
  const int n = DevFormatName(device, d, out.data(), size, detailed, withSize, fileNameOnly);
  EXPECT_EQ(out[size_t(size)], u'#');  // never past the buffer
  EXPECT_EQ(out[size_t(n)], 0);
  return std::u16string(out.data(), size_t(n));
}

DeviceDescriptor Bios80() {
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.unit = 0x80;
  d.isPhysicalDevice = 1;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.geometry.bytesPerSector = 512;
  // 2048 sectors of 512 bytes make 1 MiB, the 1 << 20 that the expected BIOS and ATA names show.
  d.geometry.totalSectors = 2048;
  return d;
}

DeviceDescriptor AtaUnit() {
  DeviceDescriptor d = Bios80();
  d.interface = DevInterface::Ata;
  d.unit = 1;
  d.accessMethod = DevAccessMethod::AtaDirect;
  std::strcpy(d.identification.model, "WDC WD10EZEX");
  std::strcpy(d.identification.serial, "WD-123");
  return d;
}

DeviceDescriptor DosDrive() {
  DeviceDescriptor d;
  d.interface = DevInterface::Dos;
  d.unit = 3;
  d.isLogicalVolume = 1;
  d.driveLetter = 'D';
  d.accessMethod = DevAccessMethod::DosAbsolute;
  d.identification.bytesPerSector = 512;  // the DOS drive parameters win over the geometry
  // 4096 sectors give 2 MiB and the geometry below only 1 MiB, so the expected 2 << 20 tells which
  // of the two was used.
  d.identification.totalSectors = 4096;
  d.geometry.bytesPerSector = 512;
  d.geometry.totalSectors = 2048;
  return d;
}

DeviceDescriptor LongImage() {
  DeviceDescriptor d;
  // Copies no terminator; the path ends correctly only because the rest of widePath is zero in a
  // new descriptor.
  std::copy(kLongPath.begin(), kLongPath.end(), d.widePath);
  d.capacity.sizeBytes = 1 << 20;
  return d;
}

DeviceDescriptor NullMember() {
  DeviceDescriptor d;
  d.isNullMember = 1;
  return d;
}

class DisplayNameTest : public ::testing::Test {
 protected:
  DisplayNameTest() {
    // Stands in for the real namer and ignores the buffer size, so it must be called only where
    // "ata1" and its terminator fit. The unit has to be a single digit.
    SetAtaUnitNamer([](int32_t unit, char16_t* out, int, bool longForm) {
      const std::u16string name = std::u16string(longForm ? u"ata" : u"a") + char16_t(u'0' + unit);
      std::copy(name.begin(), name.end(), out);
      out[name.size()] = 0;
      return int(name.size());
    });
  }
  // The namer is set outside the fixture object and would otherwise stay in place for later tests.
  ~DisplayNameTest() override { SetAtaUnitNamer(nullptr); }
};

TEST_F(DisplayNameTest, DescriptorsInEveryForm) {
  const std::u16string mib = SizeText(1 << 20);
  const std::u16string sep = std::u16string(1, kNbsp) + u"-" + kNbsp;
  struct Case {
    const char* what;
    DeviceDescriptor d;
    bool detailed, withSize, fileNameOnly;
    std::u16string name;
  } cases[] = {
      {"bios short", Bios80(), false, true, false, u"hdd80"},
      {"bios long", Bios80(), true, false, false, u"Drive\u00A00x80"},
      {"bios detailed", Bios80(), true, true, false, u"Drive\u00A00x80 - " + mib},
      {"ata short", AtaUnit(), false, true, true, u"a1"},
      {"ata detailed", AtaUnit(), true, true, false,
       u"ata1 - " + mib + sep + u"WDC WD10EZEX" + kNbsp + u":WD-123"},
      {"dos short", DosDrive(), false, true, false, u"volD"},
      {"dos detailed", DosDrive(), true, true, false, u"Logical\u00A0disk\u00A0D: - " + SizeText(2 << 20)},
      {"image short", LongImage(), false, true, false, u"Image"},
      {"image short file", LongImage(), false, true, true, u"Img"},
      {"image path only", LongImage(), false, false, false, kLongPath},
      {"image file only", LongImage(), true, false, true, u"DISK.IMG"},
      {"image detailed", LongImage(), true, true, false, u"Image" + sep + mib + u" - " + kLongPath},
      {"image detailed file", LongImage(), true, true, true, u"Img" + sep + mib + u" - DISK.IMG"},
      {"null", NullMember(), true, true, false, u"NULL"},
      {"null short", NullMember(), false, false, true, u"NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(nullptr, &c.d, c.detailed, c.withSize, c.fileNameOnly), c.name) << c.what;

  // DevDisplayName is the form with the size.
  char16_t out[128];
  const DeviceDescriptor img = LongImage();
  const int n = DevDisplayName(nullptr, &img, out, 128, true, true);
  EXPECT_EQ(std::u16string(out, size_t(n)), u"Img" + sep + mib + u" - DISK.IMG");
  // With neither a device nor a descriptor the name is empty.
  EXPECT_EQ(DevFormatName(nullptr, nullptr, out, 128, true, true, false), 0);
}

TEST_F(DisplayNameTest, SmallBuffersCutTheNameAndDropTheDetails) {
  const DeviceDescriptor img = LongImage();
  // Not room enough after the prefix for more: the detailed name stays "Image".
  EXPECT_EQ(Name(nullptr, &img, true, true, false, 12), u"Image");
  // A path on its own has no minimum room and is simply cut to the 19 characters that fit before
  // the terminator.
  EXPECT_EQ(Name(nullptr, &img, false, false, false, 20), kLongPath.substr(0, 19));
  const DeviceDescriptor ata = AtaUnit();
  // "ata1" leaves 7 of 11 characters, again under 10, so model and serial are dropped as a whole.
  EXPECT_EQ(Name(nullptr, &ata, true, true, false, 12), u"ata1");
  // Size 1 has room for the terminator only, and the room check in UnitName keeps the namer from
  // being called.
  EXPECT_EQ(Name(nullptr, &ata, true, true, false, 1), u"");
}

// An open image with a change not yet written: the name is marked, and the
// mark alone never hides the path.
TEST_F(DisplayNameTest, PendingChangesMarkTheName) {
  test::TempFolder folder;
  folder.Write("disk.img", std::string(64 * 512, '\0'));
  // Locals are destroyed in reverse order: the device goes before the machine, and the machine
  // before the folder with its file.
  test::ImageMachine m({}, folder.path().string());
  ASSERT_TRUE(m.ok());
  test::DevicePtr dev = test::OpenImageFile("T:\\DISK.IMG", 64 * 512, test::kWriteAllowed);
  ASSERT_TRUE(dev);
  const std::u16string path = u"T:\\DISK.IMG";
  // The names below are built from widePath, so it gets a known value whatever opening the file
  // stored there.
  std::copy(path.begin(), path.end(), dev->descriptor.widePath);
  EXPECT_EQ(Name(dev.get(), nullptr, false, true, true), u"Img");
  const uint8_t byte = 0x55;
  // A single changed byte is enough to count as a pending change.
  ASSERT_EQ(DevWriteVirtual(*dev, &byte, 1, 0, 0, 100), kDevOk);
  EXPECT_EQ(Name(dev.get(), nullptr, false, true, true), u"Img*");
  EXPECT_EQ(Name(dev.get(), nullptr, false, false, true), u"*DISK.IMG");
  // rfind with position 0 tests only whether the name starts with this text; size and path are not
  // compared.
  EXPECT_EQ(Name(dev.get(), nullptr, true, true, false).rfind(u"Image*\u00A0-\u00A0", 0), 0u);
  // The device object's descriptor wins over the one given.
  const DeviceDescriptor null = NullMember();
  EXPECT_EQ(Name(dev.get(), &null, true, true, false).rfind(u"Image*", 0), 0u);
  dev->descriptor.isNullMember = 1;
  EXPECT_EQ(Name(dev.get(), nullptr, true, true, false), u"NULL*");
  // Put back before the device is released at the end of the test.
  dev->descriptor.isNullMember = 0;
}

}  // namespace
}  // namespace zova
