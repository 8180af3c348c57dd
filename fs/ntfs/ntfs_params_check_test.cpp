// The checks of NTFS parameters against the device, with scripted answers
// to their questions.
#include <gtest/gtest.h>

#include <vector>

#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_params_check.h"
#include "fs/ntfs/ntfs_test_reader.h"

namespace zova {
namespace {

// Logs the messages and gives preset answers. The dialog is not overridden, so these tests pass
// showDialog false. The kContinue preset lets a pattern disk, whose MFT test finds no records,
// still be accepted.
class ScriptedQuestions : public NtfsParamsQuestions {
 public:
  std::vector<uint16_t> notices;
  std::vector<uint16_t> problems;
  FitAnswer fit = FitAnswer::kCancel;
  ParamsAnswer problem = ParamsAnswer::kContinue;
  int32_t fitAsked = 0;
  void Notice(View*, uint16_t message, int64_t, bool) override { notices.push_back(message); }
  FitAnswer VolumeDoesNotFit(View*) override {
    ++fitAsked;
    return fit;
  }
  ParamsAnswer Problem(View*, uint16_t message, bool, bool) override {
    problems.push_back(message);
    return problem;
  }
};

class NtfsParamsCheckTest : public ::testing::Test {
 protected:
  // The installed pointer is global while q lives in the fixture, so TearDown has to remove it
  // before q is destroyed.
  void SetUp() override { SetNtfsParamsQuestions(&q); }
  void TearDown() override { SetNtfsParamsQuestions(nullptr); }

  // A plausible record for a volume of the pattern disk.
  static NtfsParams Params(uint32_t bps, int64_t totalSectors) {
    // Zeroing the rest puts the start at 0 and chooses the main MFT, as kNtfsUseMft is 0; nothing
    // is marked as checked.
    NtfsParams p{};
    p.bytesPerSector = bps;
    p.clusterSize = 4096;
    p.mftRecordSize = 1024;
    p.indexRecordSize = 4096;
    p.mftCluster = 4;
    p.mftMirrCluster = 8;
    p.totalSectors = totalSectors;
    return p;
  }

  ScriptedQuestions q;
};

TEST_F(NtfsParamsCheckTest, SectorSizes) {
  struct Case {
    uint32_t deviceBlock;
    uint32_t given;
    uint32_t kept;
    bool warned;
  };
  // 768 is no power of two, so the 512-byte block size replaces it. 1024 on 4096-byte blocks is
  // accepted because it is at least 512. 256 is below both limits and becomes the block size,
  // 4096.
  const Case cases[] = {
      {512, 1024, 1024, false},
      {512, 768, 512, true},
      {4096, 1024, 1024, false},
      {4096, 256, 4096, true},
  };
  for (const Case& c : cases) {
    test::PatternDisk disk(1 << 20, c.deviceBlock);
    ASSERT_TRUE(disk.device());
    q.notices.clear();
    NtfsParams p = Params(c.given, 16);
    ParamsEdit edit;
    ASSERT_TRUE(NtfsParamsCheck(nullptr, false, *disk.device(), p, edit)) << c.given;
    EXPECT_EQ(p.bytesPerSector, c.kept) << c.deviceBlock << "/" << c.given;
    const bool warned = std::count(q.notices.begin(), q.notices.end(), 1576) > 0;
    EXPECT_EQ(warned, c.warned) << c.deviceBlock << "/" << c.given;
  }
}

TEST_F(NtfsParamsCheckTest, RecordAndIndexSizes) {
  struct Case {
    uint32_t sector;
    uint32_t record, index;
    uint32_t keptRecord, keptIndex;
  };
  // 3072 neither divides 4096 nor is a multiple of it, so the record size falls back to 1024; 3000
  // fails the same way and the index size becomes 4096. In the last row 100 is under the minimum
  // of 512, and the larger of 4096 and the sector size gives 8192.
  const Case cases[] = {
      {512, 2048, 4096, 2048, 4096},
      {512, 3072, 4096, 1024, 4096},
      {512, 1024, 3000, 1024, 4096},
      // Sectors larger than the default index record.
      {8192, 1024, 100, 1024, 8192},
  };
  for (const Case& c : cases) {
    test::PatternDisk disk(1 << 20, 4096);
    ASSERT_TRUE(disk.device());
    NtfsParams p = Params(c.sector, 16);
    // A cluster smaller than a sector would end the pass before the record and index sizes are
    // looked at.
    p.clusterSize = std::max<uint32_t>(4096, c.sector);
    p.mftRecordSize = c.record;
    p.indexRecordSize = c.index;
    ParamsEdit edit;
    ASSERT_TRUE(NtfsParamsCheck(nullptr, false, *disk.device(), p, edit));
    EXPECT_EQ(p.bytesPerSector, c.sector);
    EXPECT_EQ(p.mftRecordSize, c.keptRecord) << c.record;
    EXPECT_EQ(p.indexRecordSize, c.keptIndex) << c.index;
    // A corrected size has to be reported through edit.changed; the flag may also be set when
    // nothing was replaced.
    EXPECT_TRUE(edit.changed || (c.record == c.keptRecord && c.index == c.keptIndex));
  }
}

TEST_F(NtfsParamsCheckTest, AVolumePastTheDeviceIsCutToWholeSectors) {
  test::PatternDisk disk(1 << 20);
  ASSERT_TRUE(disk.device());
  NtfsParams p = Params(512, 2048 + 1);
  p.startOffset = 1536;  // three sectors in: the volume ends one sector and 1536 bytes past the device
  // kDecrease makes the check cut the sector count instead of failing.
  q.fit = FitAnswer::kDecrease;
  ParamsEdit edit;
  ASSERT_TRUE(NtfsParamsCheck(nullptr, false, *disk.device(), p, edit));
  EXPECT_EQ(q.fitAsked, 1);
  // 1,047,040 bytes remain after the start, which is 2045 whole sectors.
  EXPECT_EQ(p.totalSectors, ((1 << 20) - 1536) / 512);
  EXPECT_TRUE(edit.changed);
  // Declined without the dialog, the check fails.
  NtfsParams again = Params(512, 2048 + 2);
  // The cancel becomes a request for another round, and without the dialog that round is refused.
  q.fit = FitAnswer::kCancel;
  EXPECT_FALSE(NtfsParamsCheck(nullptr, false, *disk.device(), again, edit));
  // Only the backup boot sector's place lies past the end: the volume fills
  // the device and fits without a question.
  NtfsParams whole = Params(512, 2048 + 1);
  q.fitAsked = 0;
  ASSERT_TRUE(NtfsParamsCheck(nullptr, false, *disk.device(), whole, edit));
  // One sector is taken off for the backup, so the end is 2048 * 512 = 1,048,576, exactly the
  // device size, which still counts as fitting.
  EXPECT_EQ(q.fitAsked, 0);
  EXPECT_EQ(whole.totalSectors, 2048 + 1);
}

TEST_F(NtfsParamsCheckTest, StartPastTheDeviceIsRefused) {
  test::PatternDisk disk(1 << 20);
  ASSERT_TRUE(disk.device());
  NtfsParams p = Params(512, 16);
  // A start equal to the device size is already outside, as the last byte is one lower.
  p.startOffset = 1 << 20;
  ParamsEdit edit;
  edit.search = true;
  EXPECT_FALSE(NtfsParamsCheck(nullptr, false, *disk.device(), p, edit));
  // The flag was set on entry and must come back cleared, or the caller would take the false
  // result for a wish to run detection.
  EXPECT_FALSE(edit.search);
  ASSERT_EQ(q.notices.size(), 1u);
  EXPECT_EQ(q.notices[0], 1583);
}

TEST_F(NtfsParamsCheckTest, NoMftStartOffersDetection) {
  test::PatternDisk disk(1 << 20);
  ASSERT_TRUE(disk.device());
  NtfsParams p = Params(512, 2048);
  // With neither cluster known, both copies become invalid and the question is asked before a
  // record is read from the device.
  p.mftCluster = 0;
  p.mftMirrCluster = 0;
  q.problem = ParamsAnswer::kAutoDetect;
  ParamsEdit edit;
  edit.search = true;
  EXPECT_FALSE(NtfsParamsCheck(nullptr, false, *disk.device(), p, edit));
  ASSERT_EQ(q.problems.size(), 1u);
  EXPECT_EQ(q.problems[0], 1629);
  // The three values together are what the detection needs: the flag still set and the range 0 to
  // 1,048,576.
  EXPECT_TRUE(edit.search);
  EXPECT_EQ(edit.start, 0);
  EXPECT_EQ(edit.end, 2048 * 512);
}

TEST_F(NtfsParamsCheckTest, ARealVolumeIsAcceptedAsItIs) {
  test::TempFolder dir("ntfs-check");
  const std::filesystem::path image = dir.Unpack(test::kNtfsImage.file, "ntfs.img");
  ASSERT_FALSE(image.empty());
  test::ImageDisk disk(image);
  ASSERT_TRUE(disk.device());
  std::vector<uint8_t> boot(512);
  ASSERT_EQ(DevReadWrite(*disk.device(), boot.data(), 512, 0, nullptr, kIoNone, 0), kDevOk);
  NtfsParams p;
  NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
  const NtfsParams before = p;
  ParamsEdit edit;
  ASSERT_TRUE(NtfsParamsCheck(nullptr, false, *disk.device(), p, edit));
  // A sound volume has to pass without corrections, questions or a change of MFT copy.
  EXPECT_FALSE(edit.changed);
  EXPECT_TRUE(q.notices.empty());
  EXPECT_TRUE(q.problems.empty());
  EXPECT_EQ(p.mftSource, kNtfsUseMft);
  EXPECT_EQ(p.mftCluster, before.mftCluster);
}

TEST(NtfsParamsDialogData, StartIsShownInSectorsWhenItDividesEvenly) {
  NtfsParams p{};
  p.startOffset = 36864 * 512;
  NtfsParamsDialogData d = NtfsParamsToDialog(p, 512);
  EXPECT_EQ(d.startUnit, kNtfsStartInBlocks);
  EXPECT_EQ(d.startValue, 36864);
  p.startOffset = 1000;
  d = NtfsParamsToDialog(p, 512);
  // 1000 is no multiple of 512, so the exact byte value is kept rather than a rounded block.
  EXPECT_EQ(d.startUnit, kNtfsStartInBytes);
  EXPECT_EQ(d.startValue, 1000);
  d.startValue = 4;
  d.startUnit = kNtfsStartInBlocks;
  // The way back multiplies by the block size passed in, here 4096 and not the 512 used before:
  // block 4 is byte 16384.
  NtfsParamsFromDialog(d, 4096, p);
  EXPECT_EQ(p.startOffset, 4 * 4096);
}

}  // namespace
}  // namespace zova
