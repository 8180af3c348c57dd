#include "volume/fs_volume.h"

#include <gtest/gtest.h>

#include <set>

#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/panel_commands.h"
#include "volume/recovery_walk_test_support.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::SynthFixture;
using test::SyntheticVolume;

class RecoverTest : public ::testing::Test {
 protected:
  RecoverTest() : fixture(3), volume(fixture.disk) { VolumeOpenNode(volume, kVfsRootNode, 0); }

  RecoveryOptions* PostedRequest() const {
    for (const auto& c : views.posted)
      if (c.command == kCmdRecoverFiles) return PayloadOf<kCmdRecoverFiles>(c.info);
    return nullptr;
  }

  // The names the walk accepts, folders descended.
  std::set<std::u16string> Walk(RecoveryOptions& o) {
    std::set<std::u16string> names;
    test::RecoveryWalkFiles(volume, o, [&](VfsItemId item, ItemFileRecord& record) {
      if (volume.VolumeReadItemEntry(item, 0, &record, 0, nullptr, &o)) names.insert(test::Text(record.name));
    });
    return names;
  }


  test::RecordingViews views;
  SynthFixture fixture;
  SyntheticVolume volume;
};

TEST_F(RecoverTest, CommandsPostARequestTheEngineOwns) {
  test::FakePanel tree(volume, kPanelKindDirTree);
  views.panels = {&tree};
  EXPECT_FALSE(volume.VolumePanelCommand(nullptr, true, kCmdRecoverListing, nullptr, nullptr))
      << "the listing's Recover needs a panel";
  VfsSetBusyMode(volume, true);
  EXPECT_TRUE(volume.VolumePanelCommand(nullptr, true, kCmdRecover, nullptr, nullptr)) << "busy: handled";
  VfsSetBusyMode(volume, false);
  EXPECT_FALSE(PostedRequest());
  VfsSelectItem(volume, {kVfsRootNode, 0}, VfsMarkMode::Mark);
  ASSERT_TRUE(volume.VolumePanelCommand(nullptr, true, kCmdRecover, nullptr, nullptr));
  RecoveryOptions* request = PostedRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->volume, &volume);
  EXPECT_EQ(request->valid, 1);
  EXPECT_EQ(request->sourceSet, 1);
  EXPECT_TRUE(request->selection & kStateMaskMarkedOnly) << "something is marked: marked items only";
  EXPECT_EQ(request->scope, kScopeVolume);
  EXPECT_EQ(request->sourceItem, (VfsItemId{kVfsRootNode, 0})) << "the one marked item";
  EXPECT_EQ(request->filterCheck, 1);
}

TEST_F(RecoverTest, TheWalkVisitsMarkedItems) {
  const int32_t deleted = volume.FolderNode(fixture.deletedFolder);
  VolumeOpenNode(volume, deleted, 0);
  VfsSelectItem(volume, {kVfsRootNode, 0}, VfsMarkMode::Mark);
  VfsSelectItem(volume, {deleted, 0}, VfsMarkMode::Mark);
  RecoveryOptions o;
  o.volume = &volume;
  o.selection = kStateMaskMarkedOnly | 0xF;
  o.filterCheck = 1;
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  EXPECT_EQ(Walk(o), (std::set<std::u16string>{u"README.TXT", u"deleted-file.txt"}));
  o.selection = kStateMaskMarkedOnly | kDisplayNormal;
  EXPECT_EQ(Walk(o), (std::set<std::u16string>{u"README.TXT"})) << "deleted files not chosen";
  o.selection = 0xF;
  o.sizeFilterOn = 1;
  o.minSize = 100;
  const std::set<std::u16string> large = Walk(o);
  EXPECT_TRUE(large.count(u"deleted-file.txt"));
  EXPECT_FALSE(large.count(u"README.TXT")) << "68 bytes";
}

// Nothing to recover: no walk item is made.
TEST_F(RecoverTest, AnEmptySelectionGivesNoWalk) {
  RecoveryOptions o;
  o.volume = &volume;
  o.selection = kStateMaskMarkedOnly | 0xF;
  o.filterCheck = 1;
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  ItemFileRecord record;
  WalkOutcome out;
  EXPECT_EQ(RecoverWalkEntry(volume, o, &record, out), nullptr);
  o.sourceItem = {kVfsRootNode, 0};
  EXPECT_EQ(RecoverWalkEntry(volume, o, &record, out), nullptr);
  EXPECT_TRUE(out.notFolder) << "a file is no folder to walk";
  bool failed = false;
  VfsItemId item{kVfsRootNode, 0};
  EXPECT_TRUE(RecoverWalkEnter(volume, item, o, &record, failed));
  EXPECT_EQ(test::Text(record.name), u"README.TXT");
}

}  // namespace
}  // namespace zova
