// The record navigation of the disk editor on the real images and on
// volumes made with two groups: the objects it opens, where it places the
// editor, and the block, group and inode it names for a device position.
#include "fs/ext/ext_nav.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>

#include "fs/common/nav_questions.h"
#include "fs/ext/ext_test_device.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_views.h"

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
  // The editor's position is a sector of the file and a byte in it.
  EXPECT_EQ(editor_.editorPosition, 2);
  EXPECT_EQ(editor_.editorField, 0);

  reader().GotoRecord(100);
  EXPECT_EQ(editor_.editorPosition, 100 * 2);
  reader().GotoRecord(reader().params().blockCount);  // past the volume: stays
  EXPECT_EQ(editor_.editorPosition, 100 * 2);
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

// Answers the inode dialog with a number, or cancels it; keeps what it was
// offered.
class InodeAnswer : public ExtBtrfsNavQuestions {
 public:
  InodeAnswer() { SetExtBtrfsNavQuestions(this); }
  ~InodeAnswer() override { SetExtBtrfsNavQuestions(nullptr); }
  bool InodeNumber(View*, TextArg, TextArg, int64_t count, int64_t& value) override {
    offered = value;
    offeredCount = count;
    if (!answer) return false;
    value = *answer;
    return true;
  }
  std::optional<int64_t> answer;
  int64_t offered = -1;
  int64_t offeredCount = 0;
};

class EnabledCommands : public VolumeViews {
 public:
  EnabledCommands() { SetVolumeViews(this); }
  ~EnabledCommands() override { SetVolumeViews(nullptr); }
  void EnableCommands(Menu*, uint16_t first, uint16_t last, bool on) override {
    for (uint32_t c = first; on && c <= last; ++c) enabled.insert(uint16_t(c));
  }
  std::set<uint16_t> enabled;
};

int64_t EditorByte(const FileRef& ref, const ExtReaderNav& reader) {
  return ref.editorPosition * reader.deviceSectorSize + ref.editorField;
}

// The "Go to" commands on a volume of two groups of 32768 blocks of 4 KiB
// (the superblock copy and the descriptor copy in group 1).
TEST(ExtNavMade, GotoCommandsOpenTheirObjects) {
  test::TempFolder folder("zova-ext");
  const std::string image = (folder / "made.img").string();
  ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -b 4096 -I 256 -N 16384 -O ^flex_bg '" + image + "' 65536"))
      << "mkfs.ext4 is needed";
  ExtDeviceVolume volume(image, 0);
  ASSERT_TRUE(volume.reader());
  ExtReaderNav& reader = *volume.reader();
  ASSERT_EQ(reader.params().descriptorTableBlock, 1);
  FileRef editor;
  reader.editorFile = &editor;
  const int32_t tableView = reader.params().is64Bit ? kExtViewDescriptors64 : kExtViewDescriptors32;
  struct Case {
    int16_t command;
    int64_t byte;
    int32_t view;
  } cases[] = {
      {5138, 1024, kExtViewSuperblock},
      {5139, 32768 * 4096LL, kExtViewBackupSuperblock},
      {5141, 4096, tableView},
      {5142, (32768 + 1) * 4096LL, tableView},
  };
  for (const Case& c : cases) {
    reader.FsReaderCommand(nullptr, ReaderCommand::Plain(c.command));
    ASSERT_TRUE(AsSectorRange(editor.handle)) << c.command;
    EXPECT_EQ(EditorByte(editor, reader), c.byte) << c.command;
    EXPECT_EQ(editor.requestedViewType, c.view) << c.command;
  }

  reader.FsReaderCommand(nullptr, ReaderCommand::Plain(5140));
  ASSERT_TRUE(AsExtHandle(editor.handle));
  EXPECT_EQ(AsExtHandle(editor.handle)->inodeNumber, 2);

  // A value of 0 shows inode 1, at the start of group 0's inode table.
  const int64_t none = 0;
  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kExtCmdShowInode>(none));
  const ExtInodeAt first = ExtInodePosition(reader, 1, ExtIo{});
  EXPECT_EQ(EditorByte(editor, reader), first.block * 4096 + first.offset);
  EXPECT_EQ(editor.requestedViewType, kExtViewInodeTable);

  int64_t lostFound = 11;
  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kExtCmdOpenInode>(lostFound));
  ASSERT_TRUE(AsExtHandle(editor.handle));
  EXPECT_EQ(AsExtHandle(editor.handle)->inodeNumber, 11);
  // The inode record of the file open in the editor.
  FileRef open;
  ASSERT_TRUE(volume.Open(11, open));
  FileOffsetRequest request;
  request.file = &open;
  reader.FsReaderCommand(nullptr, ReaderCommand::Of<5185>(&request));
  EXPECT_EQ(EditorByte(editor, reader), AsExtHandle(open.handle)->inodePosition);
  EXPECT_EQ(editor.requestedViewType, kExtViewInodeTable);
  FileRefClose(open);
  FileRefClose(editor);
}

TEST_F(ExtNavFixture, GotoInodeEntryAsksAndRemembersTheNumber) {
  InodeAnswer ask;
  ask.answer = 12;
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5144));
  EXPECT_EQ(ask.offeredCount, 2048);
  std::vector<uint8_t> inode(256);
  const ExtInodeRead twelve = ExtReadInode(reader(), 12, inode, ExtIo{});
  ASSERT_TRUE(twelve.ok);
  EXPECT_EQ(EditorByte(editor_, reader()), twelve.position - kStart);
  EXPECT_EQ(editor_.requestedViewType, kExtViewInodeTable);

  // Cancelled: the editor stays; the next dialog starts at the last number.
  ask.answer.reset();
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5144));
  EXPECT_EQ(ask.offered, 12);
  EXPECT_EQ(EditorByte(editor_, reader()), twelve.position - kStart);

  // 0 entered shows inode 1.
  ask.answer = 0;
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5144));
  const ExtInodeAt first = ExtInodePosition(reader(), 1, ExtIo{});
  EXPECT_EQ(EditorByte(editor_, reader()), first.block * 1024 + first.offset);

  // This volume has no group 1: no superblock copy to go to.
  const int64_t before = editor_.editorPosition;
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5139));
  reader().FsReaderCommand(nullptr, ReaderCommand::Plain(5142));
  EXPECT_EQ(editor_.editorPosition, before);
  EXPECT_EQ(editor_.requestedViewType, kExtViewInodeTable);
}

TEST_F(ExtNavFixture, EnablesTheGotoMenu) {
  EnabledCommands views;
  reader().AddNavigationMenuItems(nullptr);
  for (uint16_t command = 5138; command <= 5146; ++command) EXPECT_TRUE(views.enabled.count(command)) << command;
}

}  // namespace
}  // namespace zova
