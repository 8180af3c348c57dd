// The checks of the parameters before a volume opens, with the questions
// answered from a script: the dftt image one sector short, values the FAT
// cannot hold, problems that offer automatic detection, and the dialog's
// record.
#include "fs/fat/fat_params_edit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/message_ids.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_scripted_questions.h"
#include "volume/scan_results_test_support.h"

namespace zova {
namespace {

using test::FatImage;
using test::ScriptedQuestions;
using test::TempFolder;

bool Contains(const std::vector<uint16_t>& v, uint16_t m) { return std::find(v.begin(), v.end(), m) != v.end(); }

class ParamsEditTest : public ::testing::Test {
 protected:
  // garbage: bytes written over the image at a position before it opens.
  FatImage& Open(const char* fixture, int64_t garbageAt = -1) {
    const std::filesystem::path path = folder_.Unpack(fixture, "disk.img");
    if (garbageAt >= 0) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(garbageAt);
      for (int i = 0; i < 512; ++i) file.put(char(i * 37 + 11));
    }
    image_ = std::make_unique<FatImage>(path);
    EXPECT_TRUE(image_->found);
    record = image_->params;
    return *image_;
  }
  bool Edit(bool dialog) { return FatParamsEdit(nullptr, dialog, *image_->device(), record, edit); }

  TempFolder folder_{"zova-fat"};
  std::unique_ptr<FatImage> image_;
  ScriptedQuestions q;
  FatParams record;
  ParamsEdit edit;
};

TEST_F(ParamsEditTest, TheDfttImageLacksItsLastSector) {
  for (const FitAnswer answer : {FitAnswer::kKeep, FitAnswer::kDecrease}) {
    Open("external/dftt/6-fat-undel.dd.xz");
    ASSERT_EQ(record.totalSectors, 12033);
    q.fit = answer;
    q.fitQuestions = 0;
    ASSERT_TRUE(Edit(false));
    EXPECT_EQ(q.fitQuestions, 1);
    EXPECT_EQ(record.clusterCount, 5972u);
    if (answer == FitAnswer::kKeep) {
      EXPECT_EQ(record.totalSectors, 12033);
      EXPECT_FALSE(edit.changed);
      EXPECT_EQ(record.primaryVerdict, kCopyValid);
    } else {
      EXPECT_EQ(record.totalSectors, 12032);  // ends at the device's last byte
      EXPECT_EQ(record.volumeStart + record.totalSectors * 512, DevSizeBytes(*image_->device()));
      EXPECT_TRUE(edit.changed);
      EXPECT_EQ(record.minSizeBytes, 12033 * 512);
    }
    // Either way the volume reads as before: all its deleted files.
    image_->Open(record);
    test::FatTreeWalk walk(image_->reader());
    walk.Run();
    size_t matched = 0;
    const auto listed =
        test::ListedMd5s(test::ReadListing("external/dftt/6-fat-undel.md5.txt"), "deleted");
    for (const test::WalkedItem& item : walk.items)
      if (listed.count(item.path) && listed.at(item.path) == item.md5) ++matched;
    EXPECT_EQ(matched, 6u);
  }
  // Cancel asks again; without the dialog that ends the call.
  Open("external/dftt/6-fat-undel.dd.xz");
  q.fit = FitAnswer::kCancel;
  edit.search = true;
  EXPECT_FALSE(Edit(false));
  EXPECT_FALSE(edit.search);
  EXPECT_EQ(record.totalSectors, 12033);
}

TEST_F(ParamsEditTest, AnUnchangedDialogKeepsTheRecord) {
  Open("local/fat16.img.xz");
  ASSERT_TRUE(Edit(true));
  EXPECT_EQ(q.dialogs, 1);
  EXPECT_EQ(q.shown.fileSystem, kFatType16);
  EXPECT_EQ(q.shown.totalSectors, 16384);
  EXPECT_EQ(q.shown.startUnit, kFatStartInBlocks);
  EXPECT_FALSE(edit.changed);
  EXPECT_EQ(record.primaryVerdict, kCopyValid);
  EXPECT_EQ(record.fatUse, kFatUseFirst);
  EXPECT_TRUE(q.messages.empty());
  EXPECT_TRUE(q.problems.empty());
  EXPECT_EQ(edit.end - edit.start, 16384 * 512);
}

TEST_F(ParamsEditTest, ValuesTheVolumeCannotHaveAreCorrected) {
  // Root entries alone do not make another FAT32 volume: with a change
  // that does, they are dropped with a message.
  Open("local/fat32.img.xz");
  q.editDialog = [](FatParamsDialogData& d) {
    d.rootEntries = 512;
    d.totalSectors -= 1;
  };
  ASSERT_TRUE(Edit(true));
  EXPECT_TRUE(Contains(q.messages, kMsgRootEntriesUnused));
  EXPECT_EQ(record.rootEntries, 0u);

  // A second FAT that is not there.
  Open("local/fat16.img.xz");
  q.messages.clear();
  q.editDialog = [](FatParamsDialogData& d) {
    d.fatCount = 1;
    d.fatTables = kFatUseSecond;
  };
  ASSERT_TRUE(Edit(true));
  EXPECT_TRUE(Contains(q.messages, kMsgOneFat));
  EXPECT_EQ(record.fatUse, kFatUseFirst) << "auto select with one FAT";
  EXPECT_TRUE(edit.changed);
  EXPECT_EQ(record.primaryVerdict, kCopyAbsent);

  // More sectors than the FAT can address: 32 sectors of FAT16 entries
  // address 8190 clusters of 2 sectors from sector 98.
  Open("local/fat16.img.xz");
  q.messages.clear();
  q.fit = FitAnswer::kKeep;
  q.editDialog = [](FatParamsDialogData& d) { d.totalSectors = 100000; };
  ASSERT_TRUE(Edit(true));
  EXPECT_TRUE(Contains(q.messages, kMsgTotalDecreased));
  EXPECT_EQ(record.totalSectors, 98 + 8191 * 2 - 1);
  EXPECT_EQ(record.clusterCount, 8190u);
}

TEST_F(ParamsEditTest, ProblemsOfferAutomaticDetection) {
  Open("local/fat16.img.xz");
  q.editDialog = [](FatParamsDialogData& d) { d.rootEntries = 0; };
  q.problem = ParamsAnswer::kAutoDetect;
  edit.search = true;
  EXPECT_FALSE(Edit(true));
  EXPECT_EQ(q.problems, std::vector<uint16_t>{kMsgNoRootEntries});
  EXPECT_TRUE(edit.search) << "the caller detects the parameters";
  EXPECT_EQ(edit.start, 0);
  EXPECT_EQ(edit.end, 16384 * 512);

  // Cancel shows the dialog again; cancelling that ends the call.
  Open("local/fat16.img.xz");
  q.problems.clear();
  q.problem = ParamsAnswer::kCancel;
  int runs = 0;
  q.editDialog = [&](FatParamsDialogData& d) {
    d.rootEntries = 0;
    if (++runs == 2) q.dialogOk = false;
  };
  EXPECT_FALSE(Edit(true));
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(edit.search);
}

// Where the device scan already looked, detecting the parameters would find
// nothing new: the problems are asked without offering it.
TEST_F(ParamsEditTest, DetectionIsOfferedOnlyWhereTheDeviceScanHasNotLooked) {
  for (const bool scanned : {false, true}) {
    SCOPED_TRACE(scanned);
    Open("local/fat16.img.xz");
    test::FakeScan scan;
    scan.coveredEnd = scanned ? 16384 * 512 : 0;
    q.problems.clear();
    q.detectionOffered.clear();
    q.problem = ParamsAnswer::kAutoDetect;
    int runs = 0;
    q.dialogOk = true;
    q.editDialog = [&](FatParamsDialogData& d) {
      d.rootEntries = 0;
      if (++runs == 2) q.dialogOk = false;
    };
    edit.search = true;
    EXPECT_FALSE(Edit(true));
    ASSERT_FALSE(q.problems.empty());
    EXPECT_EQ(q.problems[0], kMsgNoRootEntries);
    EXPECT_EQ(q.detectionOffered[0], !scanned);
    EXPECT_EQ(runs, scanned ? 2 : 1) << "without detection the dialog comes again";
    EXPECT_EQ(edit.search, !scanned);
  }
}

TEST_F(ParamsEditTest, ARootDirectoryThatIsNoneIsAskedAbout) {
  Open("local/fat16.img.xz", 66 * 512);  // the root's first sector
  edit.search = true;
  q.problem = ParamsAnswer::kContinue;
  ASSERT_TRUE(Edit(false));
  EXPECT_EQ(q.problems, std::vector<uint16_t>{kMsgRootErrors});
  EXPECT_FALSE(edit.changed);
  // Choosing detection hands the volume's range to the caller.
  q.problems.clear();
  q.problem = ParamsAnswer::kAutoDetect;
  EXPECT_FALSE(Edit(false));
  EXPECT_TRUE(edit.search);
}

TEST_F(ParamsEditTest, AStartPastTheDeviceEndsTheCall) {
  Open("local/fat12.img.xz");
  record.volumeStart = DevSizeBytes(*image_->device());
  EXPECT_FALSE(Edit(false));
  EXPECT_EQ(q.messages, std::vector<uint16_t>{kMsgStartOutside});
}

TEST(FatParamsDialogData, AStartOffTheBlockGridIsShownInBytes) {
  FatParams p;
  p.volumeStart = 1000;
  FatParamsDialogData d = FatParamsToDialog(p, 512);
  EXPECT_EQ(d.startUnit, kFatStartInBytes);
  EXPECT_EQ(d.startOffset, 1000);
  FatParams back;
  FatParamsFromDialog(d, 512, back);
  EXPECT_EQ(back.volumeStart, 1000);
  p.volumeStart = 2048 * 512;
  d = FatParamsToDialog(p, 512);
  EXPECT_EQ(d.startUnit, kFatStartInBlocks);
  EXPECT_EQ(d.startOffset, 2048);
  FatParamsFromDialog(d, 512, back);
  EXPECT_EQ(back.volumeStart, 2048 * 512);
}

}  // namespace
}  // namespace zova
