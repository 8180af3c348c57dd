#include "volume/volume_panel.h"

#include <gtest/gtest.h>

#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::SynthFixture;
using test::SyntheticVolume;

class VolumePanelTest : public ::testing::Test {
 protected:
  VolumePanelTest() : fixture(3), volume(fixture.disk) {}

  std::vector<uint16_t> Buttons() {
    const PanelButtonRow row = VolumePanelMenu(volume, nullptr, false, false);
    std::vector<uint16_t> commands;
    for (int32_t i = 0; i < row.count; ++i) commands.push_back(row.buttons[i].command);
    return commands;
  }

  test::RecordingViews views;
  SynthFixture fixture;
  SyntheticVolume volume;
};

TEST_F(VolumePanelTest, NewOptions) {
  EXPECT_EQ(test::Text(volume.options.nameMasks), u"*.*;");
  EXPECT_EQ(volume.options.selection, 31u);
  EXPECT_EQ(volume.options.present, 31u);
  EXPECT_EQ(volume.options.listOnPanel, 1);
  EXPECT_EQ(volume.options.unmark, 2);
  EXPECT_EQ(volume.scanResultIndex, -1);
}

TEST_F(VolumePanelTest, PrivateKeyIndex) {
  const int32_t built = VolumeKeyIndexCount(volume);
  VolumeSwitchKeyIndex(volume, 7);
  ASSERT_TRUE(VolumeUsesPrivateKeyIndex(volume));
  VfsAddNode(volume, 900, 0, 1, 0, 0);
  EXPECT_EQ(VolumeKeyIndexCount(volume), built + 1) << "both indexes count";
  VolumeSwitchKeyIndex(volume, 7);
  EXPECT_EQ(volume.privateKeyIndex.Count(), 1) << "the same id keeps the keys";
  VolumeSwitchKeyIndex(volume, 8);
  EXPECT_EQ(volume.privateKeyIndex.Count(), 0) << "another id drops them";
  VfsAddNode(volume, 901, 0, 1, 0, 0);
  VolumeRebuildKeyIndex(volume, false);
  EXPECT_FALSE(VolumeUsesPrivateKeyIndex(volume));
  EXPECT_EQ(VfsFindByKeyDefault(volume, 901, 0) >= 0, true) << "merged into the built-in index";
  const int32_t count = VolumeKeyIndexCount(volume);
  VolumeRebuildKeyIndex(volume, false);
  EXPECT_EQ(VolumeKeyIndexCount(volume), count) << "nothing to do on the built-in index";
}

TEST_F(VolumePanelTest, WithoutAScanNothingIsCovered) {
  const ScanCoverage c = VolumeScanCoverage(volume, nullptr, 10, 20, true);
  EXPECT_FALSE(c.deviceCovered || c.scanned || c.wholeDevice || c.isScanVolume);
  EXPECT_EQ(c.start, 10);
  EXPECT_EQ(c.end, 20);
  VolumeCheckRawCoverage(volume);
  EXPECT_EQ(volume.rawVerdictMask, 0u);
  EXPECT_FALSE(volume.rawResultsPresent);
}

TEST_F(VolumePanelTest, PendingChangesReachThePanels) {
  VolumeRefreshListing(volume);
  views.notices.clear();
  VolumeOpenNode(volume, kVfsRootNode, 0);
  VolumeRefreshListing(volume);
  ASSERT_FALSE(views.notices.empty());
  EXPECT_EQ(views.notices.back(), kNoticeStructure);
  VfsSelectItem(volume, {kVfsRootNode, 0}, VfsMarkMode::Mark);
  VfsNoteChange(volume, kVfsRootNode, 0, false, false, true);
  VolumeRefreshListing(volume);
  EXPECT_EQ(views.notices.back(), kNoticeMarks);
  ASSERT_FALSE(views.sent.empty());
  EXPECT_EQ(views.sent.back().command, kCmdRootKindChanged);
  EXPECT_EQ(views.sent.back().info, 1u) << "something is marked";
}

TEST_F(VolumePanelTest, ButtonRow) {
  test::FakePanel tree(volume, kPanelKindDirTree);
  views.panels = {&tree};
  VolumeOpenNode(volume, kVfsRootNode, 0);
  const std::vector<uint16_t> unmarked = Buttons();
  EXPECT_EQ(unmarked, (std::vector<uint16_t>{kCmdPartitionsButton, kCmdFullScan, kCmdSearchInFolders}));
  VfsSelectItem(volume, {kVfsRootNode, 0}, VfsMarkMode::Mark);
  EXPECT_EQ(Buttons().back(), kCmdRecover) << "Recover only while something is marked";
  PanelButtonRow row;
  for (int i = 0; i < 9; ++i) VolumeMenuAdd(row, uint16_t(100 + i), 0, -1);
  EXPECT_EQ(row.count, kPanelButtonMax) << "an eighth button is dropped";
  views.panels.clear();
  test::FakePanel list(volume, kPanelKindFileList);
  list.listed = kVfsRootNode;
  list.rows = {{kVfsRootNode, 0}};
  views.panels = {&list};
  EXPECT_EQ(Buttons(), (std::vector<uint16_t>{kCmdRecover})) << "a window with a file list only";
}

TEST_F(VolumePanelTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  EXPECT_TRUE(VolumeCloseAllPrompt(volume, nullptr, false));
  EXPECT_TRUE(views.asked.empty());
  volume.clusterMap = IntervalList::Create();
  volume.mapBuilt = 1;
  views.answer = kAnswerCancel;
  EXPECT_FALSE(VolumeCloseAllPrompt(volume, nullptr, false));
  EXPECT_EQ(views.asked.size(), 1u);
}

}  // namespace
}  // namespace zova
