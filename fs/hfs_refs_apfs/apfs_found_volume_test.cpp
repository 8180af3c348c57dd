// The assembled view of apfs.raw with found nodes: the nodes a scan of the
// image finds (every checksum-valid B-tree node, as the APFS scanner keeps
// them) reach the volume through a scan module, and copies of the fixture
// whose live object map is gone still list every file of its listing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/endian.h"
#include "fs/ext_btrfs/ext_test_volume.h"
#include "fs/hfs_refs_apfs/apfs_btree.h"
#include "fs/hfs_refs_apfs/apfs_found_fields.h"
#include "fs/hfs_refs_apfs/apfs_test_volume.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/scan_results_test_support.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr uint32_t kBs = 4096;
constexpr char kImage[] = "external/dfvfs/apfs.raw.xz";
// The volume's object-map root of transactions 3 and 4 (it maps the root
// tree 1028 to block 101), and that file-system tree, the one that holds the
// files; the object map of transaction 2 maps it to the empty tree at 89.
constexpr uint64_t kVolumeOmapRoot = 103;
constexpr uint64_t kFsRootXid3 = 101;
constexpr int32_t kApfsScanKind = 8;
constexpr uint64_t kAFile = 17;  // a_directory/a_file
constexpr uint64_t kFreeBlock = 300;

// The nodes of an image as the scanner lists them.
class FoundNodes : public ScanModule {
 public:
  explicit FoundNodes(const std::filesystem::path& image) {
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> b(kBs);
    for (int64_t at = 0; in.read(reinterpret_cast<char*>(b.data()), kBs); at += kBs) {
      const uint32_t type = LoadLe32(b.data() + kApfsObjType);
      const uint32_t object = type & kApfsTypeMask;
      if ((object != kApfsTypeBtreeRoot && object != kApfsTypeBtreeNode) || !ApfsVerifyChecksum(b.data(), kBs))
        continue;
      Node n;
      n.v[0] = at;
      n.v[1] = int64_t(LoadLe64(b.data() + kApfsObjOid));
      n.v[2] = int64_t(LoadLe64(b.data() + kApfsObjXid));
      const uint16_t flags = LoadLe16(b.data() + kApfsNodeFlags);
      n.v[5] = LoadLe16(b.data() + kApfsNodeLevel);
      n.v[6] = int64_t(object | ((flags & kApfsNodeLeaf) ? 0x20 : 0) | ((type & kApfsStoragePhysical) ? 0x400 : 0));
      n.v[7] = LoadLe32(b.data() + kApfsObjSubtype);
      n.v[8] = 12;
      nodes.push_back(n);
    }
  }
  int32_t Kind() const override { return kApfsScanKind; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  int64_t ItemField(int32_t item, int32_t field) const override {
    if (field == kApfsFoundNodeCount) return int64_t(nodes.size());
    if (field < kApfsFoundNodeFirst || field > kApfsFoundNodeLast || item < 0 || size_t(item) >= nodes.size())
      return 0;
    return nodes[size_t(item)].v[field - kApfsFoundNodeFirst];
  }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}

  struct Node {
    int64_t v[kApfsFoundNodeLast - kApfsFoundNodeFirst + 1] = {};
  };
  std::vector<Node> nodes;
};

class ScanWithApfs : public test::FakeScan {
 public:
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kApfsScanKind ? module : nullptr;
  }
  ScanModule* module = nullptr;
};

struct Row {
  std::string md5;
  int64_t size = 0;
};

std::map<std::string, Row> Md5Rows() {
  std::map<std::string, Row> rows;
  std::istringstream in(test::ReadText("external/dfvfs/apfs.md5.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Row r;
    std::string address, state, path;
    f >> r.md5 >> r.size >> address >> state >> path;
    rows["/" + path] = r;
  }
  return rows;
}

class ApfsFoundVolume : public ::testing::Test {
 protected:
  // A copy with the listed blocks zeroed.
  std::filesystem::path Zeroed(std::initializer_list<uint64_t> blocks) {
    const std::filesystem::path path = folder_.Unpack(kImage, "apfs.raw");
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros(kBs, 0);
    for (const uint64_t b : blocks) {
      f.seekp(std::streamoff(b * kBs));
      f.write(zeros.data(), kBs);
    }
    return path;
  }
  // Every file of the listing at the path under prefix, with its size and
  // data, in the given state.
  void ExpectFiles(test::ApfsImageVolume& open, const std::string& prefix, char state) {
    const auto items = open.Walk();
    for (const auto& [path, row] : Md5Rows()) {
      const auto it = items.find(prefix + path);
      ASSERT_NE(it, items.end()) << prefix + path;
      EXPECT_EQ(it->second.size, row.size) << path;
      EXPECT_EQ(open.Md5(it->second.id), row.md5) << path;
      EXPECT_EQ(it->second.state, state) << path;
    }
  }

  // The leaf of the live tree copied to block at, with a_file's (id 17)
  // first extent moved one block on; re-summed.
  void CopyLeafWithMovedExtent(const std::filesystem::path& path, uint64_t at) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> b(kBs);
    f.seekg(std::streamoff(kFsRootXid3 * kBs));
    f.read(reinterpret_cast<char*>(b.data()), kBs);
    ApfsNode n;
    n.bytes = b;
    ASSERT_TRUE(ApfsNodeParse(n));
    bool moved = false;
    for (uint32_t i = 0; i < n.count; ++i) {
      const auto e = n.Entry(i);
      if (!e || ApfsKeyOid(e->key) != kAFile || ApfsKeyType(e->key) != kApfsRecExtent) continue;
      const size_t value = size_t(e->value.data() - n.bytes.data());
      StoreLe64(b.data() + value + 8, LoadLe64(b.data() + value + 8) + 1);
      moved = true;
    }
    ASSERT_TRUE(moved);
    test::ApfsReseal(b.data(), b.size());
    f.seekp(std::streamoff(at * kBs));
    f.write(reinterpret_cast<const char*>(b.data()), kBs);
  }

  test::TempFolder folder_{"zova-apfs-found"};
  ScanWithApfs scan_;
};

// Without the live object map the volume has no trees: the empty tree of
// transaction 2, which an older object map names, forms a group of its own
// (a tree no checkpoint names: older), and the found tree of transaction 3,
// which no found object map claims, joins it by its id as a newer version:
// its files are found, not older. The group's root directory hangs under
// the volume.
TEST_F(ApfsFoundVolume, FilesComeBackFromTheFoundTree) {
  const std::filesystem::path image = Zeroed({kVolumeOmapRoot});
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  ASSERT_NE(open.volume(), nullptr);
  EXPECT_FALSE(open.reader()->HasTrees());
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  EXPECT_EQ(open.volume()->groupCount(), 3);
  const auto items = open.Walk();
  std::string root;
  for (const auto& [path, item] : items)
    if (item.folder && path.size() > 1 && path.find('/', 1) == std::string::npos && items.count(path + "/a_directory"))
      root = path;
  ASSERT_FALSE(root.empty());
  ExpectFiles(open, root, '?');
  // A found file's name carries its block's number when the column has room.
  ApfsVolume& volume = *open.volume();
  const VfsItemId id = items.at(root + "/a_directory/a_file").id;
  const ApfsPlace* place = volume.PlaceOf(id);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->block, kFsRootXid3);
  VfsEntryRecord record;
  FsStatus status = kFsOk;
  ASSERT_TRUE(volume.VolumeReadItemDetails(id, record, status, 0, false, 0));
  char16_t text[64] = {};
  const std::string number = std::to_string(place->found);
  const std::u16string suffix = u" [" + std::u16string(number.begin(), number.end()) + u"]";
  std::u16string shown(text, size_t(volume.VolumeColumnText(record, kColumnName, text, 40)));
  std::erase_if(shown, [](char16_t c) { return c < u' '; });
  EXPECT_EQ(shown, u"a_file" + suffix);
  shown.assign(text, size_t(volume.VolumeColumnText(record, kColumnName, text, int32_t(suffix.size()) + 3)));
  EXPECT_EQ(shown, u"a_file");
  // An empty found file opens in the editor as its found leaf, at the
  // record that names it.
  FileRef file;
  open.reader()->editorFile = &file;
  volume.editorFile = &file;
  const VfsItemId empty = items.at(root + "/a_directory/a_resourcefork").id;
  ASSERT_TRUE(volume.VolumeOpenNodeData(empty, 0, 0));
  const SectorRangeHandle* range = AsSectorRange(file.handle);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->start, int64_t(kFsRootXid3 * kBs));
  EXPECT_EQ(file.requestedViewType, kApfsKindObject);
  EXPECT_GT(file.editorField, 0);
  EXPECT_EQ(LoadLe64(file.editorViewState), kBs);
  EXPECT_EQ(LoadLe64(file.editorViewState + 8), 0u);
  FileRefClose(file);
  open.reader()->editorFile = nullptr;
  volume.editorFile = nullptr;
}

// Without the scan's nodes the same copy lists nothing.
TEST_F(ApfsFoundVolume, NoScanNoFiles) {
  test::ApfsImageVolume open(Zeroed({kVolumeOmapRoot}));
  ASSERT_NE(open.volume(), nullptr);
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  for (const auto& [path, item] : open.Walk()) EXPECT_TRUE(item.folder) << path;
}

// With its tree intact every found leaf is one the object maps reach: the
// found nodes add nothing, and the files stay live.
TEST_F(ApfsFoundVolume, LiveTreeStaysLive) {
  const std::filesystem::path image = Zeroed({});
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  ExpectFiles(open, "", '-');
  for (const auto& [path, item] : open.Walk()) {
    const ApfsPlace* place = open.volume()->PlaceOf(item.id);
    if (place) {
      EXPECT_LT(place->found, 0) << path;
    }
  }
}

// A found copy of the live leaf joins the live tree as its older version:
// the files it repeats are listed once, the file whose first extent moved
// a second time, as an older version that reads from the moved block.
TEST_F(ApfsFoundVolume, AnotherFirstBlockIsAnOlderVersion) {
  const std::filesystem::path image = Zeroed({});
  CopyLeafWithMovedExtent(image, kFreeBlock);
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  ApfsVolume& volume = *open.volume();
  std::vector<std::pair<VfsItemId, char>> versions;
  VolumeWalkTree(volume, [&](const VolumeWalkEntry& e) {
    if (e.path == "/a_directory/a_file") versions.emplace_back(e.id, e.state);
  });
  ASSERT_EQ(versions.size(), 2u);
  int older = 0;
  for (const auto& [id, state] : versions) {
    const ApfsPlace* place = volume.PlaceOf(id);
    ASSERT_NE(place, nullptr);
    if (place->found < 0) {
      EXPECT_EQ(state, '-');
      EXPECT_EQ(open.Md5(id), Md5Rows().at("/a_directory/a_file").md5);
      continue;
    }
    ++older;
    EXPECT_EQ(state, '*');
    EXPECT_EQ(volume.foundBlocks()[size_t(place->found)].position, int64_t(kFreeBlock * kBs));
    FileRef ref;
    ASSERT_TRUE(VolumeWalkOpen(volume, id, ref));
    const ApfsFileInfo* h = AsApfsHandle(ref.handle);
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(h->extents.items.empty());
    ApfsFileInfo live;
    ASSERT_TRUE(open.reader()->LoadFile(kAFile, ApfsStream::kData, live));
    EXPECT_EQ(h->extents.items[0].devPos, live.extents.items[0].devPos + 1);
    FileRefClose(ref);
  }
  EXPECT_EQ(older, 1);
  // Every other file of the copy is the live one again.
  const auto items = open.Walk();
  for (const auto& [path, row] : Md5Rows()) {
    if (path == "/a_directory/a_file") continue;
    ASSERT_TRUE(items.count(path)) << path;
    EXPECT_EQ(items.at(path).state, '-') << path;
    EXPECT_EQ(open.Md5(items.at(path).id), row.md5) << path;
  }
  for (const auto& [path, item] : items) {
    const ApfsPlace* place = volume.PlaceOf(item.id);
    if (place && place->found >= 0 && !item.folder) {
      EXPECT_EQ(place->id, kAFile) << path;
    }
  }
}

// "Include all old file entries" in the open dialog: the found copy's
// version of every file is listed too, as an older one; the records of one
// leaf still name a file once.
TEST_F(ApfsFoundVolume, AllOldEntriesListEveryLeafsVersion) {
  class TickingViews : public VolumeViews {
   public:
    bool OpenVolumeModeDialog(void*, VfsAssemblyOptions& options, uint32_t) override {
      EXPECT_EQ(options.checkBoxCount, 1);
      options.chosenCheckBoxes = 1;
      options.quickAssembly = 1;
      return true;
    }
  } views;
  SetVolumeViews(&views);
  struct Restore {
    ~Restore() { SetVolumeViews(nullptr); }
  } restore;
  const std::filesystem::path image = Zeroed({});
  CopyLeafWithMovedExtent(image, kFreeBlock);
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  std::map<std::string, std::string> states;
  VolumeWalkTree(*open.volume(), [&](const VolumeWalkEntry& e) {
    if (!e.folder) states[e.path] += e.state;
  });
  for (const auto& [path, row] : Md5Rows()) EXPECT_EQ(states[path], "-*") << path;
}

}  // namespace
}  // namespace zova
