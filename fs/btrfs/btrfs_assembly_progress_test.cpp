// The assembly of Btrfs volumes as the progress window sees it: the walk's
// phases with their counts and an abort that stops it; and the commands a
// Btrfs volume enables.
#include <gtest/gtest.h>

#include <string>

#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/btrfs/btrfs_volume.h"
#include "fs/common/progress_test_support.h"
#include "volume/fixed_folders.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::StartsWith;

// Assembles the fixture volume twice: once to the end, for the titles and counts shown, and once
// with an abort at the first poll.
TEST(BtrfsAssembly, TheWalkShowsItsPhasesAndStopsOnAbort) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  {
    // The inner scope destroys these views, the reader and the volume before the second run makes
    // its own.
    test::ProgressViews views;
    BtrfsReader reader(disk.device(), params);
    BtrfsVolume volume(reader);
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    // An assertion, not an expectation, since front() and back() below need a list that is not
    // empty.
    ASSERT_GE(views.texts.size(), 2u);
    EXPECT_EQ(views.texts.front().title.substr(0, 11), "Chunks info");
    EXPECT_TRUE(StartsWith(views.texts.back().title, "File System...~# ")) << views.texts.back().title;
    EXPECT_GE(views.texts.back().directories, 10u);
    EXPECT_GE(views.texts.back().files, 16u);
  }
  test::ProgressViews views;
  views.abortAt = 1;
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume volume(reader);
  // An abort does not count as a failed assembly: the call still returns true, and the root simply
  // has no entries.
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(views.polls, 1);
  EXPECT_EQ(volume.Row(kVfsRootNode).entries.Count(), 0) << "tree 5's first leaf was not worked";
}

TEST(BtrfsVolumeCommands, EnableAllFoundAndTheGoToCommands) {
  constexpr uint16_t kAllFound = 4759;
  test::CommandViews views;
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume btrfs(reader);
  // The volume is only constructed, not assembled, before its commands are enabled.
  btrfs.VfsEnableCommands(nullptr);
  // The casts give the braced list a single element type, without which the loop does not compile.
  for (uint16_t c : {kAllFound, uint16_t(0x1440), uint16_t(0x1443), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;
}

}  // namespace
}  // namespace zova
