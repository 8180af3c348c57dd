#include "volume/item_entries.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "volume/display_flags.h"
#include "volume/fixed_folders.h"
#include "volume/panel_commands.h"
#include "volume/scan_results_test_support.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/test_device.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_test_support.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::FakeScan;
using test::SynthDisk;
using test::SynthFixture;
using test::SyntheticVolume;

class ItemEntriesTest : public ::testing::Test {
 protected:
  ItemEntriesTest() : fixture(50), volume(fixture.disk) {}

  test::RecordingViews views;
  SynthFixture fixture;
  SyntheticVolume volume;
};

TEST_F(ItemEntriesTest, FixedFoldersOfAVolumeOpenedFromAPartition) {
  EXPECT_EQ(volume.Node(kVfsAllFoundNode).parent, kVfsVolumeNode);
  EXPECT_TRUE(volume.Flags(kVfsAllFoundNode) & kVfsNotLoaded);
  EXPECT_EQ(volume.Node(kVfsFragmentsNode).parent, -1) << "no scan module: no $FSFragments";
  EXPECT_EQ(volume.Node(kVfsRawNode).parent, -1) << "no raw results: no $Raw";
  EXPECT_EQ(volume.Node(kVfsRootNode).parent, kVfsVolumeNode);
  EXPECT_EQ(test::CaptionOf(volume, kVfsMetaDataNode), u"$MetaData");

  // A raw volume does not hang the virtual file system under its root.
  FsVolume raw(VfsTreeSource{nullptr, nullptr, kFsRaw, nullptr}, 0);
  raw.VolumeBuildVirtualFolders();
  EXPECT_EQ(raw.NodeCount(), kVfsRootNode);
  EXPECT_EQ(raw.Node(kVfsAllFoundNode).parent, -1);
}

TEST_F(ItemEntriesTest, RawResultsHangOnlyWithResults) {
  FakeScan scan;
  FsVolume v(VfsTreeSource{nullptr, nullptr, test::kStandInFs, nullptr}, 0);
  v.VolumeBuildVirtualFolders();
  EXPECT_EQ(v.Node(kVfsRawNode).parent, kVfsVolumeNode);
  EXPECT_EQ(v.Node(kVfsRawSubNode).parent, kVfsRawNode);
  scan.summary.moduleMask = 0;
  FsVolume none(VfsTreeSource{nullptr, nullptr, test::kStandInFs, nullptr}, 0);
  none.VolumeBuildVirtualFolders();
  EXPECT_EQ(none.Node(kVfsRawNode).parent, -1);
}

TEST_F(ItemEntriesTest, VirtualItems) {
  VolumeOpenNode(volume, kVfsRootNode, 0);
  VfsEntryListAdd(volume, kVfsFragmentsNode, 0, 0, 0, VfsEntryCaption(), nullptr);
  struct Case {
    VfsItemId id;
    bool isVirtual;
  };
  const Case cases[] = {
      {{kVfsVolumeNode, kNodeItself}, true},
      {{kVfsAllFoundNode, kNodeItself}, false},  // flagged as no part of the tree
      {{kVfsRootNode, kNodeItself}, false},
      {{kVfsRootNode, 0}, false},
      {{kVfsFragmentsNode, 0}, true},
      {{9999, kNodeItself}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(VfsItemIsVirtual(volume, c.id), c.isVirtual) << c.id.node << "/" << c.id.entry;
  VfsEntryRecord r;
  ItemFileRecord record;
  ASSERT_TRUE(VolumeGetItemEntry(volume, {kVfsMetaDataNode, kNodeItself}, &r, &record, nullptr))
      << "described also while it hangs nowhere";
  EXPECT_EQ(r.attributes, kVfsAttrFolder);
  EXPECT_EQ(record.itemNumber, -1);
  EXPECT_EQ(test::Text(record.name), u"$MetaData");
  FileRef file;
  EXPECT_FALSE(VolumeGetItemEntry(volume, {kVfsMetaDataNode, kNodeItself}, nullptr, nullptr, &file))
      << "a folder cannot be opened as a file";
}

TEST_F(ItemEntriesTest, OpeningNodesLoadsChildrenOnDemand) {
  EXPECT_FALSE(VolumeOpenNode(volume, kVfsAllFoundNode, 0)) << "fixed nodes are not read";
  bool aborted = false;
  EXPECT_FALSE(volume.FsViewExpandNode(kVfsRootNode, 0, aborted, false, false)) << "only in busy mode";
  ASSERT_TRUE(VolumeOpenNode(volume, kVfsRootNode, 0));
  EXPECT_EQ(volume.loads, 1);
  EXPECT_EQ(volume.Row(kVfsRootNode).entries.Count(), 1);
  EXPECT_EQ(volume.Row(kVfsRootNode).children.Count(), 3);
  EXPECT_TRUE(VolumeOpenNode(volume, kVfsRootNode, 0));
  EXPECT_EQ(volume.loads, 1) << "a loaded folder is not read again";
  EXPECT_FALSE(VfsIsBusy(volume));
}

TEST_F(ItemEntriesTest, AnUnreadableFolderLeavesTheRestBrowsable) {
  SynthDisk disk;
  const int32_t bad = disk.Folder(0, u"bad");
  disk.File(bad, u"lost.txt", 1);
  const int32_t good = disk.Folder(0, u"good");
  disk.File(good, u"kept.txt", 2);
  disk.items[size_t(bad)].unreadable = true;
  SyntheticVolume v(disk);
  ASSERT_TRUE(VolumeOpenNode(v, kVfsRootNode, 0));
  const int32_t badNode = v.FolderNode(bad);
  VolumeOpenNode(v, badNode, 0);
  EXPECT_TRUE(v.Flags(badNode) & kVfsReadError);
  EXPECT_EQ(v.Row(badNode).entries.Count(), 0);
  const int32_t goodNode = v.FolderNode(good);
  ASSERT_TRUE(VolumeOpenNode(v, goodNode, 0));
  EXPECT_EQ(v.Row(goodNode).entries.Count(), 1);
}

TEST_F(ItemEntriesTest, AnAbortedExpansionLeavesAConsistentTree) {
  ASSERT_TRUE(VolumeOpenNode(volume, kVfsRootNode, 0));
  const int32_t many = volume.FolderNode(fixture.many);
  volume.abortAfter = 10;
  EXPECT_FALSE(VolumeOpenNode(volume, many, 0));
  EXPECT_EQ(volume.Row(many).entries.Count(), 0) << "the partial listing is dropped";
  EXPECT_TRUE(volume.Flags(many) & kVfsNotLoaded);
  EXPECT_FALSE(VfsIsBusy(volume));
  EXPECT_EQ(volume.Row(kVfsRootNode).entries.Count(), 1) << "the rest stays";
  volume.abortAfter = -1;
  ASSERT_TRUE(VolumeOpenNode(volume, many, 0)) << "opened again later";
  EXPECT_EQ(volume.Row(many).entries.Count(), 50);
}

TEST_F(ItemEntriesTest, FixedNodeActions) {
  EXPECT_FALSE(volume.VolumeVirtualNodeCommand(kVfsOtherResultsNode));
  EXPECT_TRUE(views.Posted(kCmdFullScanResults));
  EXPECT_FALSE(volume.VolumeVirtualNodeCommand(kVfsAllFoundNode));
  EXPECT_TRUE(views.Posted(kCmdAllFound));
  EXPECT_TRUE(volume.VolumeVirtualNodeCommand(kVfsRootNode));
  EXPECT_FALSE(volume.VolumeVirtualNodeCommand(kVfsRawSubNode));
  EXPECT_TRUE(views.Posted(kCmdFilterRawResults));
}

TEST_F(ItemEntriesTest, QuickReadsOfABusyVolumeGiveDefaultNodes) {
  VolumeOpenNode(volume, kVfsRootNode, 0);
  VfsSetBusyMode(volume, true);
  VfsEntryRecord r;
  int32_t hint = 0;
  EXPECT_EQ(volume.Cache().ItemCacheFetch({kVfsRootNode, 0}, hint, 0, &r, sizeof r, false, false), 0)
      << "busy: the cache reads nothing";
  VfsSetBusyMode(volume, false);
  ASSERT_EQ(volume.Cache().ItemCacheFetch({kVfsRootNode, 0}, hint, 0, &r, sizeof r, false, false), int32_t(sizeof r));
  EXPECT_EQ(test::Text(r.name), u"README.TXT");
  EXPECT_EQ(r.partial, 0);
}

// Files found by the raw search: their names, sizes and data.
TEST(RawResultsTest, RawEntriesAreNamedBySector) {
  FakeScan scan;
  scan.types[3] = {u"jpg", {1048580, 1048576}, {1000, 0}};
  scan.coveredStart = 0;
  scan.coveredEnd = 1 << 21;
  FsVolume v(VfsTreeSource{nullptr, nullptr, test::kStandInFs, nullptr}, 0);
  v.VolumeBuildVirtualFolders();
  const int32_t type = VfsAddNodeSimple(v, kVfsKindRawType, 3, kVfsVirtual, nullptr);
  VfsAttachChild(v, kVfsRawNode, type);
  VfsEntryListAdd(v, type, 0, 0, 0x20000000, VfsEntryCaption(), nullptr);
  VfsEntryListAdd(v, type, 0, 1, 0, VfsEntryCaption(), nullptr);
  ItemFileRecord record;
  ASSERT_TRUE(VolumeGetItemEntry(v, {type, 0}, nullptr, &record, nullptr));
  EXPECT_EQ(test::Text(record.name), u"f2048_4.jpg");
  EXPECT_EQ(record.size, 1000);
  EXPECT_EQ(record.itemNumber, 2048);
  EXPECT_TRUE(record.displayFlags & kDisplayRawFolder);
  VfsEntryRecord entry;
  ASSERT_TRUE(VolumeGetItemEntry(v, {type, 1}, &entry, nullptr, nullptr));
  EXPECT_EQ(test::Text(entry.name), u"f2048.jpg");
  EXPECT_EQ(entry.size, 0) << "no end found and no volume extent";
  EXPECT_TRUE(VfsItemIsVirtual(v, {type, 0}));
}

// Whether a file of the volume is where the signature search found one.
TEST(RawResultsTest, VerdictsOfTheFilesData) {
  test::PatternDisk disk(1 << 20);
  ASSERT_NE(disk.device(), nullptr);
  SynthDisk synth;
  const int32_t confirmed = synth.File(0, u"a.jpg", 100);
  const int32_t rejected = synth.File(0, u"b.jpg", 100);
  const int32_t unscanned = synth.File(0, u"c.jpg", 100);
  synth.File(0, u"d.xyz", 100);
  const int32_t outside = synth.File(0, u"e.jpg", 100);
  synth.items[size_t(confirmed)].position = 4096;
  synth.items[size_t(rejected)].position = 8192;
  synth.items[size_t(unscanned)].position = 600000;
  synth.items[size_t(outside)].position = int64_t(2) << 20;
  FakeScan scan;
  scan.types[1] = {u"jpg", {4096}, {100}};
  scan.coveredEnd = 65536;
  scan.summary.currentPosition = 65536;
  SyntheticVolume v(synth, disk.device());
  v.rawScanEnd = 65536;
  ASSERT_TRUE(VolumeOpenNode(v, kVfsRootNode, 0));
  const RawVerdict expected[] = {kVerdictConfirmed, kVerdictRejected, kVerdictUndecided, kVerdictUndecided,
                                 kVerdictRejected};
  for (int32_t e = 0; e < 5; ++e) {
    ItemFileRecord record;
    ASSERT_TRUE(v.VolumeReadItemEntry({kVfsRootNode, e}, 0, &record, 0, nullptr, nullptr));
    EXPECT_EQ(VolumeRawVerdict(v, {kVfsRootNode, e}, kDisplayVerdictMask, VerdictRecords{nullptr, &record, nullptr},
                               0, 0),
              expected[e])
        << "entry " << e;
  }
  ItemFileRecord again;
  v.VolumeReadItemEntry({kVfsRootNode, 0}, 0, &again, 0, nullptr, nullptr);
  VolumeRawVerdict(v, {kVfsRootNode, 0}, kDisplayVerdictMask, VerdictRecords{nullptr, &again, nullptr}, 0, 0);
  EXPECT_EQ(again.displayFlags & kDisplayVerdictMask, kDisplayVerdictConfirmed) << "the stored verdict applies";
  SynthDisk compressedDisk;
  const int32_t packed = compressedDisk.File(0, u"p.jpg", 100);
  compressedDisk.items[size_t(packed)].attributes = 0x800;
  SyntheticVolume c(compressedDisk, disk.device());
  c.extendedAttributes = 1;
  ASSERT_TRUE(VolumeOpenNode(c, kVfsRootNode, 0));
  ItemFileRecord r;
  c.VolumeReadItemEntry({kVfsRootNode, 0}, 0, &r, 0, nullptr, nullptr);
  EXPECT_EQ(VolumeRawVerdict(c, {kVfsRootNode, 0}, kDisplayVerdictMask, VerdictRecords{nullptr, &r, nullptr}, 0, 0),
            kVerdictUndecided)
      << "a compressed file is never + or -";
  EXPECT_EQ(r.displayFlags & kDisplayVerdictMask, 0u) << "and is not shown";
}

// A volume whose assembly names a scan module that found fragments.
class FragmentVolume : public SyntheticVolume {
 public:
  class Selection : public FsFragmentSelection {
   public:
    Selection(ScanModule* module, std::vector<Item> items) : module_(module), items_(std::move(items)) {}
    int32_t ItemCount() const override { return int32_t(items_.size()); }
    Item ItemLookup(int32_t i) const override { return items_[size_t(i)]; }
    int32_t CellText(int32_t row, int32_t value, char16_t* out, int32_t capacity) const override {
      const std::string text = "frag" + std::to_string(row) + "/" + std::to_string(value);
      int32_t n = 0;
      for (; n < capacity && n < int32_t(text.size()); ++n) out[n] = char16_t(text[size_t(n)]);
      out[n] = 0;
      return n;
    }
    ScanModule* Module() const override { return module_; }
    int32_t ViewMode() const override { return 3; }
    void SaveMarks() override {}
    void RestoreMarks() override {}

   private:
    ScanModule* module_;
    std::vector<Item> items_;
  };
  class Module : public ScanModule {
   public:
    int32_t Kind() const override { return 2; }
    bool ResultLink(int32_t, ScanResultLink& link) override {
      link.count = 3;
      return true;
    }
    int64_t ItemField(int32_t item, int32_t field) const override {
      return field == kScanFieldPosition ? 512 * (100 + item) : 4096;
    }
    bool TakesUnmarked() const override { return true; }
    std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override {
      return std::make_unique<Selection>(this, items);
    }
    void ClearFragmentMarks() override { ++cleared; }
    std::vector<FsFragmentSelection::Item> items;
    int32_t cleared = 0;
  };

  explicit FragmentVolume(const SynthDisk& disk) : SyntheticVolume(disk) {}
  void VolumeGetVfsOptions(VfsAssemblyOptions& o) override {
    o = VfsAssemblyOptions();
    o.scanModule = &module;
    o.fragmentTable = &module;
  }
  Module module;
};

TEST(FragmentFolderTest, FoundFragmentsAreListedAndNamed) {
  SynthDisk disk;
  FragmentVolume v(disk);
  VolumeEnsureExtraRoot(v);
  EXPECT_EQ(v.Node(kVfsFragmentsNode).parent, kVfsMetaDataNode);
  EXPECT_TRUE(v.Flags(kVfsFragmentsNode) & kVfsNotLoaded);
  v.module.items = {{0, false}, {2, true}, {7, false}, {-1, false}};
  ASSERT_TRUE(v.VolumeVirtualNodeCommand(kVfsFragmentsNode));
  ASSERT_EQ(v.Row(kVfsFragmentsNode).entries.Count(), 2) << "fragments outside the result are skipped";
  EXPECT_TRUE(v.Row(kVfsFragmentsNode).entries.At(1).word & kVfsEntryMarked);
  EXPECT_EQ(v.module.cleared, 1) << "no chosen fragments: the marks are cleared";
  ItemFileRecord record;
  ASSERT_TRUE(VolumeGetItemEntry(v, {kVfsFragmentsNode, 1}, nullptr, &record, nullptr));
  EXPECT_EQ(test::Text(record.name), u"frag1/2");
  EXPECT_EQ(record.itemNumber, 102);
  EXPECT_EQ(record.size, 4096);

  FragmentVolume none(disk);
  VolumeEnsureExtraRoot(none);
  none.VolumeVirtualNodeCommand(kVfsFragmentsNode);
  EXPECT_EQ(none.Node(kVfsFragmentsNode).parent, -1) << "no matching fragments: detached";
}

// The fragments the open question chose for the volume are read into the
// tree the reset builds; a selection the question did not give is dropped.
TEST(FragmentFolderTest, TheChosenFragmentsOutliveTheReset) {
  SynthDisk disk;
  FragmentVolume v(disk);
  VolumeEnsureExtraRoot(v);
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "chosen in the question" : "not the question's");
    v.fragments = std::make_unique<FragmentVolume::Selection>(&v.module, std::vector<FsFragmentSelection::Item>{
                                                                            {2, true}});
    FragmentSelectionSlot other;
    VfsAssemblyOptions options;
    v.VolumeGetVfsOptions(options);
    options.selection = chosen ? &v.fragments : &other;
    VolumeResetView(v, 0, options);
    ASSERT_EQ(v.fragments != nullptr, chosen);
    if (chosen) {
      EXPECT_EQ(v.fragments->ItemLookup(0).fragment, 2);
    }
  }
}

// A file system that makes its found folders itself (no fragment selection):
// "$FSFragTree" fills on its opening, also through an alias, and its found
// nodes are folders the volume names.
class FoundTreeVolume : public SyntheticVolume {
 public:
  explicit FoundTreeVolume(const SynthDisk& disk) : SyntheticVolume(disk) {}
  void VolumeGetVfsOptions(VfsAssemblyOptions& o) override {
    o = VfsAssemblyOptions();
    o.scanModule = &module;
    o.fragmentTable = &module;
    o.fragmentTree = 1;
  }
  void VolumeLoadFoundFolder(int32_t node) override {
    ++loads;
    VfsNodeRequest r;
    r.key1 = kVfsKindFragments;
    r.key2 = 1;
    r.code = kVfsCodePlaceholder;
    r.value = 7;
    r.flags = kVfsVirtual | kVfsNotLoaded;
    VfsAttachChild(*this, node, VfsInsertNode(*this, MainKeyIndex(), r).node);
  }
  int32_t VolumeFoundEntryName(int32_t code, int32_t value, char16_t* out, int32_t capacity) override {
    return code == -1 && value == 7 ? WStrLCopy(out, u"block 7", capacity - 1) : 0;
  }
  // Its results link no fragments.
  class Module : public FragmentVolume::Module {
    bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  } module;
  int32_t loads = 0;
};

TEST(FragmentFolderTest, AFileSystemsOwnFoundTree) {
  SynthDisk disk;
  FoundTreeVolume v(disk);
  VolumeEnsureExtraRoot(v);
  ASSERT_TRUE(v.VolumeVirtualNodeCommand(kVfsFragmentsNode));
  ASSERT_EQ(v.Row(kVfsFragmentsNode).children.Count(), 1);
  const int32_t tree = v.Row(kVfsFragmentsNode).children.At(0);
  ASSERT_TRUE(v.Flags(tree) & kVfsNotLoaded);
  ASSERT_TRUE(VfsLinkFoundNodeSimple(v, kVfsRootNode, tree));
  const int32_t alias = v.Row(kVfsRootNode).children.At(v.Row(kVfsRootNode).children.Count() - 1);
  ASSERT_EQ(v.Node(alias).key1, kVfsKindAlias);
  EXPECT_TRUE(v.VolumeVirtualNodeCommand(alias));
  EXPECT_EQ(v.loads, 1);
  EXPECT_FALSE(v.Flags(tree) & kVfsNotLoaded);
  ASSERT_EQ(v.Row(tree).children.Count(), 1);
  ItemFileRecord record;
  ASSERT_TRUE(VolumeGetItemEntry(v, {v.Row(tree).children.At(0), kVfsNodeItem}, nullptr, &record, nullptr));
  EXPECT_EQ(test::Text(record.name), u"block 7");
  EXPECT_EQ(record.attributes, kVfsAttrFolder);
}

}  // namespace
}  // namespace zova
