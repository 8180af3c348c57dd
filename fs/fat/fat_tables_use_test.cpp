// The test of the two FAT copies and the choice of the one chains are read
// from: the real FAT16 and FAT32 images with one copy damaged or wiped, and
// small tables for the run rules.
#include "fs/fat/fat_tables_use.h"

#include <gtest/gtest.h>

#include "fs/fat/exfat_boot.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_scripted_questions.h"
#include "fs/fat/fat_test_support.h"

namespace zova {
namespace {

using test::LoadImage;
using test::MemoryFat;
using test::MemorySource;
using test::ScriptedQuestions;

constexpr uint32_t kChunk = 4096;
constexpr int32_t kSequence = 7;

struct Volume {
  MemorySource source;
  FatParams p;
  uint64_t highest = 0;
  int64_t Table(int n) const {
    return p.volumeStart + int64_t(uint64_t(p.reservedSectors) + uint64_t(n) * p.sectorsPerFat) * p.bytesPerSector;
  }
};

Volume Real(const char* image) {
  Volume v{MemorySource(LoadImage(image)), FatParams{}, 0};
  v.p = FatParamsFromBoot(v.source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  v.highest = v.p.clusterCount + 1;
  return v;
}

bool Use(Volume& v, uint32_t mode, bool force = false) {
  v.p.fatUse = mode;
  return FatTablesUseSettings(nullptr, v.source, kSequence, kChunk, v.highest, force, v.p);
}

TEST(FatTablesUse, TwoSoundCopiesUseTheFirst) {
  for (const char* image : {"local/fat16.img.xz", "local/fat32.img.xz"}) {
    SCOPED_TRACE(image);
    Volume v = Real(image);
    ASSERT_TRUE(Use(v, kFatUseAutoSelect));
    EXPECT_EQ(v.p.fatUse, kFatUseFirst);
    EXPECT_EQ(v.p.fatCheckBadSectors, 0u);
    const FatTableTestStats& s = v.p.fatStats[0];
    EXPECT_GT(s.goodBytes, 0u);
    EXPECT_EQ(s.badBytes, 0u);
    EXPECT_EQ(s.goodBytes + s.emptyBytes, v.p.sectorsPerFat * 512) << "every chunk good or empty";
    EXPECT_EQ(s.changeSequence, uint32_t(kSequence));
    EXPECT_EQ(v.p.fatStats[1].goodBytes, s.goodBytes);
  }
}

TEST(FatTablesUse, AWipedOrDamagedCopyIsNotChosen) {
  Volume v = Real("local/fat16.img.xz");
  const uint32_t fatBytes = v.p.sectorsPerFat * 512;
  // The second copy all zeros: 100 % empty, the first is used.
  std::fill_n(v.source.at(v.Table(1)), fatBytes, uint8_t(0));
  ASSERT_TRUE(Use(v, kFatUseAutoSelect));
  EXPECT_EQ(v.p.fatUse, kFatUseFirst);
  EXPECT_EQ(v.p.fatStats[1].emptyBytes, fatBytes);

  // The first copy damaged at its start: the second, sound again, is used.
  v = Real("local/fat16.img.xz");
  StoreLe16(v.source.at(v.Table(0)) + 2 * 5, 5);  // an entry pointing to itself
  ASSERT_TRUE(Use(v, kFatUseAutoSelect));
  EXPECT_EQ(v.p.fatUse, kFatUseSecond);
  EXPECT_EQ(v.p.fatCheckBadSectors, 0u);

  // Both damaged alike, one chunk of the four: the good bytes are fewer than
  // five times the bad ones, so neither copy is used.
  StoreLe16(v.source.at(v.Table(1)) + 2 * 5, 5);
  ASSERT_EQ(fatBytes, 4 * kChunk);
  ASSERT_TRUE(Use(v, kFatUseAutoSelect));
  EXPECT_EQ(v.p.fatStats[0].badBytes, kChunk);
  EXPECT_EQ(v.p.fatUse, kFatUseNone);
  EXPECT_EQ(v.p.fatCheckBadSectors, 1u);
}

TEST(FatTablesUse, TheDialogShowsTheTestAndCanBeCancelled) {
  ScriptedQuestions q;
  Volume v = Real("local/fat32.img.xz");
  q.tablesChoice = 1;
  ASSERT_TRUE(Use(v, kFatUseTestAndSelect));
  EXPECT_EQ(q.tablesDialogs, 1);
  EXPECT_EQ(q.tables.tableCount, 2u);
  EXPECT_TRUE(q.tables.checkEnabled);
  EXPECT_EQ(q.tables.tableBytes, v.p.sectorsPerFat * 512);
  EXPECT_EQ(v.p.fatUse, kFatUseSecond);

  q.tablesOk = false;
  EXPECT_FALSE(Use(v, kFatUseTestAndSelect));
  EXPECT_EQ(v.p.fatUse, kFatUseTestAndSelect) << "the mode stays";
  EXPECT_GT(v.p.fatStats[0].goodBytes, 0u) << "the statistics stay";

  // Modes that need no test keep their copy unless the device changed.
  q.tablesOk = true;
  EXPECT_TRUE(Use(v, kFatUseSecond));
  EXPECT_EQ(v.p.fatUse, kFatUseSecond);
  EXPECT_TRUE(Use(v, kFatUseNone));
  EXPECT_EQ(v.p.fatUse, kFatUseNone);
}

TEST(FatTablesUse, Fat12AndExfatAreNotTested) {
  ScriptedQuestions q;
  Volume v = Real("local/fat12.img.xz");
  ASSERT_TRUE(Use(v, kFatUseAutoSelect));
  EXPECT_EQ(v.p.fatUse, kFatUseFirst);
  EXPECT_EQ(v.p.fatStats[0].goodBytes, 0u);
  ASSERT_TRUE(Use(v, kFatUseTestAndSelect));
  EXPECT_EQ(q.tablesDialogs, 1);
  EXPECT_FALSE(q.tables.checkEnabled);
  EXPECT_EQ(v.p.fatStats[0].goodBytes + v.p.fatStats[0].emptyBytes, 0u);

  Volume ex{MemorySource(LoadImage("local/exfat.img.xz")), FatParams{}, 0};
  ex.p = ExfatParamsFromBoot(ex.source.at(0), kCopyAbsent, kCopyValid, 0, 0);
  const int reads = ex.source.reads;
  ASSERT_TRUE(Use(ex, kFatUseAutoSelect));
  EXPECT_EQ(ex.p.fatUse, kFatUseFirst);
  EXPECT_EQ(ex.source.reads, reads);
}

TEST(FatTablesUse, ARunGoesOnWhileItsBadBytesStayAFifth) {
  MemoryFat fat(40000);
  fat.Chain(2, 40000);  // one long chain: every chunk good
  // One damaged entry in the fifth of ten chunks.
  const uint32_t perChunk = kChunk / 4;
  fat.Set(4 * perChunk + 10, 4 * perChunk + 10);
  FatTableTestStats stats[2];
  FatTablesTest t;
  t.tableBytes = 10 * kChunk;
  t.tableCount = 1;
  t.fat32 = true;
  t.position = int64_t(fat.p.reservedSectors) * 512;
  t.highestCluster = 40001;
  t.chunkBytes = kChunk;
  bool aborted = false;
  ASSERT_TRUE(FatTestTables(fat.source, t, aborted, stats));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(stats[0].badBytes, kChunk);
  EXPECT_EQ(stats[0].goodBytes, 9 * kChunk);
  EXPECT_EQ(stats[0].bestRunStart, 0u);
  EXPECT_EQ(stats[0].bestRunEnd, 10 * kChunk) << "one bad chunk in five does not end the run";
  EXPECT_EQ(stats[0].badInBestRun, kChunk);

  // A user abort stops the test with what was measured.
  fat.source.abortFrom = t.position + 3 * kChunk;
  ASSERT_TRUE(FatTestTables(fat.source, t, aborted, stats));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(stats[0].goodBytes, 3 * kChunk);
}

TEST(FatTablesUse, ChunkOfTheTest) {
  EXPECT_EQ(FatTableTestChunk(65536, 512), 4096u);
  EXPECT_EQ(FatTableTestChunk(65536, 8192), 8192u);
  EXPECT_EQ(FatTableTestChunk(2048, 512), 2048u);
  const uint8_t zeros[8] = {};
  const uint8_t one[8] = {0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_TRUE(FatTableChunkIsEmpty(zeros, 8));
  EXPECT_FALSE(FatTableChunkIsEmpty(one, 8));
}

}  // namespace
}  // namespace zova
