// The ReFS volume over generated volumes (tools/refsgen): the id column of
// hard-linked names and directories, Enter on an item without data, the
// page loader's refusal of pages a scan covered; alias resolution on a
// tree of its own; the parameters dialog's conversions and repairs; the
// editor's cluster arithmetic; the coarse dates of a time block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/endian.h"
#include "base/command_ids.h"
#include "fs/common/progress_test_support.h"
#include "fs/refs/refs_module.h"
#include "fs/refs/refs_params_edit.h"
#include "fs/refs/refs_reader_nav.h"
#include "fs/refs/refs_test_disk.h"
#include "fs/refs/refs_volume.h"
#include "host/test_temp_folder.h"
#include "volume/row_texts.h"
#include "volume/scan_results_test_support.h"
#include "volume/test_device.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_description.h"
#include "volume/volume_panel.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {


using refs_test::GeneratedDisk;

std::map<std::string, VfsItemId> Listing(RefsVolume& v) {
  std::map<std::string, VfsItemId> items;
  VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { items[e.path] = e.id; });
  return items;
}

std::string IdColumn(RefsVolume& v, VfsItemId id) {
  VfsEntryRecord record;
  record.id = id;
  char16_t text[64] = {};
  const int32_t n = v.VolumeColumnText(record, kColumnId, text, 63);
  return std::string(text, text + n);
}

TEST(RefsVolumeTest, HardLinkNamesAndDirectoriesShowTheirIds) {
  GeneratedDisk disk("--version 3 --cluster 4096 --case links");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  RefsVolume v(*disk.reader());
  const auto items = Listing(v);
  ASSERT_TRUE(items.count("/links/target.bin"));
  ASSERT_TRUE(items.count("/elsewhere/alias-of-target.bin"));
  // The link row itself is no second entry of the file.
  int32_t inLinks = 0;
  for (const auto& [path, id] : items) inLinks += path.rfind("/links/", 0) == 0;
  EXPECT_EQ(inLinks, 2);
  // The name in the holder's own table shows the link key alone, the other
  // name the holder's id with it; a directory shows its object id.
  const std::string own = IdColumn(v, items.at("/links/target.bin"));
  const std::string other = IdColumn(v, items.at("/elsewhere/alias-of-target.bin"));
  EXPECT_EQ(own, std::to_string(0x40000001));
  EXPECT_EQ(other.substr(0, 2), "0x");
  EXPECT_EQ(other.substr(other.find('-') + 1), std::to_string(0x40000001));
  EXPECT_EQ(IdColumn(v, VfsItemId{kVfsRootNode, kVfsNodeItem}), "0x600");
}

TEST(RefsVolumeTest, EnterOnAnItemWithoutDataOpensItsRowOrTable) {
  GeneratedDisk disk("--version 3 --cluster 4096 --case basic");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  FileRef editor;
  disk.reader()->Navigator().editorFile = &editor;
  RefsVolume v(*disk.reader());
  const auto items = Listing(v);
  ASSERT_TRUE(items.count("/docs/empty.bin"));
  ASSERT_TRUE(v.VolumeOpenNodeData(items.at("/docs/empty.bin"), 0, 0));
  EXPECT_EQ(editor.requestedViewType, kRefsKindV3Page);
  EXPECT_GT(editor.editorField, 0);  // the row's offset in its page
  // A directory: its row in the parent's page.
  FileRefClose(editor);
  ASSERT_TRUE(v.VolumeOpenNodeData(items.at("/docs"), 0, 0));
  EXPECT_EQ(editor.requestedViewType, kRefsKindV3Page);
  EXPECT_GT(editor.editorField, 0);
  FileRefClose(editor);
  disk.reader()->Navigator().editorFile = nullptr;
}

// The slots every assembling volume has: its boot record described, All
// Found and the go-to commands enabled, an item's row for the go-to
// commands, and no directory read again once the view is assembled.
TEST(RefsVolumeTest, SharedSlotsDescribeEnableAndFilter) {
  GeneratedDisk disk("--version 1 --cluster 4096 --case basic");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  test::CommandViews views;
  RefsVolume v(*disk.reader());
  VolumeDescription d;
  ASSERT_TRUE(v.VfsDescribeVolume(d));
  EXPECT_EQ(d.paramsSize, 648u);
  EXPECT_EQ(d.params, &disk.reader()->params());
  EXPECT_EQ(d.recordView, kRefsKindBootRecord);
  v.VfsEnableCommands(nullptr);
  for (uint16_t c : {uint16_t(0x1297), uint16_t(0x1440), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;
  const auto items = Listing(v);
  FileRef record;
  ASSERT_TRUE(v.FsViewOpenItemRecord(items.at("/docs/empty.bin"), 0, 0, &record));
  EXPECT_EQ(record.requestedViewType, kRefsKindV1Page);
  EXPECT_GT(record.editorField, 0);
  FileRefClose(record);
  ASSERT_TRUE(v.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  bool aborted = true;
  EXPECT_FALSE(v.FsViewExpandNode(kVfsRootNode, 0, aborted, false, true));
  EXPECT_FALSE(aborted);
}

// In the assembled view a directory takes its dates from its own record,
// and is read by it from then on; a file's table opens from the file.
TEST(RefsVolumeTest, DirectoryDatesFromItsSelfRecordAndTheFileTablePage) {
  for (const char* args : {"--version 1 --cluster 4096 --case basic", "--version 3 --cluster 4096 --case basic"}) {
    SCOPED_TRACE(args);
    GeneratedDisk disk(args);
    if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
    RefsVolume v(*disk.reader());
    ASSERT_TRUE(v.VolumeAssembleVfs(nullptr, kAssembleUpdate));
    // The panels list the tree from the volume node.
    EXPECT_EQ(v.Node(kVfsRootNode).parent, kVfsVolumeNode);
    const auto items = Listing(v);
    const int32_t docs = items.at("/docs").node;
    EXPECT_TRUE(uint32_t(v.Attr(docs).code) & kRefsSourceSelf);
    EXPECT_NE(v.Attr(docs).dates.first, 0);
    RefsItemInfo info;
    ASSERT_TRUE(v.RefsReadItemEntry(items.at("/docs"), info, nullptr));
    EXPECT_NE(info.created, 0);
    EXPECT_NE(info.modified, 0);
    EXPECT_GT(info.recordOffset, 0u) << "its own record";

    auto* nav = dynamic_cast<RefsReaderNav*>(disk.reader());
    ASSERT_NE(nav, nullptr);
    FileRef data, editor;
    ASSERT_TRUE(v.VolumeReadItemEntry(items.at("/docs/empty.bin"), 0, nullptr, 0, &data, nullptr));
    nav->editorFile = &editor;
    FileOffsetRequest request;
    request.file = &data;
    nav->FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenAtFileOffset>(&request));
    EXPECT_EQ(editor.requestedViewType, disk.reader()->params().version3 ? kRefsKindV3Page : kRefsKindV1Page);
    EXPECT_GT(editor.editorField, 0) << "the embedded table in its directory's page";
    nav->editorFile = nullptr;
    FileRefClose(editor);
    FileRefClose(data);
  }
}

TEST(RefsVolumeTest, APageInAScannedRangeIsTakenOnlyThroughALiveReference) {
  GeneratedDisk disk("--version 3 --cluster 4096 --case basic");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  RefsVolume v(*disk.reader());
  FsStatus s = kFsOk;
  const uint64_t root = RefsReaderLookupObject(disk.reader()->tables(), s, kRefsTableRootDir);
  ASSERT_NE(root, 0u);
  RefsPageRequest q;
  q.cluster = root;
  q.tableId = kRefsTableRootDir;
  EXPECT_NE(v.RefsLoadPage(q, s), nullptr);
  test::FakeScan scan;
  scan.coveredStart = 0;
  scan.coveredEnd = INT64_MAX;
  s = kFsOk;
  EXPECT_EQ(v.RefsLoadPage(q, s), nullptr);
  EXPECT_EQ(s, kRefsPageRefused);
  s = kFsOk;
  q.live = true;
  EXPECT_NE(v.RefsLoadPage(q, s), nullptr);
  EXPECT_EQ(s, kFsOk);
}

// A volume without tables, for the tree steps alone.
class EmptyVolume {
 public:
  EmptyVolume() : reader_(nullptr, Params(), DevIoFlags{}, std::make_unique<RefsMemorySource>(zeros_)) {}
  RefsVolume& volume() { return volume_; }

 private:
  static RefsParams Params() {
    RefsParams p;
    p.version3 = 1;
    p.bytesPerSector = 512;
    p.clusterSize = 4096;
    p.pageSize = 16384;
    return p;
  }
  std::vector<uint8_t> zeros_ = std::vector<uint8_t>(65536, 0);
  RefsReader reader_;
  RefsVolume volume_{reader_};
};

TEST(RefsVolumeTest, AnAliasTakesItsTargetsPlaceButNeverUnderTheTargetItself) {
  EmptyVolume e;
  RefsVolume& v = e.volume();
  const VfsName nameB{u"b", 1, 0};
  const VfsName nameC{u"c", 1, 0};
  // B (no parent) holds A; A lists B again through an alias: B stays where
  // it is and keeps its name.
  const int32_t b = VfsAddNodeSimple(v, 0, 0x700, 0, &nameB);
  const int32_t a = VfsAddNodeSimple(v, 0, 0x701, 0, nullptr);
  ASSERT_TRUE(VfsAttachChild(v, b, a));
  ASSERT_TRUE(VfsLinkFoundNodeSimple(v, a, b));
  // C (no parent) is listed under the root through an alias named "c": C
  // takes the alias's place and name.
  const int32_t c = VfsAddNodeSimple(v, 0, 0x702, 0, nullptr);
  VfsLinkDetails named;
  named.name = &nameC;
  ASSERT_TRUE(VfsLinkFoundNode(v, kVfsRootNode, c, named));
  v.RefsResolveAliases();
  EXPECT_EQ(v.Node(b).parent, -1);
  EXPECT_EQ(v.Node(a).parent, b);
  char16_t text[8] = {};
  VfsNodeName(v, b, text, 7);
  EXPECT_EQ(std::u16string(text), u"b");
  EXPECT_EQ(v.Node(c).parent, kVfsRootNode);
  VfsNodeName(v, c, text, 7);
  EXPECT_EQ(std::u16string(text), u"c");
  int32_t underRoot = 0;
  for (int32_t i = 0; i < v.Row(kVfsRootNode).children.Count(); ++i)
    underRoot += VfsResolveAlias(v, v.Row(kVfsRootNode).children.At(i)) == c;
  EXPECT_EQ(underRoot, 1);
}

TEST(RefsParamsEditTest, DialogValuesAndBack) {
  RefsParams p;
  p.version3 = 1;
  p.volumeStart = 1048576;
  p.containerShift = 8;
  RefsParamsDialogData d = RefsParamsToDialog(p, 512);
  EXPECT_EQ(d.startOffset, 2048);
  EXPECT_EQ(d.startUnit, kRefsStartInSectors);
  EXPECT_EQ(d.clustersPerBand, 256u);
  p.volumeStart = 1000;
  d = RefsParamsToDialog(p, 512);
  EXPECT_EQ(d.startOffset, 1000);
  EXPECT_EQ(d.startUnit, kRefsStartInBytes);

  d.startUnit = kRefsStartInSectors;
  d.startOffset = 16;
  d.clustersPerBand = 0;
  d.objectCluster = 0x100;
  d.objectUseMirror = 1;  // the mirror has no cluster
  RefsParams q;
  ASSERT_TRUE(RefsParamsFromDialog(d, 512, q));
  EXPECT_EQ(q.volumeStart, 8192);
  EXPECT_EQ(q.containerShift, 0);
  EXPECT_EQ(q.objects.selected, -1);
  d.objectUseMirror = 0;
  d.clustersPerBand = 256;
  ASSERT_TRUE(RefsParamsFromDialog(d, 512, q));
  EXPECT_EQ(q.objects.selected, 0);
  EXPECT_EQ(q.containerShift, 8);
  // A band that is no power of two has no shift: refused, nothing written.
  d.clustersPerBand = 384;
  q.containerShift = 3;
  EXPECT_FALSE(RefsParamsFromDialog(d, 512, q));
  EXPECT_EQ(q.containerShift, 3);
}

TEST(RefsParamsEditTest, ImplausibleGeometryIsRepaired) {
  struct Case {
    uint8_t version3;
    uint32_t sector, cluster, page;
    uint32_t wantSector, wantCluster, wantPage;
  };
  const Case cases[] = {
      {1, 512, 3000, 16384, 512, 4096, 16384},      // cluster no power of two
      {1, 100, 4096, 16384, 512, 4096, 16384},      // sector below 128
      {0, 512, 16384, 3000, 512, 16384, 16384},     // version 1 pages are 16 KiB
      {1, 512, 65536, 0, 512, 65536, 65536},        // version 3: a page of at least a cluster
      {1, 512, 4096, 0, 512, 4096, 16384},
      {1, 4096, 2048, 16384, 2048, 16384, 16384},   // sector at most a cluster, page at most 4 clusters
  };
  for (const Case& c : cases) {
    RefsParams p;
    p.version3 = c.version3;
    p.bytesPerSector = c.sector;
    p.clusterSize = c.cluster;
    p.pageSize = c.page;
    EXPECT_FALSE(RefsGeometryPlausible(p)) << c.cluster << "/" << c.page;
    RefsRepairGeometry(p);
    EXPECT_EQ(p.bytesPerSector, c.wantSector) << c.cluster << "/" << c.page;
    EXPECT_EQ(p.clusterSize, c.wantCluster) << c.cluster << "/" << c.page;
    EXPECT_EQ(p.pageSize, c.wantPage) << c.cluster << "/" << c.page;
    EXPECT_TRUE(RefsGeometryPlausible(p)) << c.cluster << "/" << c.page;
  }
}

TEST(RefsReaderNavTest, ClusterArithmetic) {
  RefsParams p;
  p.version3 = 1;
  p.bytesPerSector = 512;
  p.clusterSize = 4096;
  p.pageSize = 16384;
  p.totalSectors = 2097152;
  p.volumeStart = 1048576;
  std::vector<uint8_t> none(4096, 0);
  RefsReaderNav reader(nullptr, p, DevIoFlags{}, std::make_unique<RefsMemorySource>(none));
  EXPECT_EQ(reader.LastRecordIndex(), 262143);
  char16_t text[64] = {};
  const int32_t n = reader.DescribeRecordAt(text, 64, 7, p.volumeStart + 8 * 4096 + 100);
  EXPECT_EQ(std::u16string(text, text + n), u"cluster:0x8             rec:7           ");
  EXPECT_EQ(reader.DescribeRecordAt(text, 64, 7, p.volumeStart - 1), 0);
  p.totalSectors = 0;
  RefsReaderNav unsized(nullptr, p, DevIoFlags{}, std::make_unique<RefsMemorySource>(none));
  EXPECT_EQ(unsized.LastRecordIndex(), 0);
  FileRef file;
  EXPECT_FALSE(unsized.RefsNavOpenSuperblock(true, file));
}

TEST(RefsVolumeTest, CoarseDatesOfATimeBlock) {
  uint8_t times[32] = {};
  const uint64_t day = 864000000000ULL;
  const uint64_t base = 130000000000000000ULL;
  StoreLe64(times, base);                  // creation: the last date only
  StoreLe64(times + 8, base + 10 * day);   // modification
  StoreLe64(times + 24, base + 20 * day);  // access: the first date only
  const VfsDatePair d = RefsCoarseDateRange(times);
  EXPECT_EQ(d.first, FileTimeToCoarseDate(base + 10 * day));
  EXPECT_EQ(d.last, FileTimeToCoarseDate(base + 10 * day));
  EXPECT_EQ(RefsCoarseDateRange(nullptr).first, 0);
}

}  // namespace
}  // namespace zova
