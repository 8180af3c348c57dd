// The assembly of ext and Btrfs volumes as the progress window sees it:
// the walk texts with their counts, an abort that stops the walk with what
// was read kept, and the debug switches that repeat the adds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "fs/common/progress_test_support.h"
#include "fs/ext_btrfs/btrfs_test_fixture.h"
#include "fs/ext_btrfs/btrfs_volume.h"
#include "fs/ext_btrfs/ext_settings.h"
#include "fs/ext_btrfs/ext_test_device.h"
#include "fs/ext_btrfs/ext_volume.h"
#include "volume/fixed_folders.h"
#include "volume/test_device.h"

namespace zova {
namespace {

// A string shorter than the prefix compares unequal, so an empty title gives false.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

class ExtAssembly : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack("local/ext4.img.xz", "volume.img");
    disk_ = std::make_unique<test::ExtDeviceVolume>(image_, 0);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  }
  // The settings are shared by the whole process; without the reset, a repeat count set in one
  // test would change the node counts of the next.
  void TearDown() override { ExtSettingsInForce() = ExtSettings(); }
  int32_t Nameless() const { return volume_->Row(kVfsNonameNode).entries.Count(); }

  // The order of the members matters: they are destroyed from the last to the first, so the volume
  // goes before the disk whose reader it refers to.
  test::ProgressViews views_;
  test::TempFolder folder_{"zova-ext-progress"};
  std::filesystem::path image_;
  std::unique_ptr<test::ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

TEST_F(ExtAssembly, TheScanShowsItsCounts) {
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  ASSERT_FALSE(views_.texts.empty());
  const test::WalkProgressText& last = views_.texts.back();
  EXPECT_TRUE(StartsWith(last.title, "File System...~# ")) << last.title;
  EXPECT_GT(last.directories, 5u);
  EXPECT_GT(last.files, 10u);
  EXPECT_LE(last.percent, 100u);
}

TEST_F(ExtAssembly, AnAbortEndsTheScanAndKeepsTheTree) {
  views_.abortAt = 1;
  // An abort is no failure: the assembly still returns true, with the tree as far as it was built.
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(views_.polls, 1) << "no poll after the abort";
  EXPECT_EQ(views_.texts.size(), 0u);
  EXPECT_GE(volume_->NodeCount(), kVfsRootNode + 1) << "the root stays";
}

TEST_F(ExtAssembly, TheDebugSwitchesRepeatTheAdds) {
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  // The count from a run with default settings is the unit for the checks below. They hold only
  // because each assembly starts the tree afresh and does not add to the last one.
  const int32_t once = Nameless();
  ASSERT_GT(once, 0) << "the fixture holds nameless inodes";
  ExtSettingsInForce().debugNonameAddMulti = 2;
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  // The setting counts extra adds: 2 means the first add and two repeats, so three times the
  // entries.
  EXPECT_EQ(Nameless(), 3 * once);
  // Back to the defaults, so that the next run measures the other switch alone.
  ExtSettingsInForce() = ExtSettings();
  ExtSettingsInForce().debugMainAddMulti = 1;
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(Nameless(), 2 * once) << "the live pass run twice";
  ExtSettingsInForce().debugNonameAddMulti = 1 << 30;  // a wrong setting is bounded
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  // debugMainAddMulti is still 1, which gives the factor 2; the other factor allows one add and at
  // most 64 repeats in each pass.
  EXPECT_LE(Nameless(), 2 * 65 * once);
}

TEST(BtrfsAssembly, TheWalkShowsItsPhasesAndStopsOnAbort) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  {
    // These views end with the block, before the aborting ones are made for the second walk over
    // the same disk.
    test::ProgressViews views;
    BtrfsReader reader(disk.device(), params);
    BtrfsVolume volume(reader);
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    ASSERT_GE(views.texts.size(), 2u);
    EXPECT_EQ(views.texts.front().title.substr(0, 11), "Chunks info");
    EXPECT_TRUE(StartsWith(views.texts.back().title, "File System...~# ")) << views.texts.back().title;
    EXPECT_GE(views.texts.back().directories, 10u);
    EXPECT_GE(views.texts.back().files, 16u);
  }
  test::ProgressViews views;
  // The first poll already aborts, so the walk ends before the root folder gets an entry, yet the
  // call succeeds.
  views.abortAt = 1;
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume volume(reader);
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(views.polls, 1);
  EXPECT_EQ(volume.Row(kVfsRootNode).entries.Count(), 0) << "tree 5's first leaf was not worked";
}

class CommandViews : public test::ProgressViews {
 public:
  void EnableCommands(Menu*, uint16_t first, uint16_t last, bool on) override {
    // The counter is wider than the command numbers: a 16-bit one would wrap at a last of 0xFFFF
    // and never end the loop.
    for (uint32_t c = first; c <= last; ++c) enabled[uint16_t(c)] = on;
  }
  std::map<uint16_t, bool> enabled;
};

TEST(ExtBtrfsVolumes, EnableAllFoundAndTheGoToCommands) {
  constexpr uint16_t kAllFound = 4759;
  CommandViews views;
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume btrfs(reader);
  btrfs.VfsEnableCommands(nullptr);
  // Looking up a command that was never reported inserts false, so a missing call fails here just
  // as a disabled command does.
  for (uint16_t c : {kAllFound, uint16_t(0x1440), uint16_t(0x1443), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;
  // Without this, the commands enabled for Btrfs would satisfy the ext checks below.
  views.enabled.clear();
  test::TempFolder folder("zova-ext-commands");
  test::ExtDeviceVolume ext(folder.Unpack("local/ext2.img.xz", "volume.img"), 0);
  ASSERT_NE(ext.reader(), nullptr);
  ExtVolume volume(*ext.reader());
  volume.VfsEnableCommands(nullptr);
  for (uint16_t c : {kAllFound, uint16_t(0x1440), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;
}

}  // namespace
}  // namespace zova
