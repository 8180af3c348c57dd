/*
 * Tests the behaviour all volumes share on a synthetic volume, with no window or dialog.
 * RecordingViews stands in for the shell and keeps the notices, commands and questions the volume
 * sends, while fake panels supply the listed folder and the current item. The last test runs on a
 * device of its own and replaces the dump service with one that records its calls.
 */
#include "volume/volume_panel.h"

#include <gtest/gtest.h>

#include "volume/cluster_map_dump.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/test_device.h"
#include "volume/volume_description.h"
#include "volume/vfs_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_menu.h"
#include "volume/volume_settings.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::SynthDisk;
using test::SynthFixture;
using test::SyntheticVolume;

class VolumePanelTest : public ::testing::Test {
 protected:
  VolumePanelTest() : fixture(3), volume(fixture.disk) {}

  // Only the first row.count entries are copied, as the rest of the array is not in use. No panel
  // is passed, so the tests steer the row through views.panels.
  std::vector<uint16_t> Buttons() {
    const PanelButtonRow row = VolumePanelMenu(volume, nullptr, false, false);
    std::vector<uint16_t> commands;
    for (int32_t i = 0; i < row.count; ++i) commands.push_back(row.buttons[i].command);
    return commands;
  }

  // The order matters: the volume is built from the fixture's disk, and its destructor stops the
  // search and closes views, so the recorder must be built before it and destroyed after it.
  test::RecordingViews views;
  SynthFixture fixture;
  SyntheticVolume volume;
};

TEST_F(VolumePanelTest, NewOptions) {
  EXPECT_EQ(test::Text(volume.options.nameMasks), u"*.*;");
  EXPECT_EQ(volume.options.selection, 31u);
  EXPECT_EQ(volume.options.present, 31u);
  EXPECT_EQ(volume.options.listOnPanel, 1);
  // The value of VfsMarkMode::Toggle, which VolumeOptionsInit stores as a number.
  EXPECT_EQ(volume.options.unmark, 2);
  EXPECT_EQ(volume.scanResultIndex, -1);
}

TEST_F(VolumePanelTest, PrivateKeyIndex) {
  const int32_t built = VolumeKeyIndexCount(volume);
  VolumeSwitchKeyIndex(volume, 7);
  ASSERT_TRUE(VolumeUsesPrivateKeyIndex(volume));
  // The key lands in the private index because that one is current when the node is added.
  VfsAddNode(volume, 900, 0, 1, 0, 0);
  EXPECT_EQ(VolumeKeyIndexCount(volume), built + 1) << "both indexes count";
  VolumeSwitchKeyIndex(volume, 7);
  EXPECT_EQ(volume.privateKeyIndex.Count(), 1) << "the same id keeps the keys";
  // Key 900 is thrown away here without being merged, so 901 is the only key left for the rebuild
  // below.
  VolumeSwitchKeyIndex(volume, 8);
  EXPECT_EQ(volume.privateKeyIndex.Count(), 0) << "another id drops them";
  VfsAddNode(volume, 901, 0, 1, 0, 0);
  VolumeRebuildKeyIndex(volume, false);
  EXPECT_FALSE(VolumeUsesPrivateKeyIndex(volume));
  EXPECT_EQ(VfsFindByKeyDefault(volume, 901, 0) >= 0, true) << "merged into the built-in index";
  const int32_t count = VolumeKeyIndexCount(volume);
  // The first rebuild went back to the built-in index, so this one returns at once and the count
  // must not move.
  VolumeRebuildKeyIndex(volume, false);
  EXPECT_EQ(VolumeKeyIndexCount(volume), count) << "nothing to do on the built-in index";
}

TEST_F(VolumePanelTest, DescribingAndExpandingWhatTheVolumeFillsItself) {
  VolumeDescription d;
  EXPECT_FALSE(volume.VfsDescribeVolume(d)) << "a volume without a file system tells nothing";
  EXPECT_EQ(d.params, nullptr);

  volume.Attr(kVfsMetaDataNode).flags |= kVfsNotLoaded;
  // Starts as true, so that the check below can tell it was reset.
  bool aborted = true;
  EXPECT_FALSE(volume.FsViewExpandNode(kVfsMetaDataNode, 0, aborted, false, true)) << "fixed nodes load nothing";
  EXPECT_TRUE(VolumeExpandFilled(volume, kVfsMetaDataNode, aborted));
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(volume.Flags(kVfsMetaDataNode) & kVfsNotLoaded) << "re-evaluated";
  // The node count is the first index out of range.
  EXPECT_FALSE(VolumeExpandFilled(volume, volume.NodeCount(), aborted));
  EXPECT_TRUE(VfsPlainView(volume)) << "a new tree lists its folders as it reads them";
}

TEST_F(VolumePanelTest, WithoutAScanNothingIsCovered) {
  // The clamp is asked for, yet the range stays 10 to 20 because the function returns before it
  // gets there.
  const ScanCoverage c = VolumeScanCoverage(volume, nullptr, 10, 20, true);
  EXPECT_FALSE(c.deviceCovered || c.scanned || c.wholeDevice || c.isScanVolume);
  EXPECT_EQ(c.start, 10);
  EXPECT_EQ(c.end, 20);
  VolumeCheckRawCoverage(volume);
  EXPECT_EQ(volume.rawVerdictMask, 0u);
  EXPECT_FALSE(volume.rawResultsPresent);
}

TEST_F(VolumePanelTest, PendingChangesReachThePanels) {
  // Delivers whatever building the volume left pending, so that after the clear the notices come
  // from opening the root alone.
  VolumeRefreshListing(volume);
  views.notices.clear();
  VolumeOpenNode(volume, kVfsRootNode, 0);
  VolumeRefreshListing(volume);
  ASSERT_FALSE(views.notices.empty());
  EXPECT_EQ(views.notices.back(), kNoticeStructure);
  // The mark makes the root kind positive, which VolumeNotifyRootKind sends as info 1.
  VfsSelectItem(volume, {kVfsRootNode, 0}, VfsMarkMode::Mark);
  VfsNoteChange(volume, kVfsRootNode, 0, false, false, true);
  VolumeRefreshListing(volume);
  EXPECT_EQ(views.notices.back(), kNoticeMarks);
  ASSERT_FALSE(views.sent.empty());
  EXPECT_EQ(views.sent.back().command, kCmdRootKindChanged);
  EXPECT_EQ(views.sent.back().info, 1u) << "something is marked";
}

TEST_F(VolumePanelTest, ButtonRow) {
  // The panel is a local object and views.panels holds only its address, so the list is replaced
  // before the second half of the test.
  test::FakePanel tree(volume, kPanelKindDirTree);
  views.panels = {&tree};
  VolumeOpenNode(volume, kVfsRootNode, 0);
  const std::vector<uint16_t> unmarked = Buttons();
  EXPECT_EQ(unmarked, (std::vector<uint16_t>{kCmdPartitions, kCmdFullScan, kCmdSearchInFolders}));
  VfsSelectItem(volume, {kVfsRootNode, 0}, VfsMarkMode::Mark);
  EXPECT_EQ(Buttons().back(), kCmdRecover) << "Recover only while something is marked";
  PanelButtonRow row;
  // Commands 100 to 106 fill the seven places; 107 and 108 are dropped without harm to the row.
  for (int i = 0; i < 9; ++i) VolumeMenuAdd(row, uint16_t(100 + i), 0, -1);
  EXPECT_EQ(row.count, kPanelButtonMax) << "an eighth button is dropped";
  views.panels.clear();
  test::FakePanel list(volume, kPanelKindFileList);
  list.listed = kVfsRootNode;
  list.rows = {{kVfsRootNode, 0}};
  views.panels = {&list};
  // The item marked above is still marked, so Recover stays while the buttons seen with the tree
  // are gone.
  EXPECT_EQ(Buttons(), (std::vector<uint16_t>{kCmdRecover})) << "a window with a file list only";
}

TEST_F(VolumePanelTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  EXPECT_TRUE(VolumeCloseAllPrompt(volume, nullptr, false));
  EXPECT_TRUE(views.asked.empty());
  // An empty map is enough: once it is flagged as built, closing asks, and Cancel comes back as
  // false.
  volume.clusterMap = IntervalList::Create();
  volume.mapBuilt = 1;
  views.answer = kAnswerCancel;
  EXPECT_FALSE(VolumeCloseAllPrompt(volume, nullptr, false));
  EXPECT_EQ(views.asked.size(), 1u);
}

// The commands a volume adds to a panel's menu.
class CommandMenu : public VolumeMenu {
 public:
  // The texts are ignored, so the checks do not depend on wording.
  void AddItem(TextArg, TextArg, uint16_t command) override { commands.push_back(command); }
  std::vector<uint16_t> commands;
};

// The dump service: it keeps what it was handed.
class RecordingDump : public ClusterMapHooks {
 public:
  // Installs itself for its own lifetime and leaves no hooks behind, so only one may exist at a
  // time.
  RecordingDump() { SetClusterMapHooks(this); }
  ~RecordingDump() override { SetClusterMapHooks(nullptr); }
  // The span is copied because it belongs to the caller. Ranges hold the last call only, while
  // holes grow by one per call and so count the calls.
  bool DumpRanges(DeviceObject&, void*, std::span<const ByteRange> given, bool hole, bool& cancelled) override {
    ranges.assign(given.begin(), given.end());
    holes.push_back(hole);
    cancelled = false;
    return true;
  }
  std::vector<ByteRange> ranges;
  std::vector<bool> holes;
};

// With debug features on, a file list's folder menu offers the dump of the
// current item's extents to a virtual RAID; the command opens the item,
// hands its device range to the dump and closes it again.
TEST(VolumeDebugCommandsTest, TheDumpToAVirtualRaidIsOfferedAndRun) {
  test::PatternDisk disk(1 << 20);
  ASSERT_NE(disk.device(), nullptr);
  SynthDisk synth;
  const int32_t folder = synth.Folder(0, u"sub");
  const int32_t file = synth.File(folder, u"a.bin", 1500);
  // With 1500 bytes from 8192 the dump must receive 8192 to 9692, the end exclusive.
  synth.items[size_t(file)].position = 8192;
  SyntheticVolume v(synth, disk.device());
  // The volume opens items into this reference, which lets the test see afterwards that the handle
  // was released.
  FileRef editor;
  v.editorFile = &editor;
  // The root is opened first, since the subfolder's node is looked up only after its parent has
  // been listed.
  ASSERT_TRUE(VolumeOpenNode(v, kVfsRootNode, 0));
  const int32_t sub = v.FolderNode(folder);
  ASSERT_TRUE(VolumeOpenNode(v, sub, 0));
  test::FakePanel list(v, kPanelKindFileList);
  list.listed = sub;
  list.currentState = kPanelItemCurrent;
  list.currentItem = {sub, 0};
  test::FakePanel tree(v, kPanelKindDirTree);
  tree.currentItem = {sub, kNodeItself};
  test::FakePanel search(v, kPanelKindSearchResults);
  search.searchMode = true;
  search.currentItem = {sub, 0};
  const auto folderMenu = [&](FilePanel& panel) {
    CommandMenu menu;
    v.VolumeContextMenu(&panel, menu, false);
    return menu.commands;
  };
  const std::vector<uint16_t> open = {kCmdOpenEntryHex};
  const std::vector<uint16_t> withDump = {kCmdOpenEntryHex, kCmdDumpExtentsToRaid, kCmdHoleInVirtualRaid};
  EXPECT_EQ(folderMenu(list), open) << "debug features off";
  // The settings are shared by the whole process, so the flag is put back below. Only EXPECT
  // checks stand in between, so a failure cannot skip that.
  VolSettings().expertMode = true;
  EXPECT_EQ(folderMenu(list), withDump);
  EXPECT_EQ(folderMenu(tree), open) << "not in a tree";
  EXPECT_EQ(folderMenu(search), std::vector<uint16_t>{}) << "not for search results";
  CommandMenu row;
  v.VolumeContextMenu(&list, row, true);
  EXPECT_EQ(row.commands, open) << "a list row's menu has only the open entry";
  VolSettings().expertMode = false;

  RecordingDump dump;
  // With execute false the call only answers whether the command is handled.
  EXPECT_TRUE(v.VolumePanelCommand(nullptr, false, kCmdDumpExtentsToRaid, &list, nullptr));
  EXPECT_TRUE(dump.holes.empty()) << "asked, not run";
  ASSERT_TRUE(v.VolumePanelCommand(nullptr, true, kCmdHoleInVirtualRaid, &list, nullptr));
  ASSERT_EQ(dump.holes, std::vector<bool>{true});
  EXPECT_EQ(dump.ranges, (std::vector<ByteRange>{{8192, 8192 + 1500}})) << "where the file lies";
  EXPECT_EQ(editor.handle, nullptr) << "the item is closed again";
  ASSERT_TRUE(v.VolumePanelCommand(nullptr, true, kCmdDumpExtentsToRaid, &list, nullptr));
  EXPECT_EQ(dump.holes, (std::vector<bool>{true, false}));
  // The return value is left unchecked; what counts is that the number of dumps stays at two.
  list.currentItem = kNoItem;
  v.VolumePanelCommand(nullptr, true, kCmdDumpExtentsToRaid, &list, nullptr);
  EXPECT_EQ(dump.holes.size(), 2u) << "nothing current, nothing dumped";
}

}  // namespace
}  // namespace zova
