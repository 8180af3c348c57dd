// The assembly of ext volumes as the progress window sees it: the walk
// texts with their counts, an abort that stops the walk with what was read
// kept, and the debug switches that repeat the adds; and the commands an
// ext volume enables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/common/progress_test_support.h"
#include "fs/ext/ext_settings.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_volume.h"
#include "volume/fixed_folders.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::StartsWith;

// Each test unpacks its own copy of the image, so one test's assembly cannot touch another's. The
// members are destroyed in reverse order: the volume goes before the disk whose reader it was
// built on, and the disk before the folder with the image.
class ExtAssembly : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack("local/ext4.img.xz", "volume.img");
    disk_ = std::make_unique<test::ExtDeviceVolume>(image_, 0);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  }
  // The settings outlive a test, so debug switches left on would multiply the adds of the tests
  // after it.
  void TearDown() override { ExtSettingsInForce() = ExtSettings(); }
  int32_t Nameless() const { return volume_->Row(kVfsNonameNode).entries.Count(); }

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
  // The first poll already answers with an abort, which leaves one poll and no progress text.
  views_.abortAt = 1;
  // An aborted assembly still returns true.
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(views_.polls, 1) << "no poll after the abort";
  EXPECT_EQ(views_.texts.size(), 0u);
  EXPECT_GE(volume_->NodeCount(), kVfsRootNode + 1) << "the root stays";
}

TEST_F(ExtAssembly, TheDebugSwitchesRepeatTheAdds) {
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  const int32_t once = Nameless();
  ASSERT_GT(once, 0) << "the fixture holds nameless inodes";
  ExtSettingsInForce().debugNonameAddMulti = 2;
  // Assembling again replaces the earlier entries: one regular add and two repeats give 3 * once,
  // not 4 * once.
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(Nameless(), 3 * once);
  // Cleared first, so that the next count shows the main switch alone.
  ExtSettingsInForce() = ExtSettings();
  ExtSettingsInForce().debugMainAddMulti = 1;
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(Nameless(), 2 * once) << "the live pass run twice";
  ExtSettingsInForce().debugNonameAddMulti = 1 << 30;  // a wrong setting is bounded
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  // The main switch is still 1 and doubles the count; the other factor allows at most 65 adds in
  // each pass.
  EXPECT_LE(Nameless(), 2 * 65 * once);
}

TEST(ExtVolumeCommands, EnableAllFoundAndTheGoToCommands) {
  constexpr uint16_t kAllFound = 4759;
  test::CommandViews views;
  test::TempFolder folder("zova-ext-commands");
  test::ExtDeviceVolume ext(folder.Unpack("local/ext2.img.xz", "volume.img"), 0);
  ASSERT_NE(ext.reader(), nullptr);
  ExtVolume volume(*ext.reader());
  volume.VfsEnableCommands(nullptr);
  // The casts give the braced list a single element type, without which the loop would not
  // compile.
  for (uint16_t c : {kAllFound, uint16_t(0x1440), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;
}

}  // namespace
}  // namespace zova
