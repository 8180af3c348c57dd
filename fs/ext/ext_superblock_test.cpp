// The superblock, its verdict, placement and parameter record, on the real
// images against fsstat and dumpe2fs, and on one-field changes of a real
// superblock.
#include "fs/ext/ext_superblock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/endian.h"
#include "fs/ext/ext_params.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

using test::ExtFixture;
using test::ExtTestVolume;

// "Name: value" of an fsstat listing's section for the volume, or "".
std::string FsstatValue(const std::string& text, int64_t sector, const std::string& name) {
  for (const std::string& line : test::ListingLines(text, sector))
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

class ExtFixtureSuperblock : public ::testing::TestWithParam<ExtFixture> {};

TEST_P(ExtFixtureSuperblock, AgreesWithFsstat) {
  const ExtFixture& f = GetParam();
  const std::vector<uint8_t>& image = test::FixtureImage(f.image);
  ASSERT_FALSE(image.empty()) << f.image;
  ExtTestVolume volume;
  ASSERT_TRUE(volume.Open(image, f.sector * 512));
  const std::string fsstat = test::ReadText(std::string(f.stem) + ".fsstat.txt");
  const ExtParams& p = volume.params();

  EXPECT_EQ(ExtSuperblockTest(volume.superblock()), kCopyValid);
  EXPECT_TRUE(ExtParamsSizesValid(p));
  EXPECT_EQ(p.volumeStart, f.sector * 512);
  EXPECT_EQ(std::to_string(p.blockSize), FsstatValue(fsstat, f.sector, "Block Size"));
  EXPECT_EQ(std::to_string(p.blocksPerGroup), FsstatValue(fsstat, f.sector, "Blocks per group"));
  EXPECT_EQ(std::to_string(p.inodesPerGroup), FsstatValue(fsstat, f.sector, "Inodes per group"));
  EXPECT_EQ(std::to_string(ExtGroupCount(p)), FsstatValue(fsstat, f.sector, "Number of Block Groups"));
  EXPECT_EQ("0 - " + std::to_string(p.blockCount - 1), FsstatValue(fsstat, f.sector, "Block Range"));
  EXPECT_EQ(Narrow(p.label), FsstatValue(fsstat, f.sector, "Volume Name"));
  const std::string inodeSize = FsstatValue(fsstat, f.sector, "Inode Size");
  if (!inodeSize.empty()) {
    EXPECT_EQ(std::to_string(p.inodeSize), inodeSize);
  }
  const std::string flex = FsstatValue(fsstat, f.sector, "Block Groups Per Flex Group");
  EXPECT_EQ(std::to_string(p.groupsPerFlex), flex.empty() ? "1" : flex);
  // "Group Descriptor Table: 2 - 2" and "Inode Table: 20 - 275" of group 0.
  std::string text;
  for (const std::string& line : test::ListingLines(fsstat, f.sector)) text += line + "\n";
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(Group Descriptor Table: (\d+) -)")));
  EXPECT_EQ(p.descriptorTableBlock, std::stoll(m[1]));
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(Inode Table: (\d+) -)")));
  EXPECT_EQ(volume.Descriptor(0).inodeTable, std::stoull(m[1]));
  EXPECT_EQ(p.backupPosition, p.volumeStart + int64_t(p.blockSize) * p.blocksPerGroup + (p.blockSize == 1024 ? 1024 : 0));
}

INSTANTIATE_TEST_SUITE_P(Images, ExtFixtureSuperblock, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

// The ext4 fixture's superblock with one field changed.
class ExtSuperblockChange : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t>& image = test::FixtureImage("local/ext4.img.xz");
    ASSERT_GE(image.size(), 2048u);
    bytes_.assign(image.begin() + 1024, image.begin() + 2048);
  }
  CopyState Verdict() const {
    ExtSuperblock sb;
    EXPECT_TRUE(ExtParseSuperblock(bytes_, sb));
    return ExtSuperblockTest(sb);
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(ExtSuperblockChange, SizesEveryLaterStepDividesBy) {
  struct Case {
    const char* what;
    size_t offset;
    int width;
    uint32_t value;
    CopyState verdict;
  };
  const Case cases[] = {
      {"as found", 0, 0, 0, kCopyValid},
      {"magic", 56, 2, 0xEF54, kCopyInvalid},
      {"no blocks per group", 32, 4, 0, kCopyInvalid},
      {"no inodes per group", 40, 4, 0, kCopyInvalid},
      {"64 KiB blocks", 24, 4, 6, kCopyValid},
      {"128 KiB blocks", 24, 4, 7, kCopyInvalid},
      {"log block size 14", 24, 4, 14, kCopyInvalid},
      {"inode size of the whole block", 88, 2, 4096, kCopyValid},
      {"inode larger than a block", 88, 2, 8192, kCopyInvalid},
      {"inode size not a power of two: 128 in use", 88, 2, 300, kCopyValid},
      {"descriptor size 0", 254, 2, 0, kCopyInvalid},
      {"descriptor size 32 on a 64-bit volume", 254, 2, 32, kCopyInvalid},
      {"descriptor size 96", 254, 2, 96, kCopyInvalid},
      {"descriptor size 1024", 254, 2, 1024, kCopyValid},
      {"descriptor size 2048", 254, 2, 2048, kCopyInvalid},
      // 4 KiB blocks: 2^16 << 32 blocks fit 63 bits of bytes, 2^20 << 32 do not.
      {"high block count 0x10000", 336, 4, 0x10000, kCopyValid},
      {"high block count 0x100000", 336, 4, 0x100000, kCopyInvalid},
      {"high block count 0x400000", 336, 4, 0x400000, kCopyInvalid},
  };
  const std::vector<uint8_t> original = bytes_;
  for (const Case& c : cases) {
    bytes_ = original;
    if (c.width == 2) StoreLe16(bytes_.data() + c.offset, uint16_t(c.value));
    if (c.width == 4) StoreLe32(bytes_.data() + c.offset, c.value);
    EXPECT_EQ(Verdict(), c.verdict) << c.what;
  }
  // Without the 64-bit feature the descriptor size is not used.
  bytes_ = original;
  StoreLe32(bytes_.data() + 96, LoadLe32(bytes_.data() + 96) & ~kExtIncompat64Bit);
  StoreLe16(bytes_.data() + 254, 0);
  EXPECT_EQ(Verdict(), kCopyValid);
  ExtSuperblock sb;
  EXPECT_FALSE(ExtParseSuperblock(std::span(bytes_).first(kExtSuperblockCovered - 1), sb));
}

TEST(ExtSuperblockPlacement, PrimaryAndBackups) {
  ExtSuperblock sb;
  sb.magic = kExtMagic;
  sb.blocksPerGroup = 8192;
  sb.blockCountLow = 16385;
  ExtPlacement p;
  ASSERT_TRUE(ExtSuperblockPlacement(sb, true, 1024, p));
  EXPECT_EQ(p.start, 0);
  EXPECT_EQ(p.backupPosition, 8389632);  // block 8193
  EXPECT_EQ(p.size, 16385 * 1024);

  sb.logBlockSize = 2;
  sb.blocksPerGroup = 32768;
  ASSERT_TRUE(ExtSuperblockPlacement(sb, true, 1024, p));
  EXPECT_EQ(p.backupPosition, 134217728);

  const int64_t found = int64_t(5) << 30;
  sb.ownGroup = 3;
  ASSERT_TRUE(ExtSuperblockPlacement(sb, true, found, p));  // probed as primary, but a backup
  EXPECT_EQ(p.start, found - 402653184);
  EXPECT_EQ(p.backupPosition, found);

  sb.logBlockSize = 6;
  sb.blocksPerGroup = 0xFFFFFFFF;
  sb.ownGroup = 0xFFFF;
  EXPECT_FALSE(ExtSuperblockPlacement(sb, false, found, p));
}

// A volume of 1 KiB blocks whose last group holds one block: block 0 is not
// in any group.
TEST(ExtGroupCount, CountsFromTheFirstDataBlock) {
  ExtParams p{};
  p.blockSize = 1024;
  p.blocksPerGroup = 8192;
  p.inodesPerGroup = 2048;
  p.blockCount = 16385;
  EXPECT_EQ(ExtGroupCount(p), 2u);
  p.blockCount = 16386;
  EXPECT_EQ(ExtGroupCount(p), 3u);
  p.blockSize = 4096;
  p.blockCount = 16385;
  EXPECT_EQ(ExtGroupCount(p), 3u);
  p.blockCount = 1;
  p.blockSize = 1024;
  EXPECT_EQ(ExtGroupCount(p), 0u);
  p.blockCount = int64_t(1) << 40;
  p.inodesPerGroup = 0x10000;
  EXPECT_EQ(ExtGroupCount(p), 0x7FFFFFFFu / 0x10000);
  p.blocksPerGroup = 0;
  EXPECT_EQ(ExtGroupCount(p), 0u);
}

TEST(ExtGroupCount, AgreesWithDumpe2fsOnMadeVolumes) {
  test::TempFolder folder("zova-ext");
  struct Case {
    const char* options;
    int blocks;
  };
  const Case cases[] = {{"-b 1024", 16385}, {"-b 1024", 16386}, {"-b 4096 -g 1024", 5000}, {"-b 1024 -g 256", 2049}};
  for (const Case& c : cases) {
    const std::string image = (folder / "made.img").string();
    const std::string mkfs = "mkfs.ext4 -q -F " + std::string(c.options) + " '" + image + "' " +
                             std::to_string(c.blocks) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(mkfs.c_str()), 0) << "mkfs.ext4 (e2fsprogs) is needed: " << mkfs;
    const std::string groups = (folder / "groups.txt").string();
    const std::string dump = "dumpe2fs '" + image + "' 2>/dev/null | grep -c '^Group [0-9]' > '" + groups + "'";
    ASSERT_EQ(std::system(dump.c_str()), 0);
    const std::vector<uint8_t> head = test::ReadImage(image);
    ExtTestVolume volume;
    ASSERT_TRUE(volume.Open(head, 0));
    const std::vector<uint8_t> count = test::ReadBytes(groups);
    EXPECT_EQ(std::to_string(ExtGroupCount(volume.params())) + "\n", std::string(count.begin(), count.end()))
        << c.options << " " << c.blocks;
  }
}

}  // namespace
}  // namespace zova
