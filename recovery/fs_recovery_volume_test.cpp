#include "recovery/fs_recovery_volume.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "recovery/recovery_excluded.h"
#include "recovery/recovery_test_support.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::RecoveryMachine;
using test::ScriptedAsker;
using test::SynthDisk;
using test::SyntheticVolume;
using test::Tree;

std::string Str(const std::vector<uint8_t>& b, int64_t at, int64_t n) {
  return std::string(b.begin() + at, b.begin() + at + n);
}

std::string Md5Hex(const std::string& s) {
  uint8_t d[kMd5DigestSize];
  Md5Buffer(s.data(), s.size(), d);
  std::string hex;
  char buf[3];
  for (const uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

// A synthetic volume over a disk image: files are runs of the image's bytes.
// The root holds a file, a folder with a file and a deleted file, and a
// folder that cannot be read.
struct VolumeRun {
  VolumeRun() : image(test::Bytes(64 * test::kTestSector, 9)), machine(image), volume(Disk(), machine.device()) {
    VolumeOpenNode(volume, kVfsRootNode, 0);
  }
  SynthDisk& Disk() {
    a = disk.File(0, u"a.txt", 1000, test::kTestTime);
    sub = disk.Folder(0, u"sub");
    b = disk.File(sub, u"b.bin", 5000, test::kTestTime);
    removed = disk.File(sub, u"gone.dat", 300, test::kTestTime, true);
    const int32_t bad = disk.Folder(0, u"bad");
    disk.File(bad, u"lost.txt", 10);
    disk.items[size_t(bad)].unreadable = true;
    disk.items[size_t(a)].position = 4 * test::kTestSector;
    disk.items[size_t(b)].position = 10 * test::kTestSector + 100;
    disk.items[size_t(removed)].position = 30 * test::kTestSector;
    return disk;
  }
  std::string DataOf(int32_t item) const {
    const test::SynthItem& it = disk.items[size_t(item)];
    return Str(image, it.position, it.size);
  }
  // The engine's walk over the root with the report on T:.
  RecoveryOptions Options(uint32_t categories) {
    RecoveryOptions o;
    o.volume = &volume;
    o.selection = kStateMaskMarkedOnly | categories;
    o.filterCheck = 1;
    o.directoryWalk = 1;
    o.skipDestinationCheck = 1;
    o.sourceItem = {kVfsRootNode, kNodeItself};
    o.sourceEntry.attributes = kVfsAttrFolder;
    return o;
  }
  // The counting run over the root: the listings' quick count and the walk's.
  void Count(uint32_t categories) {
    RecoveryOptions o = Options(categories);
    o.excludedHook = ExcludedItemHook;
    FsRecoveryVolume adapter(volume);
    test::TestProgress progress;
    RecoveryRun run;
    run.options = &o;
    run.volume = &adapter;
    run.progress = &progress;
    run.markedOnly = true;
    run.counting = true;
    RecoverCountTask(run);
    quick = run.count.quick;
    precount = run.precount;
    excluded = o.excluded;
  }
  void Recover(uint32_t categories) {
    RecoveryOptions o = Options(categories);
    o.createReport = 1;
    o.clearExcludedMarks = clearExcludedMarks;
    RecoveryEventPolicy policy;
    RecoveryEventPolicyReset(policy);
    test::TestProgress progress;
    FsRecoveryVolume adapter(volume);
    RecoveryRun run;
    run.options = &o;
    run.volume = &adapter;
    run.eventPolicy = &policy;
    run.progress = &progress;
    run.markedOnly = true;
    ASSERT_TRUE(RecoverSetDestination(run, u"U:\\", false, nullptr));
    RecoveryLogState& log = run.log;
    log.listFile = uint16_t(DosExtendedOpen("T:\\report.csv", 2, 0x12, 0, DosLfnFlags, nullptr));
    log.csvMode = log.utf8Output = log.itemRows = log.logActions = log.logBytes = true;
    run.digests.md5 = true;
    RecoveryCsvWriteHeader(run);
    RecoverEngineStart(run, machine.device());
    adapter.SetRecoveryMode(true);
    RecoverWalkStart(run);
    if (run.walkItem) RecoverWalkLevel(run);
    adapter.SetRecoveryMode(false);
    DosCloseHandle(run.log.listFile);
    LrenameBatClose(run);
    RecoverEngineEnd(run);
    totals = run.totals;
    excluded = o.excluded;
  }

  std::vector<uint8_t> image;
  SynthDisk disk;
  int32_t a = 0, b = 0, removed = 0, sub = 0;
  uint8_t clearExcludedMarks = 0;
  test::RecordingViews views;
  RecoveryMachine machine;
  SyntheticVolume volume;
  RecoveryRunTotals totals;
  ExcludedCounters excluded;
  RecoveryQuickCount quick;
  RecoveryPrecount precount;
};

TEST(FsRecoveryVolumeTest, TheEngineRecoversTheMarkedTreeOfAVolume) {
  VolumeRun v;
  ScriptedAsker asker;
  VfsSelectRoots(v.volume, VfsMarkMode::Mark);
  ASSERT_GT(VfsNodeMarkKind(v.volume, kVfsVolumeNode), 0);
  v.Recover(kDisplayNormal);
  const auto tree = Tree(v.machine.u());
  EXPECT_EQ(tree.at("a.txt"), v.DataOf(v.a));
  EXPECT_EQ(tree.at("sub/b.bin"), v.DataOf(v.b)) << "data from inside a sector";
  EXPECT_EQ(tree.count("sub/gone.dat"), 0u) << "deleted files were not chosen";
  EXPECT_EQ(tree.count("bad/lost.txt"), 0u);
  EXPECT_EQ(v.totals.filesProcessed, 2);
  EXPECT_EQ(v.totals.bytesRecovered, 6000);
  const std::string report = v.machine.ReadT("report.csv");
  EXPECT_NE(report.find(Md5Hex(v.DataOf(v.a))), std::string::npos) << report;
  EXPECT_NE(report.find(Md5Hex(v.DataOf(v.b))), std::string::npos) << report;
  // What was recovered is no longer marked; the deleted file was counted
  // as excluded and keeps its mark.
  EXPECT_EQ(VfsItemMarkKind(v.volume, {kVfsRootNode, 0}), 0);
  EXPECT_EQ(v.excluded.files, 1);
  EXPECT_EQ(v.excluded.dirs, 0);
  EXPECT_GT(VfsNodeMarkKind(v.volume, v.volume.FolderNode(v.sub)), 0) << "the excluded file is still marked";
}

TEST(FsRecoveryVolumeTest, ExcludedItemsLoseTheirMarksWhenAsked) {
  VolumeRun v;
  ScriptedAsker asker;
  VfsSelectRoots(v.volume, VfsMarkMode::Mark);
  v.clearExcludedMarks = 1;
  v.Recover(kDisplayNormal);
  EXPECT_EQ(v.excluded.files, 1);
  EXPECT_EQ(VfsNodeMarkKind(v.volume, v.volume.FolderNode(v.sub)), 0) << "recovered and excluded items alike are unmarked";
}

TEST(FsRecoveryVolumeTest, TheQuickCountTakesWhatTheListingsHold) {
  VolumeRun v;
  ScriptedAsker asker;
  VfsSelectRoots(v.volume, VfsMarkMode::Mark);
  // Only the root was read: its file and its two folders.
  v.Count(kDisplayNormal);
  EXPECT_EQ(v.quick.files, 1);
  EXPECT_EQ(v.quick.directories, 2);
  EXPECT_EQ(v.precount.files, 2) << "the walk reads the folders";
  // Once the walk has read them the listings hold what it visits: the
  // files it counts and those it leaves out.
  v.Count(kDisplayNormal);
  EXPECT_EQ(v.quick.files, 3);
  EXPECT_EQ(v.quick.files, v.precount.files + v.excluded.files);
  EXPECT_EQ(v.quick.directories, v.precount.directories + v.excluded.dirs + v.excluded.dirsFailed);
  v.Count(kRecoveryBaseCategories);
  EXPECT_EQ(v.quick.files, v.precount.files);
}

TEST(FsRecoveryVolumeTest, DeletedFilesComeWithTheirCategoryAndUnreadableFoldersAreCounted) {
  VolumeRun v;
  ScriptedAsker asker;
  VfsSelectRoots(v.volume, VfsMarkMode::Mark);
  v.Recover(kRecoveryBaseCategories);
  const auto tree = Tree(v.machine.u());
  EXPECT_EQ(tree.at("sub/gone.dat"), v.DataOf(v.removed));
  EXPECT_EQ(v.totals.filesProcessed, 3);
  EXPECT_EQ(v.excluded.dirsFailed + v.totals.incompleteDirectories, 1) << "the folder that cannot be read";
}

// What the recovery makes of the volume's files follows its file system's
// facts; a type without facts keeps DOS attributes and decrypts.
TEST(FsRecoveryVolumeTest, AttributesAndEncryptedFilesFollowTheFacts) {
  VolumeRun v;
  FsRecoveryVolume adapter(v.volume);
  EXPECT_TRUE(adapter.HasDosAttributes());
  EXPECT_FALSE(adapter.DeliversEncryptedRaw());
  constexpr FsFacts kNoDosEncryptedRaw = {
      .type = test::kStandInFs, .noDosAttributes = true, .encryptedFilesRaw = true};
  const test::StandInFileSystem fs(kNoDosEncryptedRaw);
  EXPECT_FALSE(adapter.HasDosAttributes());
  EXPECT_TRUE(adapter.DeliversEncryptedRaw());
}

}  // namespace
}  // namespace zova
