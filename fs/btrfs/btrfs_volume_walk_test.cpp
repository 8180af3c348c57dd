// The assembly walk over small volumes laid out in memory: the chunk map it
// builds, and the folders and files it makes of leaves whose items a
// damaged or unusual tree leaves in an awkward order.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_chunk_walk.h"
#include "fs/btrfs/btrfs_found_test_support.h"
#include "fs/btrfs/btrfs_roots.h"
#include "fs/btrfs/btrfs_test_volume.h"
#include "fs/btrfs/btrfs_volume.h"
#include "fs/common/volume_tree_test_support.h"
#include "host/test_temp_folder.h"
#include "volume/scan_results_test_support.h"
#include "volume/test_device.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::BtrfsTestItem;
using test::BtrfsTestVolume;

constexpr uint64_t kTop = 256;
constexpr uint64_t kSubvol = 300;
constexpr uint64_t kDataRelocTree = uint64_t(-9);
constexpr uint32_t kModeDir = 0x41ED;
constexpr uint32_t kModeFile = 0x81A4;

std::vector<uint8_t> InodeItem(uint32_t mode) {
  std::vector<uint8_t> b(160, 0);
  StoreLe32(b.data() + 52, mode);
  return b;
}

std::vector<uint8_t> DirEntry(uint64_t objectid, uint8_t locationType, uint8_t fileType, const std::string& name) {
  std::vector<uint8_t> b(30 + name.size(), 0);
  BtrfsKeyWrite(b.data(), {objectid, locationType, 0});
  StoreLe16(b.data() + 27, uint16_t(name.size()));
  b[29] = fileType;
  std::copy(name.begin(), name.end(), b.begin() + 30);
  return b;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> InodeRef(const std::string& name) {
  std::vector<uint8_t> b(10 + name.size(), 0);
  StoreLe16(b.data() + 8, uint16_t(name.size()));
  std::copy(name.begin(), name.end(), b.begin() + 10);
  return b;
}

std::vector<uint8_t> RootItem(uint64_t bytenr, uint64_t rootDir) {
  std::vector<uint8_t> b(439, 0);
  StoreLe64(b.data() + 168, rootDir);
  StoreLe64(b.data() + 176, bytenr);
  b[238] = 0;
  return b;
}

BtrfsTestItem File(uint64_t dir, uint64_t index, uint64_t inode, const std::string& name) {
  return {{dir, kBtrfsDirIndex, index}, DirEntry(inode, kBtrfsInodeItem, 1, name)};
}
BtrfsTestItem Dir(uint64_t dir, uint64_t index, uint64_t inode, const std::string& name) {
  return {{dir, kBtrfsDirIndex, index}, DirEntry(inode, kBtrfsInodeItem, 2, name)};
}

// How often each "d path" (folder) and "f path" (file) is listed.
std::map<std::string, int> KindsAndPaths(FsVolume& volume) {
  std::map<std::string, int> rows;
  for (const test::Listed& l : test::ListTree(volume)) ++rows[(l.folder ? "d " : "f ") + l.path];
  return rows;
}

// Chunk tree at block 0, root tree at 1, tree 5 at 2, subvolume 300 at 3.
class BtrfsWalkVolume : public testing::Test {
 protected:
  void SetUp() override {
    v_.PutChunkTree(0);
    v_.PutLeaf(1, {{{kBtrfsFsTreeId, kBtrfsRootItem, 0}, RootItem(BtrfsTestVolume::Logical(2), kTop)},
                   {{kSubvol, kBtrfsRootItem, 0}, RootItem(BtrfsTestVolume::Logical(3), kTop)},
                   // Not file-system trees: never folders.
                   {{kSubvol + 1, kBtrfsRootItem, 0}, RootItem(BtrfsTestVolume::Logical(4), 0)},
                   {{kDataRelocTree, kBtrfsRootItem, 0}, RootItem(BtrfsTestVolume::Logical(4), kTop)}},
              kBtrfsRootTreeId);
    const std::vector<uint8_t> collided =
        Concat(DirEntry(257, kBtrfsInodeItem, 1, "a.txt"), DirEntry(258, kBtrfsInodeItem, 1, "b.txt"));
    v_.PutLeaf(2, {
        {{kTop, kBtrfsInodeItem, 0}, InodeItem(kModeDir)},
        {{kTop, kBtrfsInodeRef, kTop}, InodeRef("..")},
        {{kTop, kBtrfsDirItem, 77}, collided},  // two names of one hash
        File(kTop, 2, 257, "a.txt"),
        File(kTop, 3, 258, "b.txt"),
        {{kTop, kBtrfsDirIndex, 4}, DirEntry(kSubvol, kBtrfsRootItem, 2, "sub")},
        Dir(kTop, 5, 270, "newer"),
        {{257, kBtrfsInodeItem, 0}, InodeItem(kModeFile)},
        {{257, kBtrfsInodeRef, kTop}, InodeRef("a.txt")},
        {{258, kBtrfsInodeItem, 0}, InodeItem(kModeFile)},
        {{258, kBtrfsInodeRef, kTop}, InodeRef("b.txt")},
        // A folder moved into a newer one: its items come before its name.
        {{260, kBtrfsInodeItem, 0}, InodeItem(kModeDir)},
        {{260, kBtrfsInodeRef, 270}, InodeRef("moved")},
        Dir(260, 2, 270, "loop"),  // damage: names its own parent
        File(260, 3, 261, "inside.txt"),
        {{261, kBtrfsInodeItem, 0}, InodeItem(kModeFile)},
        {{270, kBtrfsInodeItem, 0}, InodeItem(kModeDir)},
        {{270, kBtrfsInodeRef, kTop}, InodeRef("newer")},
        Dir(270, 2, 260, "moved"),
        // Named by its INODE_REF only, its directory entries lost.
        {{280, kBtrfsInodeItem, 0}, InodeItem(kModeFile)},
        {{280, kBtrfsInodeRef, kTop}, InodeRef("ref-only.txt")},
        // A folder nothing names.
        File(290, 2, 291, "orphan-child.txt"),
    });
    v_.PutLeaf(3, {{{kTop, kBtrfsInodeItem, 0}, InodeItem(kModeDir)}, File(kTop, 2, 257, "in-sub.txt")}, kSubvol);
    v_.PutLeaf(4, {File(kTop, 2, 257, "never.txt")}, kSubvol + 1);
    v_.params.chunkRoot = {BtrfsTestVolume::Logical(0), 0, kBtrfsAnyLevel};
    v_.params.rootTree = {BtrfsTestVolume::Logical(1), 0, kBtrfsAnyLevel};
    std::ofstream(folder_ / "walk.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(v_.bytes.data()), std::streamsize(v_.bytes.size()));
    disk_ = std::make_unique<test::ImageDisk>(folder_ / "walk.img");
    ASSERT_NE(disk_->device(), nullptr);
    reader_ = std::make_unique<BtrfsReader>(disk_->device(), v_.params);
    ASSERT_NE(reader_->fsTreeRoot, nullptr);
    volume_ = std::make_unique<BtrfsVolume>(*reader_);
    ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  }
  void TearDown() override {
    volume_.reset();
    reader_.reset();
  }
  std::map<std::string, int> Listing() { return KindsAndPaths(*volume_); }

  test::TempFolder folder_{"zova-btrfs-walk"};
  test::RecordingViews views_;
  BtrfsTestVolume v_;
  std::unique_ptr<test::ImageDisk> disk_;
  std::unique_ptr<BtrfsReader> reader_;
  std::unique_ptr<BtrfsVolume> volume_;
};

TEST_F(BtrfsWalkVolume, EachNameOnceWhateverItemsCarryIt) {
  const std::map<std::string, int> rows = Listing();
  // DIR_ITEM, DIR_INDEX and INODE_REF name a.txt and b.txt three times each.
  for (const char* path : {"f a.txt", "f b.txt", "f ref-only.txt", "d sub", "f sub/in-sub.txt", "d newer",
                           "d newer/moved", "f newer/moved/inside.txt"}) {
    const auto it = rows.find(path);
    ASSERT_NE(it, rows.end()) << path;
    EXPECT_EQ(it->second, 1) << path;
  }
  for (const auto& [path, count] : rows) {
    EXPECT_EQ(path.find("loop"), std::string::npos) << "a folder is never put inside itself: " << path;
    EXPECT_EQ(path.find("never"), std::string::npos) << "only file-system trees are walked: " << path;
  }
}

TEST_F(BtrfsWalkVolume, AFolderNothingNamesHangsUnderTheRoot) {
  int found = 0;
  for (const auto& [path, count] : Listing())
    if (path.size() > 17 && path.compare(path.size() - 17, 17, "/orphan-child.txt") == 0 &&
        path.find('/') == path.rfind('/'))
      ++found;
  EXPECT_EQ(found, 1);
}

// The device's scan, holding the Btrfs scanner's found nodes.
class FoundNodesDeviceScan : public test::FakeScan {
 public:
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kBtrfsScanKind ? &module : nullptr;
  }
  mutable test::FoundNodesScan module;
};

// Tree 5 is one leaf (block 2) naming a.txt; the scanner also found a leaf
// nothing names any more (block 6, both copies) with a.txt again and
// old.txt, and the live leaf itself.
class BtrfsFoundVolume : public testing::Test {
 protected:
  // The copy of a found leaf, its block, its items.
  struct FoundLeaf {
    int copy;
    int block;
    std::vector<BtrfsTestItem> items;
  };

  void SetUp() override {
    const std::vector<BtrfsTestItem> old = {File(kTop, 2, 257, "a.txt"), File(kTop, 9, 300, "old.txt"),
                                            {{300, kBtrfsInodeItem, 0}, InodeItem(kModeFile)}};
    Lay({{{kTop, kBtrfsInodeItem, 0}, InodeItem(kModeDir)},
         File(kTop, 2, 257, "a.txt"),
         {{257, kBtrfsInodeItem, 0}, InodeItem(kModeFile)}},
        {{1, 6, old}, {0, 6, old}});
  }
  // Tree 5 the live leaf at block 2; the scanner found it and the leaves.
  void Lay(const std::vector<BtrfsTestItem>& live, const std::vector<FoundLeaf>& found) {
    disk_.reset();
    v_ = BtrfsTestVolume();
    v_.PutChunkTree(0);
    v_.PutLeaf(1, {{{kBtrfsFsTreeId, kBtrfsRootItem, 0}, RootItem(BtrfsTestVolume::Logical(2), kTop)}},
               kBtrfsRootTreeId);
    v_.PutLeaf(2, live);
    for (const FoundLeaf& f : found) v_.PutLeaf(f.block, f.items);
    v_.params.chunkRoot = {BtrfsTestVolume::Logical(0), 0, kBtrfsAnyLevel};
    v_.params.rootTree = {BtrfsTestVolume::Logical(1), 0, kBtrfsAnyLevel};
    std::ofstream(folder_ / "found.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(v_.bytes.data()), std::streamsize(v_.bytes.size()));
    disk_ = std::make_unique<test::ImageDisk>(folder_ / "found.img");
    ASSERT_NE(disk_->device(), nullptr);
    scan_.module.groups = {{{0, 0}, {0, 0}}};
    const auto node = [](int copy, int block, const BtrfsTestItem& first) {
      BtrfsFoundNode n;
      n.logical = BtrfsTestVolume::Logical(block);
      n.position = int64_t(BtrfsTestVolume::Physical(copy, n.logical));
      n.generation = BtrfsTestVolume::kGeneration;
      n.owner = kBtrfsFsTreeId;
      n.firstKey = first.key;
      n.group = 0;
      return n;
    };
    scan_.module.nodes = {node(0, 2, live[0])};
    for (const FoundLeaf& f : found) scan_.module.nodes.push_back(node(f.copy, f.block, f.items[0]));
  }
  std::map<std::string, int> Assemble(uint32_t options) {
    reader_ = std::make_unique<BtrfsReader>(disk_->device(), v_.params);
    volume_ = std::make_unique<BtrfsVolume>(*reader_);
    volume_->optionsWord = options;
    EXPECT_TRUE(volume_->VolumeAssembleVfs(nullptr, kAssembleUpdate));
    std::map<std::string, int> rows;
    for (const test::Listed& l : test::ListTree(*volume_)) {
      BtrfsItemInfo info;
      EXPECT_TRUE(volume_->BtrfsVolumeReadItem(l.id, info));
      const std::string mark = (info.displayFlags & kDisplayRemoved) ? "second " : "";
      ++rows[((info.displayFlags & kDisplayFound) ? "found " : "") + mark + l.path];
      if (!l.folder) {
        EXPECT_TRUE(info.inodeRead) << l.path;
      }
    }
    return rows;
  }
  void TearDown() override {
    volume_.reset();
    reader_.reset();
  }

  test::TempFolder folder_{"zova-btrfs-found"};
  test::RecordingViews views_;
  FoundNodesDeviceScan scan_;
  BtrfsTestVolume v_;
  std::unique_ptr<test::ImageDisk> disk_;
  std::unique_ptr<BtrfsReader> reader_;
  std::unique_ptr<BtrfsVolume> volume_;
};

TEST_F(BtrfsFoundVolume, FoundLeavesAddWhatTheLiveTreeLacksOnce) {
  const std::map<std::string, int> want = {{"a.txt", 1}, {"found old.txt", 1}};
  EXPECT_EQ(Assemble(0), want);
}

TEST_F(BtrfsFoundVolume, EveryOldEntryWithTheOption) {
  // The copy of the found leaf the scanner listed first is the primary; the
  // other copy's entries are marked second copies. The walked leaf is not
  // worked again.
  const std::map<std::string, int> want = {
      {"a.txt", 1}, {"found a.txt", 1}, {"found old.txt", 1}, {"found second a.txt", 1}, {"found second old.txt", 1}};
  EXPECT_EQ(Assemble(kBtrfsOptionOldFileEntries), want);
}

// An entry of a found leaf shows the leaf's found-node number after its
// name (highlighted) when the column has room; a narrow column shows the
// name alone. The primary copy is node 1, the second copy node 2.
TEST_F(BtrfsFoundVolume, FoundEntriesNameTheirFoundNode) {
  Assemble(kBtrfsOptionOldFileEntries);
  std::map<std::string, int> names;
  for (const test::Listed& l : test::ListTree(*volume_)) {
    BtrfsItemInfo info;
    ASSERT_TRUE(volume_->BtrfsVolumeReadItem(l.id, info));
    char16_t text[41] = {};
    volume_->VolumeColumnText(info, 0, text, 40);
    ++names[test::Utf8(text)];
    if (info.found < 0) continue;
    char16_t narrow[8] = {};  // a width and its end
    volume_->VolumeColumnText(info, 0, narrow, 7);
    EXPECT_EQ(test::Utf8(narrow).find('['), std::string::npos) << l.path;
  }
  const std::map<std::string, int> want = {
      {"a.txt", 1}, {"a.txt [1]", 1}, {"old.txt [1]", 1}, {"a.txt [2]", 1}, {"old.txt [2]", 1}};
  EXPECT_EQ(names, want);
}

TEST_F(BtrfsFoundVolume, NoFoundResultsWithoutTheScannersNodes) {
  scan_.module.nodes.clear();
  const std::map<std::string, int> want = {{"a.txt", 1}};
  EXPECT_EQ(Assemble(kBtrfsOptionOldFileEntries), want);
}

// A folder's INODE_ITEM ends the live leaf and its INODE_REF starts a
// found one, but another found leaf is worked between them: the DIR items
// after the INODE_REF tell that it names a folder, not a file.
TEST_F(BtrfsFoundVolume, AFolderWhoseItemsStraddleTwoLeavesIsAFolder) {
  Lay({{{kTop, kBtrfsInodeItem, 0}, InodeItem(kModeDir)},
       Dir(kTop, 2, 270, "deep"),
       {{270, kBtrfsInodeItem, 0}, InodeItem(kModeDir)}},
      {{0, 6, {{{265, kBtrfsInodeItem, 0}, InodeItem(kModeFile)}, {{265, kBtrfsInodeRef, kTop}, InodeRef("early.txt")}}},
       {0, 7,
        {{{270, kBtrfsInodeRef, kTop}, InodeRef("deep")},
         File(270, 2, 271, "hello.txt"),
         {{271, kBtrfsInodeItem, 0}, InodeItem(kModeFile)}}}});
  Assemble(0);
  const std::map<std::string, int> want = {{"d deep", 1}, {"f deep/hello.txt", 1}, {"f early.txt", 1}};
  EXPECT_EQ(KindsAndPaths(*volume_), want);
}

TEST(BtrfsChunkMapBuild, OverlapsSkippedStripedChunksUnreadable) {
  BtrfsTestVolume v;
  constexpr uint64_t kRaid0 = 0x8 | 0x1;
  std::vector<uint8_t> base(v.params.sysChunkArray + kBtrfsKeyBytes, v.params.sysChunkArray + v.params.sysChunkArraySize);
  uint8_t entry[256];
  const uint32_t n = BtrfsBuildChunkEntry(entry, 0x400000, 0x100000, 0x280000, 0);
  std::vector<uint8_t> striped(entry + kBtrfsKeyBytes, entry + n);
  StoreLe64(striped.data() + btrfs_chunk::kType, kRaid0);
  const uint32_t m = BtrfsBuildChunkEntry(entry, BtrfsTestVolume::kLogical + 0x1000, 0x1000, 0x2C0000, 0);
  std::vector<uint8_t> overlapping(entry + kBtrfsKeyBytes, entry + m);
  v.PutLeaf(0,
            {{{kBtrfsFirstChunkTree, kBtrfsChunkItem, BtrfsTestVolume::kLogical}, base},
             {{kBtrfsFirstChunkTree, kBtrfsChunkItem, BtrfsTestVolume::kLogical + 0x1000}, overlapping},
             {{kBtrfsFirstChunkTree, kBtrfsChunkItem, 0x400000}, striped},
             {{kBtrfsFirstChunkTree, kBtrfsChunkItem, 0x600007}, base}},  // not on a sector boundary
            kBtrfsChunkTreeId);
  v.params.chunkRoot = {BtrfsTestVolume::Logical(0), 0, kBtrfsAnyLevel};
  FsStatus status = kFsOk;
  BtrfsVolumeAccess access{&v.source, &v.params, BtrfsReadChunkRoot(v.source, v.params, status), nullptr};
  ASSERT_NE(access.chunkRoot, nullptr);
  BtrfsChunkMap map;
  EXPECT_EQ(BtrfsBuildChunkMap(access, v.params.deviceId, map), kFsOk);
  EXPECT_TRUE(map.complete);
  ASSERT_EQ(map.rows.size(), 2u);
  EXPECT_EQ(map.rows[0].logical, int64_t(BtrfsTestVolume::kLogical));
  EXPECT_EQ(map.rows[0].copy1, int64_t(BtrfsTestVolume::kCopy0));
  EXPECT_EQ(map.rows[0].copy2, int64_t(BtrfsTestVolume::kCopy1));
  const BtrfsChunkLookup raid = map.Lookup(0, 0x400000 + 0x10);
  EXPECT_EQ(raid.deviceOffset, 0);
  EXPECT_EQ(raid.status, kFsNotSupported) << "a striped chunk is reported, never read as one copy";
}

TEST(BtrfsChunkMapBuild, FoundChunkLeavesFillOnlyTheGaps) {
  BtrfsTestVolume v;
  BtrfsChunkMap map;
  map.rows.push_back({int64_t(BtrfsTestVolume::kLogical), int64_t(BtrfsTestVolume::kChunkLength),
                      int64_t(BtrfsTestVolume::kCopy0), 0, kFsOk});
  uint8_t entry[256];
  const auto chunk = [&](uint64_t logical, uint64_t length, uint64_t physical) {
    const uint32_t n = BtrfsBuildChunkEntry(entry, logical, length, physical, 0);
    return BtrfsTestItem{{kBtrfsFirstChunkTree, kBtrfsChunkItem, logical},
                         std::vector<uint8_t>(entry + kBtrfsKeyBytes, entry + n)};
  };
  const std::vector<uint8_t> block = test::BtrfsMakeLeaf(
      BtrfsTestVolume::kBlock, BtrfsTestVolume::Logical(7), kBtrfsChunkTreeId, BtrfsTestVolume::kGeneration,
      {chunk(BtrfsTestVolume::kLogical - 0x1000, 0x2000, 0x2A0000),  // runs into the row the map has
       chunk(0x400000, 0x100000, 0x280000), chunk(0x500000, 0x100000, 0x290000),
       chunk(0x500000 + 0x80000, 0x1000, 0x2F0000)});  // inside the one before
  BtrfsNode leaf;
  leaf.raw = block;
  leaf.validBytes = uint32_t(block.size());
  leaf.itemCount = 4;
  BtrfsChunkMapAddLeaf(leaf, v.params.deviceId, map);
  ASSERT_EQ(map.rows.size(), 3u);
  EXPECT_EQ(map.rows[1].logical, 0x400000);
  EXPECT_EQ(map.rows[1].copy1, 0x280000);
  EXPECT_EQ(map.rows[2].logical, 0x500000);
}

// Dev extents of a found dev-tree leaf give one-copy chunks their second
// copy; they never replace a copy, add a row, or come from another device.
TEST(BtrfsChunkMapBuild, DevExtentsGiveSingleCopyChunksTheirSecondCopy) {
  BtrfsTestVolume v;
  BtrfsChunkMap map;
  map.rows = {{0x400000, 0x100000, 0x280000, 0, kFsOk},
              {0x500000, 0x100000, 0x290000, 0x390000, kFsOk},
              {0x600000, 0x100000, 0x2A0000, 0, kFsOk},
              {0x700000, 0x100000, 0x2B0000, 0, kFsOk}};
  const auto extent = [&](uint64_t device, uint64_t physical, uint64_t chunk, uint64_t length) {
    std::vector<uint8_t> data(48, 0);
    StoreLe64(data.data(), kBtrfsChunkTreeId);
    StoreLe64(data.data() + 8, kBtrfsFirstChunkTree);
    StoreLe64(data.data() + 16, chunk);
    StoreLe64(data.data() + 24, length);
    return BtrfsTestItem{{device, kBtrfsDevExtent, physical}, data};
  };
  const uint64_t self = v.params.deviceId;
  const std::vector<uint8_t> block = test::BtrfsMakeLeaf(
      BtrfsTestVolume::kBlock, BtrfsTestVolume::Logical(8), kBtrfsDevTreeId, BtrfsTestVolume::kGeneration,
      {extent(self, 0x280000, 0x400000, 0x100000),       // copy 1 itself
       extent(self, 0x380000, 0x400000, 0x100000),       // the second copy
       extent(self, 0x3A0000, 0x500000, 0x100000),       // the row has two already
       extent(self, 0x3B0000, 0x600000, 0x80000),        // another length
       extent(self + 1, 0x3C0000, 0x700000, 0x100000),   // another device's
       extent(self, 0x3D0000, 0x800000, 0x100000)});     // no such chunk
  BtrfsNode leaf;
  leaf.raw = block;
  leaf.validBytes = uint32_t(block.size());
  leaf.itemCount = 6;
  BtrfsChunkMapAddDevLeaf(leaf, self, map);
  ASSERT_EQ(map.rows.size(), 4u);
  EXPECT_EQ(map.rows[0].copy2, 0x380000);
  EXPECT_EQ(map.rows[1].copy2, 0x390000);
  EXPECT_EQ(map.rows[2].copy2, 0);
  EXPECT_EQ(map.rows[3].copy2, 0);
}

}  // namespace
}  // namespace zova
