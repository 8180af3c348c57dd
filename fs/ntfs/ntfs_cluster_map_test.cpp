// The NTFS cluster map on ntfs.img: the fast build and the owner look-up
// against The Sleuth Kit's ifind for every cluster, free clusters against
// $Bitmap, and File Data on a cluster of fragmented.bin.
#include "fs/ntfs/ntfs_cluster_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "fs/ntfs/ntfs_mft_cut_test_support.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_hooks.h"
#include "volume/cluster_map_report.h"
#include "volume/volume_views_test_support.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/fs_view.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::NtfsVolumeOver;

struct Owned {
  int64_t first;
  int64_t last;
  int64_t record;  // -1: ifind finds no owner
};

// `ifind -d C ntfs.img` for every cluster 0..2046, as runs of one answer.
constexpr Owned kIfind[] = {
    {0, 1, 7},      {2, 2, 0},      {3, 3, -1},     {4, 26, 0},     {27, 258, -1},  {259, 261, 5},
    {262, 262, 4},  {263, 263, 6},  {264, 328, 9},  {329, 360, 10}, {361, 365, 67}, {366, 367, 68},
    {368, 442, 70}, {443, 443, 72}, {444, 447, 76}, {448, 449, 77}, {450, 454, 76}, {455, 455, 80},
    {456, 456, 81}, {457, 457, 83}, {458, 462, 85}, {463, 467, 86}, {468, 471, 87}, {472, 1022, -1},
    {1023, 1023, 1}, {1024, 1535, 2}, {1536, 2046, -1},
};
// Records 80 and 81 (deleted-file.txt, Deleted long name document.txt) are
// not in use: only the full search finds them.
bool DeletedOwner(int64_t record) { return record == 80 || record == 81; }

class NtfsMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    over = std::make_unique<NtfsVolumeOver>(test::kNtfsImage);
    ASSERT_TRUE(over->volume);
    map = IntervalList::Create();
    ASSERT_TRUE(map);
    const NtfsMapBuildResult built = NtfsBuildPlainClusterMap(*over->reader(), *map, nullptr);
    ASSERT_FALSE(built.aborted);
    ASSERT_EQ(built.records, over->reader()->mftRecordCount);
  }
  std::unique_ptr<NtfsVolumeOver> over;
  std::unique_ptr<IntervalList> map;
};

TEST_F(NtfsMapTest, EveryClusterHasTheOwnerIfindNames) {
  NtfsReader& reader = *over->reader();
  ASSERT_EQ(reader.clusterBound, 2047);
  for (const Owned& o : kIfind) {
    for (int64_t c = o.first; c <= o.last; ++c) {
      SCOPED_TRACE(c);
      const NtfsOwner quick = NtfsClusterOwner(reader, map.get(), 0, false, c);
      EXPECT_EQ(quick.base, DeletedOwner(o.record) ? -1 : o.record);
      int32_t cursor = -1;
      const IntervalLookup hit = map->IntervalListLookup(cursor, c, false);
      EXPECT_EQ(hit.inside, o.record >= 0 && !DeletedOwner(o.record)) << "the map holds the allocated clusters";
    }
    if (DeletedOwner(o.record)) {
      EXPECT_EQ(NtfsClusterOwner(reader, map.get(), 0, true, o.first).base, o.record) << "full search";
    }
  }
  // Record 0 is kept as all ones, since owner 0 means free; $MFT's first run
  // carries the first-run flag.
  int32_t cursor = -1;
  const IntervalLookup mft = map->IntervalListLookup(cursor, 4, false);
  EXPECT_EQ(mft.owner, kNtfsMapRecordZero | kOwnerFirstRun);
  // Without a map $MFT's own runs still answer: cluster 5 holds records 4..7.
  const NtfsOwner bare = NtfsClusterOwner(reader, nullptr, 0, false, 5);
  EXPECT_EQ(bare.base, 0);
  EXPECT_EQ(bare.record, 4);
  EXPECT_EQ(NtfsClusterOwner(reader, nullptr, 0, true, 3).base, -1) << "free and owned by no record";
}

TEST_F(NtfsMapTest, FreeClustersAgreeWithTheBitmap) {
  NtfsReader& reader = *over->reader();
  NtfsAttrTable* bitmap = reader.systemTables[kNtfsTableBitmap].get();
  ASSERT_TRUE(bitmap);
  FsStatus status = kFsOk;
  NtfsAttrEntry* head = NtfsAttrOpen(*bitmap, kNtfsAttrData, {}, status, ReadOptions{});
  ASSERT_TRUE(head);
  for (int64_t c = 0; c < reader.clusterBound; ++c) {
    int32_t cursor = -1;
    const bool owned = map->IntervalListLookup(cursor, c, false).inside;
    // Deleted files leave their clusters free in the bitmap and out of the map.
    EXPECT_EQ(owned, NtfsBitmapBit(reader, head, status, ReadOptions{}, c)) << c;
  }
}

TEST_F(NtfsMapTest, FileDataOpensTheOwningStreamAtTheCluster) {
  NtfsVolume& volume = *over->volume;
  volume.ownClusterMap = std::move(map);
  volume.mapBuilt = 1;
  ASSERT_TRUE(volume.FsViewHasClusterMap());
  FileRef file;
  OwnerOpen open;
  open.file = &file;
  int32_t cursor = -1;
  const ClusterOwnerResult r = volume.FsViewClusterOwner(0, cursor, 450, open);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.fileCluster, 4) << "fragmented.bin: clusters 444-447, then 450-454";
  EXPECT_EQ(r.start, 450);
  EXPECT_EQ(r.end, 455);
  EXPECT_EQ(FileRefBlockOffset(file, file.editorField, file.editorPosition), 16384);
  EXPECT_EQ(FileRefGetSize(file, false), 32868) << "istat 76";
  FileRefClose(file);
}

// The dialog answers OK with the options given.
class AnswerOk : public ClusterMapHooks {
 public:
  explicit AnswerOk(ClusterMapOptions o) : options_(o) { SetClusterMapHooks(this); }
  ~AnswerOk() override { SetClusterMapHooks(nullptr); }
  bool ClusterMapDialog(FsView&, void*, bool allowFast, ClusterMapOptions& options, int32_t fastMask) override {
    fastOffered = allowFast;
    mask = fastMask;
    options = options_;
    return true;
  }
  int32_t changes = 0;
  void MapChanged(FsView&) override { ++changes; }
  bool fastOffered = false;
  int32_t mask = 0;

 private:
  ClusterMapOptions options_;
};

// The owner's first cluster of each interval that an item of the path owns.
std::vector<std::pair<int64_t, int64_t>> RunsOf(NtfsVolume& volume, const VfsItemId& id) {
  std::vector<std::pair<int64_t, int64_t>> runs;
  IntervalList* map = volume.FsViewClusterMap();
  for (int32_t p = 0; map && p < map->Count(); ++p) {
    int64_t length = 0;
    int64_t owner = 0;
    const int64_t start = map->IntervalListGet(map->IntervalListAt(p), &length, &owner);
    VfsItemId item;
    if (FsViewOwnerToItem(volume, owner & kOwnerKeyMask, item) && item == id) runs.emplace_back(start, length);
  }
  return runs;
}

TEST(NtfsBuildMapTest, TheOptionsPickTheFastOrTheGenericBuild) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  NtfsVolume& volume = *over.volume;
  const test::SeenTree tree = over.Walk(false);
  ASSERT_TRUE(tree.count("fragmented.bin"));
  test::RecordingViews views;
  {
    ClusterMapOptions fast;
    fast.mftFast = 1;
    fast.categories = kCategoryNormal;
    AnswerOk answer(fast);
    ASSERT_TRUE(volume.VolumeBuildClusterMap(nullptr, kCmdClusterMap));
    EXPECT_TRUE(answer.fastOffered);
    EXPECT_EQ(answer.mask, kNtfsFastMapMask);
    EXPECT_TRUE(volume.ownClusterMap);
    EXPECT_FALSE(volume.clusterMap);
    EXPECT_EQ(volume.FsViewClusterMap(), volume.ownClusterMap.get());
    EXPECT_TRUE(views.Posted(kCmdClusterMap)) << "the command that asked runs on the new map";
  }
  {
    ClusterMapOptions generic;
    generic.categories = kCategoryNormal;
    AnswerOk answer(generic);
    ASSERT_TRUE(volume.VolumeBuildClusterMap(nullptr, kCmdClusterMapReport));
    EXPECT_FALSE(answer.fastOffered) << "not for the report";
    EXPECT_FALSE(volume.ownClusterMap);
    ASSERT_TRUE(volume.clusterMap);
    EXPECT_GE(answer.changes, 2) << "the old map's release and the new one";
  }
  // fragmented.bin as two fragments, the first flagged as its stream's first.
  const auto runs = RunsOf(volume, tree.at("fragmented.bin").id);
  EXPECT_EQ(runs, (std::vector<std::pair<int64_t, int64_t>>{{444, 4}, {450, 5}}));
  // The report lists both runs with the file's path, spacer.bin's between.
  ClusterReportOptions paths;
  paths.paths = true;
  std::vector<std::string> lines;
  ClusterReportWrite(volume, paths, {}, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  const auto first = std::find(lines.begin(), lines.end(), "444 4");
  ASSERT_NE(first, lines.end());
  ASSERT_GE(lines.end() - first, 6);
  EXPECT_EQ(first[1], ";\\$Root\\fragmented.bin");
  EXPECT_EQ(first[2], "448 2");
  EXPECT_EQ(first[3], ";\\$Root\\frag\\spacer.bin");
  EXPECT_EQ(first[4], "450 5");
  EXPECT_EQ(first[5], first[1]);
  {
    ClusterMapOptions assembled;
    assembled.useVirtualFs = 1;
    assembled.categories = kCategoryNormal;
    AnswerOk answer(assembled);
    volume.walk.walkComplete = false;
    views.posted.clear();
    EXPECT_FALSE(volume.VolumeBuildClusterMap(nullptr, kCmdClusterMap));
    ASSERT_EQ(views.posted.size(), 1u);
    EXPECT_EQ(views.posted[0].command, 4758) << "assemble first, then build";
    EXPECT_EQ(views.posted[0].info, kCmdClusterMap);
    EXPECT_TRUE(volume.clusterMap) << "nothing was built or freed";
  }
}

// The volume over the editor's reader, as the program opens it.
class NavVolume {
 public:
  NavVolume() : disk_(folder_.Unpack(test::kNtfsImage.file, "image")) {
    if (!disk_.device()) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*disk_.device(), boot.data(), 512, 0, nullptr, kIoNone, 0) != kDevOk) return;
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
    reader = std::make_unique<NtfsReaderNav>(disk_.device(), p);
    volume = std::make_unique<NtfsVolume>(*reader);
    reader->volume = volume.get();
  }
  ~NavVolume() { volume.reset(); }
  DeviceObject* device() { return disk_.device(); }

  std::unique_ptr<NtfsReaderNav> reader;
  std::unique_ptr<NtfsVolume> volume;

 private:
  test::TempFolder folder_{"zova-ntfsgoto"};
  test::ImageDisk disk_;
};

TEST(NtfsGotoTest, SectorPositionsOpenTheOwnerOfTheirCluster) {
  NavVolume nav;
  ASSERT_TRUE(nav.volume);
  NtfsVolume& volume = *nav.volume;
  struct Case {
    uint16_t command;
    bool withMap;
    int64_t cluster;
    int32_t within;  // bytes into the cluster
    int32_t viewMode;  // 0: nothing opens
    int64_t fileOffset;  // File Data: the editor's offset in the stream
    int64_t record;      // FS Entry: the record shown
  };
  const Case cases[] = {
      {kCmdGotoFileData, true, 450, 100, -1, 16384 + 100, -1},  // fragmented.bin's second run
      {kCmdGotoFsEntry, true, 450, 0, kNtfsViewMftRecord, -1, 76},
      {kCmdEditorEnterItem, true, 444, 0, kNtfsViewIndex, -1, -1},  // Enter: the entry first
      // $MFT's own clusters need no map: cluster 5 holds records 4..7, the
      // position picking one of them.
      {kCmdGotoFileData, false, 5, 1024, -1, 4096 + 1024, -1},
      {kCmdGotoFsEntry, false, 5, 2048, kNtfsViewMftRecord, -1, 6},
      // Owned only by deleted-file.txt (record 80, not in use): the search.
      {kCmdGotoFsEntry, true, 455, 0, kNtfsViewMftRecord, -1, 80},
      {kCmdGotoFsEntry, true, 3, 0, 0, -1, -1},  // free, owned by no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " at " + std::to_string(c.cluster));
    volume.ownClusterMap.reset();
    volume.mapBuilt = 0;
    if (c.withMap) {
      volume.ownClusterMap = IntervalList::Create();
      NtfsBuildPlainClusterMap(*nav.reader, *volume.ownClusterMap, nullptr);
      volume.mapBuilt = 1;
    }
    FileRef file;
    FileRefInitSectors(file, nav.device(), nullptr, 512);
    EditorPositionRecord at{&file, c.cluster * 4096 + c.within};
    const uintptr_t done = volume.VfsHandleCommand(nullptr, c.command, PayloadInfo<kCmdGotoDirEntry>(&at));
    EXPECT_EQ(done != 0, c.viewMode != 0);
    if (c.viewMode == kNtfsViewMftRecord) {
      EXPECT_EQ(file.viewMode, kNtfsViewMftRecord);
      EXPECT_EQ(file.editorPosition, c.record);
    } else if (c.viewMode == kNtfsViewIndex) {
      EXPECT_EQ(file.viewMode, kNtfsViewIndex);
    } else if (c.viewMode != 0) {
      EXPECT_EQ(FileRefBlockOffset(file, file.editorField, file.editorPosition), c.fileOffset);
    }
    FileRefClose(file);
  }
}

// Directory Entry from a sector of fragmented.bin: the root's index.
TEST(NtfsGotoTest, DirectoryEntryOpensTheOwnersFolderIndex) {
  NavVolume nav;
  ASSERT_TRUE(nav.volume);
  nav.volume->ownClusterMap = IntervalList::Create();
  NtfsBuildPlainClusterMap(*nav.reader, *nav.volume->ownClusterMap, nullptr);
  nav.volume->mapBuilt = 1;
  FileRef file;
  FileRefInitSectors(file, nav.device(), nullptr, 512);
  EditorPositionRecord at{&file, 450 * 4096};
  EXPECT_NE(nav.volume->VfsHandleCommand(nullptr, kCmdGotoDirEntry, PayloadInfo<kCmdGotoDirEntry>(&at)), 0u);
  EXPECT_EQ(file.viewMode, kNtfsViewIndex);
  FileRefClose(file);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Records found outside the MFT are mapped as found: the copy of $MFT's
// record that $MFTMirr holds owns $MFT's clusters in a map of found items
// only, and nothing in a map of the normal ones.
TEST(NtfsBuildMapTest, FoundRecordsMapAsFound) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  NtfsReader& r = *over.reader();
  volume.foundTable.found = {{r.volumeStart + r.params.mftMirrCluster * r.clusterSize, 0, 4}};
  volume.foundTablePresent = true;
  volume.vfsOptions.fragmentTableBuilt = 1;
  volume.vfsOptions.chosenClasses = kNtfsFragDefaultClasses;
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  VfsItemId copy;
  for (int32_t e = 0; e < volume.Row(kVfsMetaDataNode).entries.Count(); ++e) {
    const VfsListEntry entry = volume.Row(kVfsMetaDataNode).entries.At(e);
    if ((entry.word & kVfsEntryFound) && entry.value == 0 && !(entry.word & kNtfsEntryStream))
      copy = {kVfsMetaDataNode, e};
  }
  ASSERT_EQ(copy.node, kVfsMetaDataNode) << "the copy of record 0";
  test::RecordingViews views;
  for (const uint32_t categories : {kCategoryFound, kCategoryNormal}) {
    ClusterMapOptions options;
    options.useVirtualFs = 1;
    options.categories = categories;
    AnswerOk answer(options);
    ASSERT_TRUE(volume.VolumeBuildClusterMap(nullptr, kCmdClusterMap));
    int64_t owned = 0;
    // istat 0: $DATA in clusters 4-26, $BITMAP in cluster 2.
    for (const auto& [start, length] : RunsOf(volume, copy)) {
      EXPECT_TRUE(start == 2 ? length == 1 : start >= 4 && start + length <= 27) << start << "+" << length;
      owned += length;
    }
    EXPECT_EQ(owned, categories == kCategoryFound ? 24 : 0) << categories;
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

std::string ShellOut(const test::TempFolder& folder, const std::string& command) {
  std::string out;
  const std::string line = "cd '" + folder.path().string() + "' && { PATH=$PATH:/usr/sbin:/sbin; " + command +
                           " ; } 2>/dev/null";
  if (FILE* p = popen(line.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The clusters of the unnamed $DATA that istat lists.
std::set<int64_t> IstatDataClusters(const test::TempFolder& folder, const std::string& inode) {
  std::set<int64_t> clusters;
  std::istringstream in(ShellOut(folder, "istat vol.img " + inode));
  bool inData = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Type: ", 0) == 0) {
      inData = line.rfind("Type: $DATA (128-", 0) == 0 && line.find("Name: N/A") != std::string::npos;
      continue;
    }
    if (!inData) continue;
    std::istringstream numbers(line);
    for (int64_t c; numbers >> c;) clusters.insert(c);
  }
  return clusters;
}

// Files whose records only a found fragment still holds: $MFT's run list is
// cut after record 15. Mapped through the virtual FS under Found, every
// cluster istat gives the intact volume's file is owned by its found item,
// and by nothing else.
TEST(NtfsBuildMapTest, FilesOfFoundRecordsOwnTheirClustersOnAnMkntfsVolume) {
  test::TempFolder folder("zova-ntfsmapfound");
  if (ShellOut(folder, "command -v mkntfs && command -v ntfscp && command -v istat").empty())
    GTEST_SKIP() << "mkntfs, ntfscp and istat are needed (Debian packages ntfs-3g, sleuthkit)";
  constexpr int kFiles = 20;
  const std::string made = ShellOut(
      folder, "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 vol.img >/dev/null && for i in $(seq 1 " +
                  std::to_string(kFiles) +
                  "); do head -c $((i * 5003)) /dev/urandom > f$i.bin; ntfscp -q vol.img f$i.bin f$i.bin || exit 1; "
                  "done && echo ok");
  ASSERT_NE(made.find("ok"), std::string::npos);
  std::map<std::string, std::set<int64_t>> expected;
  std::istringstream fls(ShellOut(folder, "fls vol.img"));
  for (std::string line; std::getline(fls, line);) {
    const size_t tab = line.find('\t'), space = line.find(' '), dash = line.find('-', space);
    if (tab == std::string::npos || line.find(".bin") == std::string::npos) continue;
    expected[line.substr(tab + 1)] = IstatDataClusters(folder, line.substr(space + 1, dash - space - 1));
  }
  ASSERT_EQ(expected.size(), size_t(kFiles));
  const std::filesystem::path image = folder / "vol.img";
  int64_t mft = 0, size = 0, records = 0;
  {
    test::NtfsTestReader probe(image, 0);
    ASSERT_NE(probe.reader, nullptr);
    mft = probe.reader->params.mftCluster * probe.reader->clusterSize;
    size = probe.reader->mftRecordSize;
    records = probe.reader->mftRecordCount;
  }
  constexpr int32_t kKept = 16;
  ASSERT_GT(records, kKept + kFiles);
  ASSERT_TRUE(test::CutMftRuns(image.string(), 0, kKept * size / 4096));

  NtfsVolumeOver over(image, 0);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  ASSERT_EQ(over.reader()->mftRecordCount, kKept);
  volume.foundTable.found = {{mft + kKept * size, kKept, int32_t(records - kKept)}};
  volume.foundTablePresent = true;
  volume.vfsOptions.fragmentTableBuilt = 1;
  volume.vfsOptions.chosenClasses = kNtfsFragDefaultClasses;
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  const test::SeenTree tree = over.Walk(false);
  test::RecordingViews views;
  ClusterMapOptions options;
  options.useVirtualFs = 1;
  options.categories = kCategoryFound;
  AnswerOk answer(options);
  ASSERT_TRUE(volume.VolumeBuildClusterMap(nullptr, kCmdClusterMap));
  int32_t checked = 0;
  for (const auto& [path, item] : tree) {
    const size_t slash = path.rfind('/');
    const auto it = expected.find(slash == std::string::npos ? path : path.substr(slash + 1));
    if (it == expected.end() || item.state != '?') continue;
    SCOPED_TRACE(path);
    std::set<int64_t> owned;
    for (const auto& [start, length] : RunsOf(volume, item.id))
      for (int64_t c = start; c < start + length; ++c) owned.insert(c);
    EXPECT_EQ(owned, it->second);
    ++checked;
  }
  EXPECT_EQ(checked, kFiles) << "each file once, as found";
}

// The editor's owner commands on a volume mkntfs made, where ntfscp put a
// file and an alternate stream of it, sent to the reader as the editor
// sends them from a sector, without a cluster map: the owner comes from
// $MFT's runs or a search of the MFT and opens in the editor's file.
TEST(NtfsGotoTest, FromASectorTheReaderOpensItsOwnerOnAMadeVolume) {
  test::TempFolder folder("zova-ntfsowner");
  if (ShellOut(folder, "command -v mkntfs && command -v ntfscp").empty())
    GTEST_SKIP() << "mkntfs and ntfscp are needed (Debian package ntfs-3g)";
  auto pattern = [](size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(((i * 2654435761u) >> 13) ^ seed);
    return bytes;
  };
  const std::vector<uint8_t> data = pattern(40000, 0x11), side = pattern(12000, 0x22);
  folder.WriteBytes("data.bin", data);
  folder.WriteBytes("side.bin", side);
  const std::string made = ShellOut(
      folder, "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 vol.img >/dev/null && "
              "ntfscp -q vol.img data.bin OWNER.BIN && ntfscp -q -N side vol.img side.bin OWNER.BIN && echo ok");
  ASSERT_NE(made.find("ok"), std::string::npos);
  const std::vector<uint8_t> image = test::ReadBytes(folder / "vol.img");
  auto find = [&](const std::vector<uint8_t>& what, size_t n) {
    const auto at = std::search(image.begin(), image.end(), what.begin(), what.begin() + std::ptrdiff_t(n));
    return at == image.end() ? int64_t(-1) : int64_t(at - image.begin());
  };
  constexpr int64_t kInto = 5000;  // a byte of each stream's second cluster
  const int64_t dataAt = find(data, 4096), sideAt = find(side, 4096);
  ASSERT_GE(dataAt, 0);
  ASSERT_GE(sideAt, 0);
  const std::u16string name = u"OWNER.BIN";
  std::vector<uint8_t> wide;
  for (char16_t c : name) wide.insert(wide.end(), {uint8_t(c), uint8_t(c >> 8)});
  const int64_t nameAt = find(wide, wide.size());

  test::ImageDisk disk(folder / "vol.img");
  ASSERT_NE(disk.device(), nullptr);
  std::vector<uint8_t> boot(image.begin(), image.begin() + 512);
  NtfsParams p;
  NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
  NtfsReaderNav reader(disk.device(), p);
  NtfsVolume volume(reader);
  FsReaderAttachVolume(reader, volume);
  ASSERT_GT(reader.mftRecordSize, 0u);
  const int64_t mftStart = p.mftCluster * int64_t(reader.clusterSize);
  ASSERT_GT(nameAt, mftStart);
  const int64_t record = (nameAt - mftStart) / reader.mftRecordSize;
  ASSERT_GE(record, 24);

  FileRef sectors;
  FileRefInitSectors(sectors, disk.device(), nullptr, 512);
  FileRef target;
  reader.editorFile = &target;
  struct Case {
    const char* what;
    uint16_t command;
    int64_t position;
    int32_t viewMode;    // 0: a stream at fileOffset
    int64_t fileOffset;  // in the stream
    int64_t size;        // of the stream
  };
  const Case cases[] = {
      {"FS Entry from the data", kCmdGotoFsEntry, dataAt + kInto, kNtfsViewMftRecord, -1, 0},
      {"FS Entry from the record", kCmdGotoFsEntry, nameAt, kNtfsViewMftRecord, -1, 0},
      {"FS Entry from the stream", kCmdGotoFsEntry, sideAt + kInto, kNtfsViewMftRecord, -1, 0},
      {"Directory Entry from the data", kCmdGotoDirEntry, dataAt + kInto, kNtfsViewIndex, -1, 0},
      {"File Data from the data", kCmdGotoFileData, dataAt + kInto, 0, kInto, int64_t(data.size())},
      {"File Data from the stream", kCmdGotoFileData, sideAt + kInto, 0, kInto, int64_t(side.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileOffsetRequest request{&sectors, 0, c.position};
    reader.FsReaderCommand(
        nullptr, ReaderCommand::OneOf<kCmdGotoFsEntry, kCmdGotoDirEntry, kCmdGotoFileData>(c.command, &request));
    ASSERT_NE(target.handle, nullptr) << "nothing opened";
    if (c.viewMode != 0) {
      EXPECT_EQ(target.viewMode, c.viewMode);
      if (c.viewMode == kNtfsViewMftRecord) {
        EXPECT_EQ(target.editorPosition, record);
      }
    } else {
      EXPECT_EQ(FileRefGetSize(target, false), c.size);
      EXPECT_EQ(FileRefBlockOffset(target, target.editorField, target.editorPosition), c.fileOffset);
    }
    FileRefClose(target);
  }
  reader.editorFile = nullptr;
  FileRefClose(sectors);
}

}  // namespace
}  // namespace zova
