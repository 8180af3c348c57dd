#include "volume/item_filter.h"

#include <gtest/gtest.h>

#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::SynthDisk;
using test::SynthFixture;
using test::SyntheticVolume;

class ItemFilterTest : public ::testing::Test {
 protected:
  ItemFilterTest() : fixture(5), volume(fixture.disk) {
    VolumeOpenNode(volume, kVfsRootNode, 0);
    deleted = volume.FolderNode(fixture.deletedFolder);
    VolumeOpenNode(volume, deleted, 0);
  }
  bool Passes(VfsItemId id, uint32_t mask, bool takeContentKnown = false) {
    return VolumeItemPassesFilter(volume, id, -1, mask, false, takeContentKnown, 0).passes;
  }

  test::RecordingViews views;
  SynthFixture fixture;
  SyntheticVolume volume;
  int32_t deleted = 0;
};

TEST_F(ItemFilterTest, StatesMarksAndFixedFolders) {
  const VfsItemId readme{kVfsRootNode, 0};
  const VfsItemId gone{deleted, 0};
  const VfsItemId found{deleted, 1};
  const VfsItemId folder{deleted, kNodeItself};
  struct Case {
    const char* what;
    VfsItemId id;
    uint32_t mask;
    bool passes;
  };
  const Case cases[] = {
      {"normal file, normal wanted", readme, 0x1, true},
      {"normal file, removed wanted", readme, 0x2, false},
      {"deleted file, removed wanted", gone, 0x2, true},
      {"deleted file, normal wanted", gone, 0x1, false},
      {"found file, found wanted", found, 0x4, true},
      {"found file, all states", found, 0xF, true},
      {"folder whose content meets the states", folder, 0x2, true},
      {"folder whose content does not: known content is not taken", folder, 0x1, false},
      {"the volume root always", {kVfsVolumeNode, kNodeItself}, 0x1, true},
      {"a fixed folder without its bit", {kVfsMetaDataNode, kNodeItself}, 0x1F, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Passes(c.id, c.mask), c.passes) << c.what;
  EXPECT_TRUE(Passes(folder, 0x1, true)) << "known content taken: the folder itself is normal";

  const FilterResult unmarked = VolumeItemPassesFilter(volume, readme, -1, 0x4F, false, false, 0);
  EXPECT_FALSE(unmarked.passes);
  EXPECT_TRUE(unmarked.skipSubtree) << "marked only with nothing marked skips";
  VfsSelectItem(volume, readme, VfsMarkMode::Mark);
  EXPECT_TRUE(VolumeItemPassesFilter(volume, readme, -1, 0x4F, false, false, 0).passes);
  EXPECT_FALSE(VolumeItemPassesFilter(volume, gone, -1, 0x4F, false, false, 0).passes);
}

TEST_F(ItemFilterTest, ARemovedFileUnderAFoundFolderCountsAsFound) {
  SynthDisk disk;
  const int32_t foundFolder = disk.Folder(0, u"found", false, true);
  disk.File(foundFolder, u"x.txt", 1, 0, true);
  SyntheticVolume v(disk);
  VolumeOpenNode(v, kVfsRootNode, 0);
  const int32_t node = v.FolderNode(foundFolder);
  VolumeOpenNode(v, node, 0);
  const auto passes = [&](uint32_t mask) {
    return VolumeItemPassesFilter(v, {node, 0}, -1, mask, false, false, 0).passes;
  };
  EXPECT_TRUE(passes(kDisplayFoundRemovedGroup));
  EXPECT_FALSE(passes(kDisplayRemovedGroup));
}

TEST(ItemFilterVerdicts, StateBitsMoveToTheVerdictsPlace) {
  struct Case {
    RawVerdict verdict;
    uint32_t bits;
    uint32_t shown;
  };
  const Case cases[] = {
      {kVerdictConfirmed, 0x2u << 16, kDisplayVerdictConfirmed},
      {kVerdictRejected, 0x2u << 20, kDisplayVerdictRejected},
      {kVerdictNoRuns, 0x2u << 20, kDisplayVerdictRejected},
      {kVerdictUnmapped, 0x2u << 12, kDisplayVerdictUndecided},
      {kVerdictUndecided, 0x2u << 12, kDisplayVerdictUndecided},
  };
  for (const Case& c : cases) {
    uint32_t display = kDisplayRemovedGroup;
    EXPECT_EQ(VolumeVerdictStateBits(display, c.verdict), c.bits) << int(c.verdict);
    EXPECT_EQ(display & kDisplayVerdictMask, c.shown);
  }
}

// Size, date, number and name filters of a recovery walk.
TEST_F(ItemFilterTest, RecoveryFilters) {
  SynthDisk disk;
  disk.File(0, u"empty.txt", 0, 100);
  disk.File(0, u"small.txt", 50, 0);
  disk.File(0, u"big.bin", 500, 300);
  SyntheticVolume v(disk);
  VolumeOpenNode(v, kVfsRootNode, 0);
  struct Case {
    const char* what;
    void (*set)(RecoveryOptions&);
    const char* taken;  // one letter per file: e s b
  };
  const Case cases[] = {
      {"size 0 to 0: only empty files", [](RecoveryOptions& o) { o.sizeFilterOn = 1; }, "e"},
      {"from 1, maximum 0: every non-empty file",
       [](RecoveryOptions& o) {
         o.sizeFilterOn = 1;
         o.minSize = 1;
       },
       "sb"},
      {"from 100", [](RecoveryOptions& o) {
         o.sizeFilterOn = 1;
         o.minSize = 100;
       }, "b"},
      {"dates from 200: files without a date pass",
       [](RecoveryOptions& o) {
         o.dateFilterOn = 1;
         o.modifiedFrom = 200;
       },
       "sb"},
      {"numbers from 3", [](RecoveryOptions& o) {
         o.idFilterOn = 1;
         o.minId = 3;
       }, "b"},
      {"name mask", [](RecoveryOptions& o) { o.nameFilter = u"*.txt"; }, "es"},
      {"an excluding mask", [](RecoveryOptions& o) { o.nameFilter = u"\\s*"; }, "eb"},
  };
  for (const Case& c : cases) {
    RecoveryOptions o;
    o.selection = 0xF;
    c.set(o);
    std::string taken;
    for (int32_t e = 0; e < 3; ++e) {
      ItemFileRecord record;
      if (VolumeRecoverItemFilter(v, {kVfsRootNode, e}, 0, true, record, o, false, false)) taken += "esb"[e];
    }
    EXPECT_EQ(taken, c.taken) << c.what;
  }
}

TEST_F(ItemFilterTest, ScopeOfASearchWithoutPanelsIsTheVolume) {
  ASSERT_TRUE(VolumePrepareSearch(volume, nullptr));
  EXPECT_EQ(volume.options.scope, kScopeVolume);
  EXPECT_EQ(volume.options.sourceItem.node, kVfsVolumeNode);
  EXPECT_EQ(volume.options.nameFilter, volume.options.nameMasks);
  EXPECT_EQ(volume.options.directoryWalk, 1);
  EXPECT_FALSE(volume.options.present & kStateMaskRawClasses) << "no $Raw in the tree";
  EXPECT_TRUE(volume.options.present & kDisplayFoundGroup) << "the volume holds a found file";
}

TEST_F(ItemFilterTest, ScopesOfAListPanel) {
  test::FakePanel list(volume, kPanelKindFileList);
  views.panels = {&list};
  list.listed = deleted;
  list.currentState = kPanelItemCurrent;
  list.currentItem = {deleted, 0};
  list.rows = {{deleted, 0}, {deleted, 1}};
  const ScopeChoice all = VolumeScopeFlags(volume, &list, false, kScopeVolume, false, false);
  EXPECT_EQ(all.flags, ScopeBit(kScopeVolume) | ScopeBit(kScopeCurrentFolder) | ScopeBit(kScopeListFolder) |
                           ScopeBit(kScopeListItems));
  EXPECT_EQ(all.kind, kScopeCurrentFolder) << "the current item of the list";
  EXPECT_EQ(all.item, (VfsItemId{deleted, 0}));
  const ScopeChoice marked = VolumeScopeFlags(volume, &list, true, kScopeVolume, false, false);
  EXPECT_EQ(marked.flags & ~ScopeBit(kScopeVolume), 0u) << "nothing marked: only the whole volume";
  VfsSelectItem(volume, {deleted, 1}, VfsMarkMode::Mark);
  const ScopeChoice one = VolumeScopeFlags(volume, &list, true, kScopeVolume, false, false);
  EXPECT_TRUE(one.flags & ScopeBit(kScopeListItems));
  EXPECT_EQ(VolumeScopeFlags(volume, &list, true, kScopeMarkedFolder, true, false).flags, 0u)
      << "the asked kind is not available";
}

}  // namespace
}  // namespace zova
