// The record navigation of the disk editor on the real images and on
// volumes made with two groups: the objects it opens, where it places the
// editor, and the block, group and inode it names for a device position.
#include "fs/ext_btrfs/ext_nav.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fs/ext_btrfs/ext_test_device.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

using test::ExtDeviceVolume;

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

std::string Describe(ExtReaderNav& reader, int64_t record, int64_t position) {
  char16_t text[80];
  reader.DescribeRecordAt(text, 80, record, position);
  return Narrow(text);
}

class ExtNavFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack("local/mbr-disk.img.xz", "disk.img");
    volume_ = std::make_unique<ExtDeviceVolume>(image_, kStart);
    ASSERT_TRUE(volume_->reader());
    reader().editorFile = &editor_;
  }
  void TearDown() override {
    if (volume_ && volume_->reader()) FileRefClose(editor_);
  }
  ExtReaderNav& reader() { return *volume_->reader(); }

  static constexpr int64_t kStart = 18432 * 512;
  test::TempFolder folder_{"zova-ext"};
  std::filesystem::path image_;
  std::unique_ptr<ExtDeviceVolume> volume_;
  FileRef editor_;
};

TEST_F(ExtNavFixture, OpensTheRootFirstAndTheSuperblockByDefault) {
  reader().OpenStartObject();
  const ExtHandle* root = AsExtHandle(editor_.handle);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->inodeNumber, 2);
  EXPECT_TRUE(root->directory);
  EXPECT_EQ(editor_.requestedViewType, kExtViewDirectory);
  EXPECT_EQ(editor_.viewMode, EditorDefaultViewMode());

  reader().OpenDefaultObject();
  const SectorRangeHandle* volume = AsSectorRange(editor_.handle);
  ASSERT_TRUE(volume) << "the volume's sectors";
  EXPECT_EQ(volume->start, kStart);
  EXPECT_EQ(volume->unit, 512);  // the device's sectors: 1 KiB blocks line up with them
  EXPECT_EQ(volume->size, int64_t(reader().params().blockCount) * 1024);
  EXPECT_EQ(editor_.requestedViewType, kExtViewSuperblock);
  EXPECT_EQ(editor_.editorPosition, 1024);

  reader().GotoRecord(100);
  EXPECT_EQ(editor_.editorPosition, 100 * 1024);
  reader().GotoRecord(reader().params().blockCount);  // past the volume: stays
  EXPECT_EQ(editor_.editorPosition, 100 * 1024);
  EXPECT_EQ(reader().LastRecordIndex(), reader().params().blockCount - 1);

  // Without a readable root inode the editor starts at the superblock.
  ExtParams p = reader().params();
  p.inodeCount = 1;
  ExtReaderNav rootless(volume_->device(), p);
  FileRef other;
  rootless.editorFile = &other;
  rootless.OpenStartObject();
  EXPECT_EQ(other.requestedViewType, kExtViewSuperblock);
  FileRefClose(other);
}

TEST_F(ExtNavFixture, UnitOfAVolumeOffTheSectors) {
  ExtParams p = reader().params();
  p.volumeStart += 100;
  EXPECT_EQ(ExtReaderNav(volume_->device(), p).deviceSectorSize, int32_t(p.blockSize));
  p.volumeStart -= 100;
  EXPECT_EQ(ExtReaderNav(volume_->device(), p).deviceSectorSize, 512);
}

TEST_F(ExtNavFixture, NamesBlockGroupAndInode) {
  std::vector<uint8_t> inode(256);
  const ExtInodeRead twelve = ExtReadInode(reader(), 12, inode, ExtIo{});
  ASSERT_TRUE(twelve.ok);
  const int64_t block = (twelve.position - kStart) / 1024;
  const std::string text = Describe(reader(), block, twelve.position + 10);
  EXPECT_TRUE(std::regex_match(text, std::regex("blk:" + std::to_string(block) + " +grp:0 + ino:12"))) << text;
  EXPECT_EQ(reader().InodeAt(twelve.position + 255), 12);
  EXPECT_EQ(reader().InodeAt(twelve.position + 256), 13);
  // The editor's record, when it is neither the block nor the inode before.
  EXPECT_NE(Describe(reader(), 7, twelve.position).find("  rec:7"), std::string::npos);
  EXPECT_EQ(Describe(reader(), 11, twelve.position).find("rec:"), std::string::npos);
  EXPECT_EQ(Describe(reader(), 0, kStart), "blk:0            grp:0           ");
  EXPECT_EQ(Describe(reader(), 0, kStart - 1), "");
}

// Two groups of 32768 blocks of 4 KiB, 8192 inodes of 256 bytes each; the
// tables of both groups in the first (flex groups) or each in its own.
TEST(ExtNavMade, InodesOfTheSecondGroup) {
  for (const char* layout : {"-O ^flex_bg", "-G 16"}) {
    test::TempFolder folder("zova-ext");
    const std::string image = (folder / "made.img").string();
    ASSERT_TRUE(test::RunTool(std::string("mkfs.ext4 -q -F -b 4096 -I 256 -N 16384 ") + layout + " '" + image +
                              "' 65536"))
        << "mkfs.ext4 is needed";
    ExtDeviceVolume volume(image, 0);
    ASSERT_TRUE(volume.reader());
    ExtReaderNav& reader = *volume.reader();
    ASSERT_EQ(reader.params().inodesPerGroup, 8192u);
    FsStatus status = kFsOk;
    const int64_t table = ExtInodeTableBlock(reader, 1, ExtIo{}, status);
    ASSERT_GT(table, 0);
    // The middle of the third block of group 1's table.
    const int64_t position = (table + 2) * 4096 + 100;
    const int64_t expected = 8192 + 1 + (2 * 4096 + 100) / 256;
    EXPECT_EQ(reader.InodeAt(position), expected) << layout;
    EXPECT_NE(Describe(reader, table + 2, position).find(" ino:" + std::to_string(expected)), std::string::npos)
        << layout;
  }
}

}  // namespace
}  // namespace zova
