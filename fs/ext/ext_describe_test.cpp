// What an ext volume tells of itself, against fsstat: the superblock's
// view, the sector size and the volume's place and size, and the parameter
// record the volume reads by.
#include <gtest/gtest.h>

#include <string>

#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_test_volume.h"
#include "fs/ext/ext_volume.h"
#include "volume/test_device.h"
#include "volume/volume_description.h"

namespace zova {
namespace {

// The number after prefix on the first listing line that starts with it, or -1 when no line does.
// std::stoll stops at the first character that cannot belong to the number, so trailing text is
// ignored.
int64_t FsstatNumber(const std::string& text, int64_t sector, const std::string& prefix) {
  for (const std::string& line : test::ListingLines(text, sector))
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  return -1;
}

class ExtDescribe : public ::testing::TestWithParam<test::ExtFixture> {};

TEST_P(ExtDescribe, TellsTheSuperblockViewPlaceAndParameters) {
  const test::ExtFixture& f = GetParam();
  test::TempFolder folder("zova-extdesc");
  test::ExtDeviceVolume disk(folder.Unpack(f.image, "volume.img"), f.sector * 512);
  // The reader is dereferenced next, so a device without one has to end the test here.
  ASSERT_NE(disk.reader(), nullptr);
  ExtVolume volume(*disk.reader());
  const std::string fsstat = test::ReadText(std::string(f.stem) + ".fsstat.txt");
  const int64_t lastBlock = FsstatNumber(fsstat, f.sector, "Block Range: 0 - ");
  const int64_t blockSize = FsstatNumber(fsstat, f.sector, "Block Size: ");
  // A missing line gives -1, and (-1 + 1) * blockSize would make the size check below expect 0.
  ASSERT_GT(lastBlock, 0);

  VolumeDescription d;
  ASSERT_TRUE(volume.VfsDescribeVolume(d));
  EXPECT_EQ(d.fsType, kFsExt);
  EXPECT_EQ(d.fsName, nullptr);
  EXPECT_EQ(d.recordView, 128);
  EXPECT_EQ(d.bytesPerSector, 512) << "the device's sector, not the ext block";
  EXPECT_EQ(d.start, f.sector * 512);
  // The block range is inclusive, hence the + 1: blocks 0 - 8191 of 1024 bytes make 8192 * 1024 =
  // 8388608 bytes.
  EXPECT_EQ(d.size, (lastBlock + 1) * blockSize);
  EXPECT_TRUE(CopyStateValid(d.primaryVerdict));
  // Compares addresses: the description points at the reader's own record, so it is usable only
  // while the reader lives.
  EXPECT_EQ(d.params, &disk.reader()->params());
  EXPECT_EQ(d.paramsSize, 184u);
}

INSTANTIATE_TEST_SUITE_P(Images, ExtDescribe, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

}  // namespace
}  // namespace zova
