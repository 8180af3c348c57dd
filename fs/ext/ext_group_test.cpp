// Descriptor positions and the descriptor-table check, on the real images,
// on volumes made by mkfs.ext4 (several flex groups, meta block groups) and
// on their tables with parts overwritten.
#include "fs/ext/ext_group.h"

#include <gtest/gtest.h>

#include <regex>

#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

using test::ExtTestVolume;

// The inode-table block of every group as dumpe2fs lists it.
std::vector<uint64_t> Dumpe2fsInodeTables(const std::string& text) {
  std::vector<uint64_t> tables;
  const std::regex row(R"(Inode table at (\d+)-)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
    tables.push_back(std::stoull((*it)[1]));
  return tables;
}

class ExtMadeGroups : public ::testing::Test {
 protected:
  // A volume of 20 groups of 256 blocks of 1 KiB: with -G 16 a full flex
  // group of 16 and a partial one of 4; 64-byte descriptors with CRC-32C
  // checksums.
  void Make(const std::string& options) {
    image_ = (folder_ / "groups.img").string();
    ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -b 1024 -g 256 -N 640 " + options + " '" + image_ + "' 5120"))
        << "mkfs.ext4 (e2fsprogs) is needed";
    bytes_ = test::ReadImage(image_);
    ASSERT_TRUE(volume_.Open(bytes_, 0));
    dump_ = test::ToolOutput(folder_, "dumpe2fs '" + image_ + "'");
    ASSERT_FALSE(dump_.empty()) << "dumpe2fs (e2fsprogs) is needed";
  }
  std::vector<uint8_t> TableBlocks(int count) const {
    const uint64_t at = uint64_t(volume_.params().descriptorTableBlock) * volume_.params().blockSize;
    const auto bytes = volume_.VolumeBytes(at, size_t(count) * volume_.params().blockSize);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  test::TempFolder folder_{"zova-ext"};
  std::string image_;
  std::vector<uint8_t> bytes_;
  ExtTestVolume volume_;
  std::string dump_;
};

TEST_F(ExtMadeGroups, DescriptorsWhereDumpe2fsFindsThem) {
  // mkfs.ext4 turns meta block groups on by itself for -G 16 here.
  for (const char* options : {"-G 16", "-G 16 -O ^resize_inode", "-O meta_bg,^resize_inode,^flex_bg", "-O ^64bit",
                              "-O ^flex_bg,^64bit"}) {
    Make(options);
    const std::vector<uint64_t> tables = Dumpe2fsInodeTables(dump_);
    ASSERT_EQ(tables.size(), ExtGroupCount(volume_.params())) << options;
    for (uint32_t g = 0; g < tables.size(); ++g) EXPECT_EQ(volume_.Descriptor(g).inodeTable, tables[g]) << options << " group " << g;
  }
}

TEST(ExtGroupDescriptorPosition, MetaGroups) {
  ExtParams p{};
  p.blockSize = 4096;
  p.descriptorSize = 64;
  p.blocksPerGroup = 32768;
  p.descriptorTableBlock = 1;
  p.incompatFeatures = kExtIncompatMetaGroups;
  ExtDescriptorPlace place = ExtGroupDescriptorPosition(130, p);
  EXPECT_EQ(place.block, 4194304);  // 64 descriptors a block: meta group 2 starts at group 128
  EXPECT_EQ(place.offset, 128u);
  place = ExtGroupDescriptorPosition(5, p);
  EXPECT_EQ(place.block, 1);
  EXPECT_EQ(place.offset, 320u);
  // Meta groups begin at the third descriptor block: the first 128 groups
  // keep the table after the superblock.
  p.firstMetaGroup = 2;
  place = ExtGroupDescriptorPosition(70, p);
  EXPECT_EQ(place.block, 2);
  EXPECT_EQ(place.offset, 6u * 64);
  EXPECT_EQ(ExtGroupDescriptorPosition(130, p).block, 4194304);
  p.blockSize = 1024;  // the first group starts at block 1
  p.blocksPerGroup = 8192;
  EXPECT_EQ(ExtGroupDescriptorPosition(16 * 2, p).block, 16 * 2 * 8192 + 1);
}

TEST(ExtInodeLocation, GroupAndOffset) {
  ExtParams p{};
  p.inodesPerGroup = 8192;
  p.inodeSize = 256;
  p.inodeCount = 8192 * 3;
  ExtInodePlace place;
  ASSERT_TRUE(ExtInodeLocation(p, 1, place));
  EXPECT_EQ(place.group, 0u);
  EXPECT_EQ(place.offsetInTable, 0u);
  ASSERT_TRUE(ExtInodeLocation(p, 8192 + 3, place));
  EXPECT_EQ(place.group, 1u);
  EXPECT_EQ(place.offsetInTable, 2u * 256);
  EXPECT_FALSE(ExtInodeLocation(p, 0, place));
  EXPECT_FALSE(ExtInodeLocation(p, 8192 * 3 + 1, place));
  p.inodesPerGroup = 0;
  EXPECT_FALSE(ExtInodeLocation(p, 1, place));
}

TEST_F(ExtMadeGroups, ChecksummedTable) {
  Make("-G 16 -O ^resize_inode");
  const ExtParams& p = volume_.params();
  const std::vector<uint8_t> table = TableBlocks(2);  // 20 descriptors of 64 bytes in two blocks
  const size_t block = p.blockSize;

  ExtDescriptorHints given{p.blocksPerGroup, p.groupsPerFlex, 0, 0};
  EXPECT_EQ(ExtCheckGroupDescriptors(table, block, p.descriptorSize, given), kCopyValid);
  EXPECT_EQ(given.groupNumber, 0);
  EXPECT_EQ(given.count, 16u);

  // Nothing known: the check infers the layout from the table.
  ExtDescriptorHints unknown;
  EXPECT_EQ(ExtCheckGroupDescriptors(table, table.size(), p.descriptorSize, unknown), kCopyValid);
  EXPECT_EQ(unknown.groupNumber, 0);
  EXPECT_EQ(unknown.groupsPerFlex, 16u);
  EXPECT_EQ(unknown.blocksPerGroup, 256u);
  EXPECT_EQ(unknown.count, 20u);

  // The second block: the partial flex group, groups 16 to 19.
  ExtDescriptorHints second{p.blocksPerGroup, p.groupsPerFlex, 16, 0};
  EXPECT_EQ(ExtCheckGroupDescriptors(std::span(table).subspan(block), block, p.descriptorSize, second), kCopyValid);
  EXPECT_EQ(second.count, 4u);
  // Its group number unknown: the block's flex group gives it.
  ExtDescriptorHints guessed{p.blocksPerGroup, p.groupsPerFlex, -1, 0};
  EXPECT_EQ(ExtCheckGroupDescriptors(std::span(table).subspan(block), block, p.descriptorSize, guessed), kCopyValid);
  EXPECT_EQ(guessed.groupNumber, 16);
  ExtDescriptorHints shifted{p.blocksPerGroup, p.groupsPerFlex, 15, 0};
  EXPECT_EQ(ExtCheckGroupDescriptors(std::span(table).subspan(block), block, p.descriptorSize, shifted), kCopyInvalid);

  // Its second half overwritten by other data: half the table is sound.
  std::vector<uint8_t> damaged = table;
  for (size_t i = block / 2; i < block; ++i) damaged[i] = uint8_t(i * 37 + 11);
  ExtDescriptorHints hints{p.blocksPerGroup, p.groupsPerFlex, 0, 0};
  EXPECT_EQ(ExtCheckGroupDescriptors(damaged, block, p.descriptorSize, hints), kCopyCorrected);
  // Zeroed instead: the table ends there.
  std::fill(damaged.begin() + long(block / 2), damaged.begin() + long(block), 0);
  hints = {p.blocksPerGroup, p.groupsPerFlex, 0, 0};
  EXPECT_EQ(ExtCheckGroupDescriptors(damaged, block, p.descriptorSize, hints), kCopyValid);
  EXPECT_EQ(hints.count, 8u);

  // Other blocks of the volume are no table.
  for (uint64_t b : {uint64_t(0), uint64_t(p.descriptorTableBlock + 40), uint64_t(4000)}) {
    const auto bytes = volume_.Block(b);
    ExtDescriptorHints none;
    EXPECT_EQ(ExtCheckGroupDescriptors(bytes, bytes.size(), p.descriptorSize, none), kCopyInvalid) << "block " << b;
  }
  EXPECT_EQ(ExtCheckGroupDescriptors(table, block, 16, unknown), kCopyInvalid);
}

TEST(ExtCheckGroupDescriptors, FixturesWithAndWithoutChecksums) {
  struct Case {
    const char* image;
    CopyState verdict;
  };
  // A single descriptor, with a checksum (ext4) or without (ext2), makes no
  // run of agreeing descriptors: not decidable.
  const Case cases[] = {{"local/ext4.img.xz", kCopyAbsent}, {"local/ext2.img.xz", kCopyAbsent}};
  for (const Case& c : cases) {
    const std::vector<uint8_t>& image = test::FixtureImage(c.image);
    ASSERT_FALSE(image.empty()) << c.image;
    ExtTestVolume volume;
    ASSERT_TRUE(volume.Open(image, 0));
    const ExtParams& p = volume.params();
    const auto block = volume.Block(uint64_t(p.descriptorTableBlock));
    ExtDescriptorHints hints{p.blocksPerGroup, p.groupsPerFlex, 0, 0};
    EXPECT_EQ(ExtCheckGroupDescriptors(block, block.size(), p.descriptorSize, hints), c.verdict) << c.image;
    EXPECT_EQ(hints.count, 1u) << c.image;
  }
}

}  // namespace
}  // namespace zova
