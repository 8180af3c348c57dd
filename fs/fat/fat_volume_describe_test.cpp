// What a FAT or exFAT volume tells of itself, against fsstat: the type, the
// boot record's view, the sector size and the volume's place and size.
#include <gtest/gtest.h>

#include <string>

#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_volume.h"
#include "volume/volume_description.h"

namespace zova {
namespace {

using test::FatImage;
using test::ListingNumbers;
using test::ListingSectionAt;
using test::ListingText;
using test::TempFolder;

struct Described {
  const char* image;
  const char* listing;
  int64_t sector;
  const char* fsName;  // "" for none
  int32_t recordView;
};

constexpr Described kVolumes[] = {
    {"local/fat12.img.xz", "local/fat12", 0, "FAT", 8},
    {"local/fat16.img.xz", "local/fat16", 0, "FAT", 8},
    {"local/fat32.img.xz", "local/fat32", 0, "FAT32", 9},
    {"local/exfat.img.xz", "local/exfat", 0, "", 134},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 2048, "FAT", 8},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 55296, "", 134},
};

TEST(FatVolumeDescribe, TellsTheTypeViewPlaceAndParametersFsstatShows) {
  for (const Described& v : kVolumes) {
    SCOPED_TRACE(std::string(v.image) + " at " + std::to_string(v.sector));
    TempFolder folder("zova-fatdesc");
    FatImage image(folder.Unpack(v.image, "disk.img"), v.sector);
    ASSERT_TRUE(image.found);
    FatVolume volume(image.reader());
    const std::string fsstat = ListingSectionAt(std::string(v.listing) + ".fsstat.txt", v.sector).text;
    const std::vector<int64_t> range = ListingNumbers(fsstat, R"(Range: (\d+) - (\d+))");
    const std::vector<int64_t> sector = ListingNumbers(fsstat, R"(Sector Size: (\d+))");
    ASSERT_EQ(range.size(), 2u);
    ASSERT_EQ(sector.size(), 1u);

    VolumeDescription d;
    ASSERT_TRUE(volume.VfsDescribeVolume(d));
    const std::string type = ListingText(fsstat, R"(File System Type: (\S+))");
    EXPECT_EQ(d.fsType, type == "exFAT" ? kFsExfat : kFsFat);
    EXPECT_EQ(std::string(d.fsName ? d.fsName : ""), v.fsName);
    EXPECT_EQ(d.recordView, v.recordView);
    EXPECT_EQ(d.bytesPerSector, sector[0]);
    EXPECT_EQ(d.start, v.sector * 512);
    EXPECT_EQ(d.size, (range[1] - range[0] + 1) * sector[0]);
    EXPECT_TRUE(CopyStateValid(d.primaryVerdict));
    EXPECT_EQ(d.params, &image.reader().params);
    EXPECT_EQ(d.paramsSize, 160u);
  }
}

}  // namespace
}  // namespace zova
