/*
 * Checks unit listing, unit description and the opening of image files on an emulated machine with
 * two disks: the FAT16 image as 0x80 and a pattern file of 6000 sectors as 0x81. DOS sees their
 * folder as drive T:. A successful probe fills a descriptor that holds a reference, which a test
 * either passes on to DevOpen or gives back through Release. The exclusion sets, the settings and
 * the image list outlive a single test, so TearDown resets them. The small-disk test builds a
 * machine of its own.
 */
#include "device/enumerate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "device/image_list.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "host/emulated_disk.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

constexpr int64_t kSecondDiskSectors = 6000;

using test::DevicePtr;

// The last copy closes the image handle.
void Release(DeviceDescriptor& d) {
  // The release has to come first: copies share the handle, and it may be closed only once the
  // last reference is gone.
  if (DescRefRelease(d) && d.imageHandle != kNoDosHandle) DosCloseHandle(d.imageHandle);
}

class EnumerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(first.empty());
    firstBytes = test::ReadBytes(first);
    std::string pattern(size_t(kSecondDiskSectors) * 512, '\0');
    // The value rises by one about every 73 bytes: byte 73 gives 511 / 512 = 0 and byte 74 gives
    // 518 / 512 = 1. Each sector starts 7 higher than the one before, modulo 256, so neighbouring
    // sectors differ.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = char(i * 7 / 512);
    folder.Write("second.img", pattern);
    // The order of the list sets the drive numbers: the first image becomes 0x80, the second 0x81.
    machine = std::make_unique<ImageMachine>(
        std::vector<std::string>{first.string(), (folder / "second.img").string()}, folder.path().string());
    ASSERT_TRUE(machine->ok());
  }
  void TearDown() override {
    DevExcludedBiosDrives().reset();
    DevExcludedDosDrives().reset();
    DevSettings() = DeviceSettings{};
    ImageListFree();
  }

  std::vector<int32_t> Enum(DevInterface interface, int32_t& defaultUnit) {
    // DevEnumUnits is not told the size of the array, so it gets room for kDevMaxUnits entries,
    // and the vector is cut to the returned count afterwards.
    std::vector<int32_t> units(kDevMaxUnits);
    units.resize(size_t(DevEnumUnits(interface, units.data(), &defaultUnit)));
    return units;
  }

  TempFolder folder;
  std::filesystem::path first;
  std::vector<uint8_t> firstBytes;
  std::unique_ptr<ImageMachine> machine;
};

TEST_F(EnumerateTest, BiosListsBothDisksWithTheirSizesAndGeometry) {
  int32_t defaultUnit = 0;
  EXPECT_EQ(Enum(DevInterface::Bios, defaultUnit), (std::vector<int32_t>{0x80, 0x81}));
  EXPECT_EQ(defaultUnit, 0x80);

  const int64_t totals[] = {int64_t(firstBytes.size() / 512), kSecondDiskSectors};
  for (int i = 0; i < 2; ++i) {
    const int32_t drive = 0x80 + i;
    // The expected heads and sectors per track are computed from the sector total alone,
    // separately for each disk.
    const DiskGeometry g = LbaAssistGeometry(uint64_t(totals[i]));
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, drive, kDevFlagsUnset)) << drive;
    EXPECT_EQ(d.accessMethod, DevAccessMethod::BiosExtended);
    EXPECT_EQ(d.capacity.totalSectors, totals[i]);
    EXPECT_EQ(d.capacity.sizeBytes, totals[i] * 512);
    EXPECT_EQ(d.geometry.totalSectors, totals[i]);
    EXPECT_EQ(d.geometry.bytesPerSector, 512u);
    EXPECT_EQ(d.geometry.heads, g.heads);
    EXPECT_EQ(d.geometry.sectorsPerTrack, g.sectorsPerTrack);
    EXPECT_EQ(d.backendUnit, drive);
    EXPECT_EQ(d.fixedMedia, 1);
    EXPECT_EQ(d.isPhysicalDevice, 1);
    EXPECT_EQ(d.accessChoices, 3);
    EXPECT_EQ(d.options, 0);
    ASSERT_NE(d.refCounter, nullptr);
    // A fresh description holds exactly one reference, the one Release gives back below.
    EXPECT_EQ(*d.refCounter, 1);
    Release(d);

    // The CHS services alone: the total is what CHS can address.
    DeviceDescriptor chs;
    // Choice 0 selects the CHS services, where the automatic choice above took the extended ones.
    ASSERT_TRUE(DevDescribeUnit(chs, DevInterface::Bios, 0, drive, kDevFlagsUnset));
    EXPECT_EQ(chs.accessMethod, DevAccessMethod::BiosChs);
    const BiosDriveParams& p = chs.identification.biosParams;
    EXPECT_EQ(chs.capacity.totalSectors, int64_t(p.cylinders) * p.heads * p.sectorsPerTrack);
    EXPECT_EQ(chs.geometry.bytesPerSector, 512u);
    Release(chs);
  }
  DeviceDescriptor none;
  // 0x82 is the number after the last attached hard disk, and 0x00 is a floppy drive that this
  // machine does not have.
  EXPECT_FALSE(DevDescribeUnit(none, DevInterface::Bios, kAccessChoiceAuto, 0x82, kDevFlagsUnset));
  EXPECT_FALSE(DevDescribeUnit(none, DevInterface::Bios, kAccessChoiceAuto, 0x00, kDevFlagsUnset));
  // A failed description leaves no reference counter behind, so there is nothing to release.
  EXPECT_EQ(none.refCounter, nullptr);
}

TEST_F(EnumerateTest, ExcludedDrivesAreSkipped) {
  DevExcludedBiosDrives().set(0x80);
  int32_t defaultUnit = 0;
  EXPECT_EQ(Enum(DevInterface::Bios, defaultUnit), (std::vector<int32_t>{0x81}));
  // With 0x80 left out, the default moves on to the next hard disk.
  EXPECT_EQ(defaultUnit, 0x81);
  DevExcludedBiosDrives().set(0x81);
  EXPECT_TRUE(Enum(DevInterface::Bios, defaultUnit).empty());
  // The default goes back to -1 although the variable still held 0x81 from the listing before.
  EXPECT_EQ(defaultUnit, -1);

  // DOS drives count from 0 for A, so T is 19.
  constexpr int32_t kDriveT = 'T' - 'A';
  std::vector<int32_t> drives = Enum(DevInterface::Dos, defaultUnit);
  EXPECT_NE(std::find(drives.begin(), drives.end(), kDriveT), drives.end());
  EXPECT_GT(defaultUnit, 1);
  DevExcludedDosDrives().set(size_t(kDriveT));
  drives = Enum(DevInterface::Dos, defaultUnit);
  EXPECT_EQ(std::find(drives.begin(), drives.end(), kDriveT), drives.end());
}

TEST_F(EnumerateTest, DescribedImageReadsItsBytes) {
  const char16_t path[] = u"T:\\DISK.IMG";
  DeviceDescriptor d;
  ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagsUnset, d, path));
  EXPECT_EQ(d.accessMethod, DevAccessMethod::ImageFile);
  EXPECT_EQ(d.capacity.sizeBytes, int64_t(firstBytes.size()));
  EXPECT_EQ(d.geometry.totalSectors, int64_t(firstBytes.size() / 512));
  // Images opened for viewing stay read-only.
  EXPECT_EQ(d.options, 0);
  DevicePtr device(DevOpen(d));
  ASSERT_TRUE(device);
  std::vector<uint8_t> sectors(4 * 512);
  const int64_t first = 100;
  ASSERT_EQ(DevReadWriteSectors(*device, sectors.data(), uint32_t(sectors.size()), first, nullptr, nullptr, kIoNone, 0),
            kDevOk);
  EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), firstBytes.begin() + first * 512));

  DeviceDescriptor missing;
  // A file that does not exist is refused, and its descriptor gets no reference counter.
  EXPECT_FALSE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagsUnset, missing, u"T:\\NONE.IMG"));
  EXPECT_EQ(missing.refCounter, nullptr);
}

// hfsplus.img holds 304 sectors, less than one cylinder of 16 heads: through
// the BIOS and the ATA ports it keeps its own size, and reads end there.
TEST(EnumerateSmallDisk, AnImageSmallerThanACylinderKeepsItsSize) {
  TempFolder folder;
  const std::filesystem::path image = folder.Unpack("local/hfsplus.img.xz", "hfs.img");
  const std::vector<uint8_t> bytes = test::ReadBytes(image);
  const int64_t total = int64_t(bytes.size() / 512);
  ImageMachine machine({image.string()}, "");
  ASSERT_TRUE(machine.ok());
  // BIOS hard disks count from 0x80 and ATA units from 0, so both pairs name the one attached
  // image.
  for (const auto& [interface, unit] : {std::pair{DevInterface::Bios, 0x80}, std::pair{DevInterface::Ata, 0}}) {
    SCOPED_TRACE(unit);
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, interface, kAccessChoiceAuto, unit, kDevFlagDefaults));
    EXPECT_EQ(d.capacity.totalSectors, total);
    EXPECT_EQ(d.geometry.totalSectors, total);
    DevicePtr device(DevOpen(d));
    ASSERT_TRUE(device);
    std::vector<uint8_t> last(512);
    // Reading the very last sector shows that the size was not rounded down to whole cylinders.
    ASSERT_EQ(DevReadWriteSectors(*device, last.data(), 512, total - 1, nullptr, nullptr, kIoNone, 0), kDevOk);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), bytes.end() - 512));
  }
}

TEST_F(EnumerateTest, ImageKindsFromTheExtension) {
  struct Case {
    const char* name;
    const char16_t* path;
    uint32_t sectorBytes;
    uint8_t stateFile;
  };
  // Each file name gets its own expected result, and case matters: ".iso" gives sectors of 2048
  // bytes, while ".ISO" stays at 512. The ".log" and ".ini" files are marked as state files.
  const Case cases[] = {
      {"a.iso", u"T:\\a.iso", 2048, 0},
      {"b.ISO", u"T:\\b.ISO", 512, 0},
      {"c.log", u"T:\\c.log", 512, 1},
      {"d.ini", u"T:\\d.ini", 512, 1},
  };
  for (const Case& c : cases) {
    folder.Write(c.name, std::string(5000, 'x'));
    DeviceDescriptor d;
    ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagsUnset, d, c.path)) << c.name;
    EXPECT_EQ(d.capacity.bytesPerSector, c.sectorBytes) << c.name;
    // The count is rounded up: 5000 bytes make 3 sectors of 2048 or 10 of 512.
    EXPECT_EQ(d.capacity.totalSectors, (5000 + c.sectorBytes - 1) / c.sectorBytes) << c.name;
    // What the last sector really holds: 5000 - 2 * 2048 = 904 bytes, or 5000 - 9 * 512 = 392.
    EXPECT_EQ(d.geometry.lastSectorBytes, 5000 % c.sectorBytes) << c.name;
    EXPECT_EQ(d.stateFileMarks[0], c.stateFile) << c.name;
    Release(d);
    // With a chosen access method no file is a state file.
    DeviceDescriptor chosen;
    ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, 0, kDevFlagsUnset, chosen, c.path));
    EXPECT_EQ(chosen.stateFileMarks[0], 0) << c.name;
    Release(chosen);
  }
}

TEST_F(EnumerateTest, ImageOverFourGibibytesKeepsItsRealSectorCount) {
  folder.Write("big.img", "");
  // One byte more than 4 GiB, reached by resizing the empty file without writing any data.
  std::filesystem::resize_file(folder / "big.img", (int64_t(1) << 32) + 1);
  DeviceDescriptor d;
  ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagsUnset, d, u"T:\\BIG.IMG"));
  // The capacity stops at 4 GiB, which is 8388608 sectors, while the identification counts the
  // extra byte as one more sector, 8388609.
  EXPECT_EQ(d.capacity.sizeBytes, int64_t(1) << 32);
  EXPECT_EQ(d.capacity.totalSectors, (int64_t(1) << 32) / 512);
  EXPECT_EQ(d.identification.totalSectors, (int64_t(1) << 32) / 512 + 1);
  Release(d);
}

TEST_F(EnumerateTest, WriteRightsFromFlagsAndSettings) {
  struct Case {
    uint32_t flags;
    bool editMode;
    bool readOnly;
    uint16_t imageOptions;
    uint16_t biosOptions;
  };
  // Explicit flags outrank the settings: the fourth case gets no write right although edit mode is
  // on, and the last gets it although readOnly is set. With kDevFlagsUnset the settings decide for
  // the BIOS disk, and there readOnly wins over edit mode. The DMA option shows up only on the
  // image, in the last case even without being asked for.
  const Case cases[] = {
      {kDevFlagsUnset, false, false, 0, 0},
      {kDevFlagsUnset, true, false, 0, kDevOptionWriteAllowed},  // an image is opened read-only by default
      {kDevFlagsUnset, true, true, 0, 0},
      {kDevOptionDma, true, false, kDevOptionDma, 0},
      {kDevOptionWriteAllowed, false, true, kDevOptionDma | kDevOptionWriteAllowed, kDevOptionWriteAllowed},
  };
  // Not one of the disks, which are attached read-only and so never open for writing.
  folder.Write("alone.img", std::string(4096, 'a'));
  for (const Case& c : cases) {
    // Set before the two calls below, as the options are worked out while a unit is described or
    // an image opened.
    DevSettings().devopenEditMode = c.editMode;
    DevSettings().readOnly = c.readOnly;
    DeviceDescriptor image;
    ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, c.flags, image, u"T:\\ALONE.IMG"));
    EXPECT_EQ(image.options, c.imageOptions) << c.flags << c.editMode << c.readOnly;
    Release(image);
    DeviceDescriptor bios;
    ASSERT_TRUE(DevDescribeUnit(bios, DevInterface::Bios, kAccessChoiceAuto, 0x80, c.flags));
    EXPECT_EQ(bios.options, c.biosOptions) << c.flags << c.editMode << c.readOnly;
    Release(bios);
  }
}

TEST_F(EnumerateTest, ImageInterfaceListsTheImageList) {
  folder.Write("scan.log", std::string(1024, 'l'));
  ASSERT_EQ(ImageListAdd(u"T:\\DISK.IMG"), 0);
  ASSERT_EQ(ImageListAdd(u"T:\\scan.log"), 0);
  int32_t defaultUnit = 0;
  // The leading -1 is present besides the two list entries, so two images give three units.
  EXPECT_EQ(Enum(DevInterface::Image, defaultUnit), (std::vector<int32_t>{-1, 0, 1}));
  EXPECT_EQ(defaultUnit, 0);

  DeviceDescriptor log;
  // Unit 0 is the log although it was added second, and the disk image is unit 1: list indexes do
  // not follow the order of adding.
  ASSERT_TRUE(DevDescribeUnit(log, DevInterface::Image, kAccessChoiceAuto, 0, kDevFlagsUnset));
  EXPECT_EQ(log.unit, 0);
  EXPECT_EQ(log.stateFileMarks[0], 1);
  EXPECT_TRUE(ImageListIsStateFile(0));
  Release(log);
  DeviceDescriptor disk;
  ASSERT_TRUE(DevDescribeUnit(disk, DevInterface::Image, kAccessChoiceAuto, 1, kDevFlagsUnset));
  EXPECT_EQ(disk.unit, 1);
  EXPECT_FALSE(ImageListIsStateFile(1));
  Release(disk);
  DeviceDescriptor outside;
  // Two images occupy indexes 0 and 1, so 2 is the first one outside the list.
  EXPECT_FALSE(DevDescribeUnit(outside, DevInterface::Image, kAccessChoiceAuto, 2, kDevFlagsUnset));
}

TEST_F(EnumerateTest, TextLinesReachTheProbes) {
  // The same probes are reached through the prober object here and must give the same sizes. Its
  // image call takes no interface, and its arguments come in a different order.
  DeviceProber prober;
  DeviceDescriptor d;
  ASSERT_TRUE(prober.DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, 0x81, kDevFlagsUnset));
  EXPECT_EQ(d.capacity.totalSectors, kSecondDiskSectors);
  Release(d);
  // The descriptor can be filled a second time because Release has already given back its first
  // reference.
  ASSERT_TRUE(prober.DevOpenImageFile(d, kAccessChoiceAuto, kDevFlagsUnset, u"T:\\DISK.IMG"));
  EXPECT_EQ(d.capacity.sizeBytes, int64_t(firstBytes.size()));
  Release(d);
}

}  // namespace
}  // namespace zova
