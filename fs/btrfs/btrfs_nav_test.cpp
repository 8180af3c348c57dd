#include "fs/btrfs/btrfs_nav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/common/nav_questions.h"
#include "volume/sector_range_reader.h"
#include "volume/test_device.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The parameter is the sector size of the simulated disk.
class BtrfsNavTest : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::BtrfsFixtureImage().empty());
    ASSERT_TRUE(test::BtrfsFixtureParams(params));
    disk = std::make_unique<test::ImageDisk>(test::BtrfsFixtureImage(), GetParam());
    ASSERT_NE(disk->device(), nullptr);
    nav = std::make_unique<BtrfsReaderNav>(disk->device(), params);
    // Without this the navigation has no file to open into, and the tests could see no result.
    nav->editorFile = &file;
  }
  // Runs before the members are destroyed, so the view is closed while the device under it still
  // exists.
  void TearDown() override { FileRefClose(file); }

  // The one-block view the editor shows: its device position and size.
  std::pair<int64_t, int64_t> Block() const {
    // A file that shows no sector range gives -1 for both, which no expected block equals.
    const SectorRangeHandle* h = AsSectorRange(file.handle);
    return h ? std::make_pair(h->start, h->size) : std::make_pair(int64_t(-1), int64_t(-1));
  }

  BtrfsParams params;
  // Declared before nav, so it is destroyed after it: nav works on this disk's device.
  std::unique_ptr<test::ImageDisk> disk;
  std::unique_ptr<BtrfsReaderNav> nav;
  FileRef file;
};

TEST_P(BtrfsNavTest, SuperblockCopiesOpenAtTheirSectors) {
  const int64_t sector = GetParam();
  ASSERT_TRUE(nav->OpenSuperblock(false));
  EXPECT_EQ(file.requestedViewType, kBtrfsViewSuperblock);
  // The editor counts in sectors: byte 65536 is sector 128 at 512 bytes and sector 16 at 4096.
  EXPECT_EQ(file.editorPosition, 65536 / sector);
  EXPECT_EQ(file.editorField, 0);
  ASSERT_TRUE(nav->OpenSuperblock(true));
  // The backup copy at 64 MiB is sector 131072 or 16384.
  EXPECT_EQ(file.editorPosition, 0x4000000 / sector);

  nav->params.backupPosition = 0;
  // An arbitrary mark: a refused opening must leave the position alone.
  file.editorPosition = 7;
  EXPECT_FALSE(nav->OpenSuperblock(true));
  EXPECT_EQ(file.editorPosition, 7);
  // A negative position counts as no backup, just as 0 does.
  nav->params.backupPosition = -1;
  EXPECT_FALSE(nav->OpenSuperblock(true));
}

TEST_P(BtrfsNavTest, TreeBlocksOpenAsOneBlockViews) {
  ASSERT_TRUE(nav->OpenFsRoot());
  // The size is one 16384-byte node, at a device position and not a logical address.
  EXPECT_EQ(Block(), std::make_pair(int64_t(41189376), int64_t(16384)));
  EXPECT_EQ(file.requestedViewType, kBtrfsViewTreeBlock);
  // The template starts at the block, not a node size past it; the node
  // size is its first parameter.
  EXPECT_EQ(file.templateParam, 0);
  EXPECT_EQ(LoadLe64(file.editorViewState), 16384u);

  ASSERT_TRUE(nav->OpenTreeRoot(true));
  EXPECT_EQ(Block().first, 22052864);
  nav->GotoRecordFlagged(1, 32817152);  // the root tree's leaf, by logical address
  // The logical address is translated through the chunks: 32817152 is found at device byte
  // 41205760, 8388608 further on.
  EXPECT_EQ(Block(), std::make_pair(int64_t(38797312 + 2408448), int64_t(16384)));

  const std::pair<int64_t, int64_t> before = Block();
  EXPECT_FALSE(nav->OpenNode(0, 0, -1, 1048576));  // in no chunk: the editor stays
  EXPECT_EQ(Block(), before);
}

TEST_P(BtrfsNavTest, FileRecordOpensAtTheInodeItem) {
  ASSERT_TRUE(nav->OpenInode(256));
  EXPECT_EQ(Block().first, 41189376);
  // The item's data offset counts from the end of the 101-byte header, so the field is at 16224.
  // The inode item fills the last 160 bytes of the 16384-byte leaf.
  EXPECT_EQ(file.editorField, 101 + 16123);  // item 0's itemoff
  EXPECT_FALSE(nav->OpenInode(5000));
}

// Each step takes away the root used before it, so the order of the steps is the order of
// preference: file-system tree, root tree, then the primary superblock.
TEST_P(BtrfsNavTest, DefaultRecordFallsBackInTurn) {
  nav->OpenDefaultObject();
  EXPECT_EQ(Block().first, 41189376);  // the file-system tree's root
  nav->fsTreeRoot = nullptr;
  nav->OpenDefaultObject();
  EXPECT_EQ(Block().first, 38797312 + 2408448);  // the root tree's
  nav->params.rootTree.bytenr = 0;
  nav->OpenDefaultObject();
  EXPECT_EQ(file.requestedViewType, kBtrfsViewSuperblock);
  EXPECT_EQ(file.editorPosition, 65536 / int64_t(GetParam()));
}

TEST_P(BtrfsNavTest, BlocksAndPositionText) {
  // Records are 4096-byte blocks counted from 0: 30720 blocks make 30719 the last.
  EXPECT_EQ(nav->LastRecordIndex(), 125829120 / 4096 - 1);
  nav->GotoRecord(3);
  // Block 3 starts at byte 12288, which is sector 24 or sector 3.
  EXPECT_EQ(file.editorPosition, 3 * 4096 / int64_t(GetParam()));
  char16_t text[32];
  EXPECT_GT(nav->DescribeRecordAt(text, 32, 0, 65536), 0);
  EXPECT_EQ(std::u16string(text), u"addr:0x10000");
  // With the volume starting at byte 1024, position 1000 lies before it and has no address: the
  // length is 0 and the text is emptied, not left from the call above.
  nav->params.volumeStart = 1024;
  EXPECT_EQ(nav->DescribeRecordAt(text, 32, 0, 1000), 0);
  EXPECT_EQ(std::u16string(text), u"");

  struct Case {
    int64_t total;
    int64_t last;
  };
  // A partial block counts as one: 16385 bytes need a fifth block, index 4. Empty and negative
  // totals give 0, not -1.
  for (const Case& c : {Case{16384, 3}, Case{1, 0}, Case{0, 0}, Case{-5, 0}, Case{16385, 4}}) {
    nav->params.totalBytes = c.total;
    EXPECT_EQ(nav->LastRecordIndex(), c.last) << c.total;
  }
}

// Answers "Go to File record" with a set number, noting what it was offered.
class InodeAnswer : public ExtBtrfsNavQuestions {
 public:
  // Registered from construction to destruction, so a local variable is enough to answer the
  // questions of one test.
  InodeAnswer() { SetExtBtrfsNavQuestions(this); }
  ~InodeAnswer() override { SetExtBtrfsNavQuestions(nullptr); }
  bool InodeNumber(View*, TextArg, TextArg, int64_t, int64_t& value) override {
    offered = uint64_t(value);
    ++asked;
    // Cancel leaves the value untouched, as a dialog would.
    if (!confirm) return false;
    value = int64_t(answer);
    return true;
  }
  bool confirm = true;
  uint64_t answer = 0;
  uint64_t offered = ~0ull;
  int asked = 0;
};

TEST_P(BtrfsNavTest, GoToCommandsOpenTheirRecords) {
  struct Case {
    int16_t command;
    int64_t value;
    int64_t start;
    int32_t field;
  };
  // The first three commands carry no number and ignore the 0. The last two are different commands
  // that must open the same place.
  const Case cases[] = {
      {5140, 0, 41189376, 0},                 // file-system tree's root
      {5141, 0, 38797312 + 2408448, 0},       // root tree's root
      {5142, 0, 22052864, 0},                 // chunk tree's root
      {13315, 32817152, 38797312 + 2408448, 0},  // tree block by logical address
      {13316, 256, 41189376, 101 + 16123},    // leaf of inode 256, at its item
      {13317, 256, 41189376, 101 + 16123},
  };
  for (const Case& c : cases) {
    // Every case starts from a closed file, since neighbouring cases can expect the same block and
    // would otherwise pass on the view left before.
    FileRefClose(file);
    int64_t value = c.value;
    nav->FsReaderCommand(
        nullptr, ReaderCommand::OneOf<kCmdTreeBlock, kCmdOpenFileNumData, kCmdOpenFileNum>(uint16_t(c.command), value));
    EXPECT_EQ(Block().first, c.start) << c.command;
    EXPECT_EQ(file.editorField, c.field) << c.command;
  }
  nav->FsReaderCommand(nullptr, ReaderCommand::Plain(5139));
  EXPECT_EQ(file.requestedViewType, kBtrfsViewSuperblock);
  EXPECT_EQ(file.editorPosition, 0x4000000 / int64_t(GetParam()));
}

TEST_P(BtrfsNavTest, FileRecordDialogRemembersTheNumber) {
  // The remembered number outlives a test, so the run with the second sector size may begin with
  // 5000. That is why the first offer is not checked.
  InodeAnswer answer;
  answer.answer = 256;
  nav->FsReaderCommand(nullptr, ReaderCommand::Plain(5144));
  EXPECT_EQ(Block().first, 41189376);
  EXPECT_EQ(file.editorField, 101 + 16123);

  answer.confirm = false;  // cancel: the editor stays, the number is offered again
  // Moves the editor away from the inode, so that a cancelled command which still opened something
  // would show in the view type.
  nav->OpenSuperblock(false);
  nav->FsReaderCommand(nullptr, ReaderCommand::Plain(5144));
  EXPECT_EQ(answer.offered, 256u);
  EXPECT_EQ(file.requestedViewType, kBtrfsViewSuperblock);

  answer.confirm = true;
  answer.answer = 5000;  // no items: nothing opens, yet the number is kept
  EXPECT_FALSE(nav->GotoRecordDialog(nullptr));
  // The first call stores 5000; only a second one can show that it is offered.
  EXPECT_FALSE(nav->GotoRecordDialog(nullptr));
  EXPECT_EQ(answer.offered, 5000u);

  nav->fsTreeRoot = nullptr;  // no file-system tree: no question
  const int asked = answer.asked;
  EXPECT_FALSE(nav->GotoRecordDialog(nullptr));
  EXPECT_EQ(answer.asked, asked);
}

// Notes the command ranges the navigation enables.
class EnableRecorder : public VolumeViews {
 public:
  EnableRecorder() { SetVolumeViews(this); }
  ~EnableRecorder() override { SetVolumeViews(nullptr); }
  void EnableCommands(Menu*, uint16_t first, uint16_t last, bool on) override {
    // The counter is wider than the ids: a 16-bit one would wrap and loop forever if last were
    // 65535.
    for (uint32_t c = first; c <= last; ++c)
      if (on) enabled.push_back(uint16_t(c));
  }
  std::vector<uint16_t> enabled;
};

TEST_P(BtrfsNavTest, MenuEntriesFollowTheRootsAtHand) {
  using List = std::vector<uint16_t>;
  {
    // The inner block ends this recorder and its registration before the second one registers.
    EnableRecorder menu;
    nav->AddNavigationMenuItems(nullptr);
    // Sorted, so that the test does not depend on the order in which ranges are enabled.
    std::sort(menu.enabled.begin(), menu.enabled.end());
    EXPECT_EQ(menu.enabled, (List{5138, 5139, 5140, 5141, 5142, 5144, 5145, 5146}));
  }
  nav->fsTreeRoot = nullptr;
  nav->params.rootTree.bytenr = 0;
  EnableRecorder menu;
  nav->AddNavigationMenuItems(nullptr);
  std::sort(menu.enabled.begin(), menu.enabled.end());
  // What remains needs no tree: the superblock pair and the cluster and sector pair.
  EXPECT_EQ(menu.enabled, (List{5138, 5139, 5145, 5146}));
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, BtrfsNavTest, testing::Values(512u, 4096u));

}  // namespace
}  // namespace zova
