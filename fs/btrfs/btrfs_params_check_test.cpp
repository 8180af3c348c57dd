// The parameters check of Btrfs against the fixture image, with the dialog
// and the question answered by script: what is accepted, what is asked, and
// what the dialog's values turn into.
#include <gtest/gtest.h>

#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_module.h"
#include "fs/btrfs/btrfs_params_edit.h"
#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/common/params_questions_test_support.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::ScriptedQuestions;

// Runs the check on parameters that fit the image. Each test spoils what it needs, and the
// scripted questions stand in for the user.
class BtrfsCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::BtrfsFixtureParams(params_));
    disk_ = std::make_unique<test::ImageDisk>(test::BtrfsFixtureImage());
    ASSERT_NE(disk_->device(), nullptr);
  }
  bool Check(bool showDialog, bool search) {
    // A fresh result for every call, so that changed, search and the range come from this call
    // alone.
    edit_ = ParamsEdit();
    edit_.search = search;
    // The record is edited in place: a later Check in the same test starts from what the one
    // before it left.
    return BtrfsParamsEdit(nullptr, showDialog, *disk_->device(), module_, params_, edit_);
  }

  ScriptedQuestions ask_;
  BtrfsModule module_;
  BtrfsParams params_;
  ParamsEdit edit_;
  std::unique_ptr<test::ImageDisk> disk_;
};

TEST_F(BtrfsCheckTest, GoodParametersAreVerifiedOnceAndTaken) {
  ASSERT_TRUE(Check(false, true));
  EXPECT_FALSE(edit_.changed);
  EXPECT_EQ(params_.firstVerifyVerdict, kCopyValid);
  EXPECT_EQ(ask_.questions, 0);
  // The caller allowed a search, and it is cleared: after the call the flag means that a search is
  // wanted.
  EXPECT_FALSE(edit_.search);
}

TEST_F(BtrfsCheckTest, ParametersThatDoNotVerifyAreAskedAboutWhenASearchCanRun) {
  // Every case starts again from this copy, as both the spoiling and the check write to the
  // record.
  const BtrfsParams good = params_;
  struct Case {
    ParamsAnswer answer;
    bool search;  // the caller can search
    bool accepted;
    bool searchAfter;
    int questions;
  };
  // Continue accepts the record as it is, auto-detect refuses it and leaves search set, cancel
  // refuses both. Without a search to offer no question is asked, so the answer in the last row
  // plays no part.
  const Case cases[] = {
      {ParamsAnswer::kContinue, true, true, false, 1},
      {ParamsAnswer::kAutoDetect, true, false, true, 1},
      {ParamsAnswer::kCancel, true, false, false, 1},
      {ParamsAnswer::kCancel, false, true, false, 0},  // nothing else to do: taken as they are
  };
  for (const Case& c : cases) {
    params_ = good;
    // One 4096-byte step off the real root is enough to make verification fail.
    params_.chunkRoot.bytenr += 4096;  // no chunk-tree block there
    // A verdict kept from an earlier check could stand in for a new one, so it is reset to not
    // checked.
    params_.firstVerifyVerdict = kCopyAbsent;
    ask_.answer = c.answer;
    ask_.questions = 0;
    EXPECT_EQ(Check(false, c.search), c.accepted) << int(c.answer);
    EXPECT_EQ(edit_.search, c.searchAfter) << int(c.answer);
    EXPECT_EQ(ask_.questions, c.questions) << int(c.answer);
    if (c.searchAfter) {
      // The search is limited to the volume's own bytes, from its start to its start plus its
      // total size.
      EXPECT_EQ(edit_.start, good.volumeStart);
      EXPECT_EQ(edit_.end, good.volumeStart + good.totalBytes);
    }
    if (!c.accepted) {
      // Refusing does not restore or mend anything: the moved address is still there.
      EXPECT_EQ(params_.chunkRoot.bytenr, good.chunkRoot.bytenr + 4096) << "the record is kept";
    }
  }
}

// Without a dialog, unusable sizes are replaced silently. The leaf size is settled first, 3000
// becoming 16384, because the node size of 131072 then takes its value from it; a sector size of 0
// becomes 4096.
TEST_F(BtrfsCheckTest, SizesTheReaderCannotUseAreReplacedOrAskedAgain) {
  params_.leafSize = 3000;
  params_.nodeSize = 131072;
  params_.stripeSize = 0;
  ASSERT_TRUE(Check(false, false));
  EXPECT_EQ(params_.leafSize, 16384u);
  EXPECT_EQ(params_.nodeSize, 16384u) << "the leaf size";
  EXPECT_EQ(params_.stripeSize, 4096u);

  // In the dialog a bad size brings the dialog back until it is mended.
  ask_.editBtrfs = [this](BtrfsParamsDialogData& d) {
    // The first dialog gives a node size of 512, which is refused; the second gives 65536, which
    // ends the loop. Hence two dialogs in all.
    d.nodeSize = ask_.dialogs == 1 ? 512 : 65536;
    d.leafSize = 65536;
  };
  ASSERT_TRUE(Check(true, false));
  EXPECT_EQ(ask_.dialogs, 2);
  EXPECT_EQ(params_.nodeSize, 65536u);
  EXPECT_TRUE(edit_.changed);
}

TEST_F(BtrfsCheckTest, ACancelledDialogChangesNothing) {
  const BtrfsParams before = params_;
  // The edit is made in the dialog's data only, and cancelling must keep it from reaching the
  // record.
  ask_.editBtrfs = [](BtrfsParamsDialogData& d) { d.leafSize = 4096; };
  ask_.cancelDialog = true;
  EXPECT_FALSE(Check(true, true));
  // Cancelling the dialog also drops the search the caller had allowed.
  EXPECT_FALSE(edit_.search);
  EXPECT_EQ(params_.leafSize, before.leafSize);
}

// Takes a record to dialog values and back. The way back needs both the values shown and the
// values edited, since what happens to a generation depends on whether its address was changed.
TEST(BtrfsParamsDialog, ValuesShownAndStored) {
  BtrfsParams p;
  p.volumeStart = 1000;  // not a multiple of the sector size: in bytes
  p.chunkRoot = {0x1500000, 7, 0};
  p.rootTree = {0x1600000, 9, kBtrfsAnyLevel};
  // One chunk with two copies, the second at 0x1D00000.
  p.sysChunkArraySize = BtrfsBuildChunkEntry(p.sysChunkArray, 0x1500000, 0x800000, 0x1500000, 0x1D00000);
  BtrfsParamsDialogData shown = BtrfsParamsToDialog(p, 512);
  EXPECT_EQ(shown.startUnit, kParamsStartInBytes);
  EXPECT_EQ(shown.startOffset, 1000);
  // An open level, 255 in the record, is shown as -1 and must come back as 255.
  EXPECT_EQ(shown.rootLevel, -1);
  ASSERT_EQ(shown.rowCount, 2) << "the chunk and an empty row";
  EXPECT_EQ(shown.rows[0].copy2, 0x1D00000);

  BtrfsParamsDialogData d = shown;
  // The new address is 16384 bytes further on. Generation 7 belonged to the old block and would
  // make the new one fail its check, so it is opened to 0.
  d.chunkTree = 0x1504000;  // edited: any generation
  d.rootLevel = -1;
  // Typed into the empty row, with a single copy.
  d.rows[1] = {0x2000000, 0x800000, 0, 0x3000000, 0};  // a second chunk typed in
  BtrfsParamsFromDialog(shown, d, 512, p);
  EXPECT_EQ(p.volumeStart, 1000);
  EXPECT_EQ(p.chunkRoot.bytenr, 0x1504000u);
  EXPECT_EQ(p.chunkRoot.generation, 0u);
  EXPECT_EQ(p.rootTree.generation, 9u) << "an address left alone keeps its generation";
  EXPECT_EQ(p.rootTree.level, kBtrfsAnyLevel);
  BtrfsChunkRow rows[kBtrfsSysChunkRowsMax];
  ASSERT_EQ(BtrfsSysChunkList(p.sysChunkArray, p.sysChunkArraySize, rows), 2) << "every row, not the first alone";
  EXPECT_EQ(rows[0].copy2, 0x1D00000);
  EXPECT_EQ(rows[1].logical, 0x2000000);
  EXPECT_EQ(rows[1].copy1, 0x3000000);

  // A start on a sector boundary is shown and stored in sectors.
  p.volumeStart = 1 << 20;
  shown = BtrfsParamsToDialog(p, 512);
  EXPECT_EQ(shown.startUnit, kParamsStartInBlocks);
  // 1048576 / 512 = 2048.
  EXPECT_EQ(shown.startOffset, 2048);
  d = shown;
  d.startOffset = 4096;
  BtrfsParamsFromDialog(shown, d, 512, p);
  // The edited number is still in sectors, so the start becomes byte 2097152.
  EXPECT_EQ(p.volumeStart, 4096 * 512);
}

}  // namespace
}  // namespace zova
