// What a Btrfs volume tells of itself, against dump-super: the
// superblock's view, the sector size and the volume's place and size, and
// the parameter record the volume reads by.
#include <gtest/gtest.h>

#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_nav.h"
#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/btrfs/btrfs_volume.h"
#include "volume/test_device.h"
#include "volume/volume_description.h"

namespace zova {
namespace {

TEST(BtrfsDescribe, TellsTheSuperblockViewPlaceAndParameters) {
  ASSERT_FALSE(test::BtrfsFixtureImage().empty());
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReaderNav reader(disk.device(), params);
  BtrfsVolume volume(reader);

  VolumeDescription d;
  ASSERT_TRUE(volume.VfsDescribeVolume(d));
  EXPECT_EQ(d.fsType, kFsBtrfs);
  EXPECT_EQ(d.fsName, nullptr);
  EXPECT_EQ(d.recordView, 152);
  EXPECT_EQ(d.bytesPerSector, int32_t(disk.device()->blockSize));
  EXPECT_EQ(d.start, 0);
  EXPECT_EQ(d.size, 125829120) << "total_bytes of btrfs.fsstat.txt";
  EXPECT_EQ(d.backupPosition, 0);
  EXPECT_TRUE(CopyStateValid(d.primaryVerdict));
  EXPECT_EQ(d.params, &reader.params);
  EXPECT_EQ(d.paramsSize, 2744u);
}

}  // namespace
}  // namespace zova
