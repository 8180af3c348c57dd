// The walk over a whole volume tree: every folder read on the way, paths
// from the root, and the state each item is listed with.
#include "volume/volume_tree_walk.h"

#include <gtest/gtest.h>

#include <map>

#include "volume/synthetic_volume_test_support.h"

namespace zova {
namespace {

TEST(VolumeTreeWalk, EveryItemIsVisitedOnceWithItsPathAndState) {
  test::SynthFixture fixture(3);
  test::SyntheticVolume volume(fixture.disk);
  std::map<std::string, char> seen;
  int visits = 0;
  ASSERT_TRUE(VolumeWalkTree(volume, [&](const VolumeWalkEntry& e) {
    seen[e.path] = e.state;
    ++visits;
  }));
  EXPECT_EQ(visits, int(seen.size()));
  EXPECT_EQ(seen["/README.TXT"], '-');
  EXPECT_EQ(seen["/deleted/deleted-file.txt"], '*');
  EXPECT_EQ(seen["/deleted/found-file.dat"], '?');
  EXPECT_EQ(seen["/level1/level2/level3/level4/level5/deep-file.bin"], '-');
  EXPECT_EQ(seen["/many/file2.dat"], '-');
  EXPECT_FALSE(VfsIsBusy(volume)) << "busy mode is left";
}

TEST(VolumeTreeWalk, ABusyVolumeIsNotWalked) {
  test::SynthFixture fixture(3);
  test::SyntheticVolume volume(fixture.disk);
  ASSERT_TRUE(VfsSetBusyMode(volume, true));
  EXPECT_FALSE(VolumeWalkTree(volume, [](const VolumeWalkEntry&) {}));
  VfsSetBusyMode(volume, false);
}

}  // namespace
}  // namespace zova
