// The assembled view of apfs.raw with found nodes: the nodes a scan of the
// image finds (every checksum-valid B-tree node, as the APFS scanner keeps
// them) reach the volume through a scan module, and copies of the fixture
// whose live object map is gone still list every file of its listing, in
// the assembled tree and in the found-object folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "base/endian.h"
#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_found_test_support.h"
#include "fs/apfs/apfs_test_volume.h"
#include "fs/common/fixture_listing_test_support.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/scan_results_test_support.h"
#include "volume/sector_range_reader.h"
#include "volume/vfs_link.h"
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
constexpr uint64_t kOlderVolumeOmap = 86;  // of transaction 2
constexpr uint64_t kAFile = 17;  // a_directory/a_file
constexpr uint64_t kFreeBlock = 300;

// The nodes of an image file as the scanner lists them.
class FoundNodes : public apfs_test::ImageNodes {
 public:
  explicit FoundNodes(const std::filesystem::path& image) : ImageNodes(test::ReadBytes(image)) {}
};

std::map<std::string, test::ApfsListingRow> Md5Rows() {
  return test::ApfsListingRows(test::ReadText("external/dfvfs/apfs.md5.txt"));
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
  apfs_test::ScanWithApfs scan_;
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
  open.reader()->Navigator().editorFile = &file;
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
  open.reader()->Navigator().editorFile = nullptr;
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

// Every file of the listing among the rows of one found leaf, by its name,
// with its data.
void ExpectLeafFiles(test::ApfsImageVolume& open, const std::map<std::string, VfsItemId>& rows) {
  test::ExpectApfsFixtureFiles(*open.volume(), rows, test::ReadText("external/dfvfs/apfs.md5.txt"));
}

// The intact image: every object map is a root and hangs under the results
// node; the volume's object map of transaction 3 holds the leaf of the
// files, which it claims; the container's name no tree node; the other
// trees' nodes are in "$Other".
TEST_F(ApfsFoundVolume, FoundObjectMapsHoldTheirLeaves) {
  const std::filesystem::path image = Zeroed({});
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  test::ApfsFoundFolders folders(*open.volume());
  const int32_t results = folders.Results();
  ASSERT_GE(results, 0);
  const auto top = folders.Children(results);
  EXPECT_EQ(test::ApfsFoundNames(top),
            (std::set<std::string>{"$Other", "84 OmapRoot L0 x54 xid 1", "86 OmapRoot L0 x56 xid 2",
                                   "92 OmapRoot L0 x5C xid 2", "103 OmapRoot L0 x67 xid 3", "106 OmapRoot L0 x6A xid 3",
                                   "109 OmapRoot L0 x6D xid 4"}));
  // The space manager's queues and the extent-reference and snapshot trees.
  EXPECT_EQ(test::ApfsFoundNames(folders.Children(top.at("$Other").node)),
            (std::set<std::string>{"13 Node L0 x403 xid 2", "14 Node L0 x405 xid 2", "17 Node L0 x403 xid 3",
                                   "18 Node L0 x405 xid 3", "21 Node L0 x403 xid 4", "22 Node L0 x405 xid 4",
                                   "87 Node L0 x57 xid 2", "88 Node L0 x58 xid 2", "94 Node L0 x5E xid 3"}));
  // The volume's object map of transaction 2 names the empty tree of then.
  const auto older = folders.Children(top.at("86 OmapRoot L0 x56 xid 2").node);
  ASSERT_EQ(test::ApfsFoundNames(older), (std::set<std::string>{"89 FsRoot L0 x404 xid 2"}));
  EXPECT_FALSE(folders.Children(older.begin()->second.node).count("passwords.txt"));
  const auto mapped = folders.Children(top.at("103 OmapRoot L0 x67 xid 3").node);
  ASSERT_EQ(test::ApfsFoundNames(mapped), (std::set<std::string>{"101 FsRoot L0 x404 xid 3"}));
  const auto leaf = folders.Children(mapped.begin()->second.node);
  ExpectLeafFiles(open, leaf);
  // Its directories through aliases of their nodes.
  ASSERT_TRUE(leaf.count("a_directory"));
  EXPECT_TRUE(VfsItemIsNode(leaf.at("a_directory")));
  EXPECT_EQ(open.volume()->Node(leaf.at("a_directory").node).key1, kVfsKindAlias);
  // The container's object maps name volume superblocks, no tree node.
  EXPECT_TRUE(folders.Children(top.at("92 OmapRoot L0 x5C xid 2").node).empty());
}

// A found block the user marked among the scan's results shows marked in
// the found-object folders; the others do not.
TEST_F(ApfsFoundVolume, MarkedFoundBlockShowsMarked) {
  const std::filesystem::path image = Zeroed({});
  FoundNodes nodes(image);
  for (apfs_test::ImageNodes::Node& n : nodes.nodes)
    if (n.v[kApfsFoundNodePosition - kApfsFoundNodeFirst] == int64_t(kVolumeOmapRoot * kBs))
      n.v[kApfsFoundNodeMarked - kApfsFoundNodeFirst] = 1;
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  test::ApfsFoundFolders folders(*open.volume());
  const int32_t results = folders.Results();
  ASSERT_GE(results, 0);
  const auto top = folders.Children(results);
  ASSERT_TRUE(top.count("103 OmapRoot L0 x67 xid 3"));
  for (const auto& [name, id] : top) {
    if (!VfsItemIsNode(id)) continue;
    const int32_t node = VfsResolveAlias(*open.volume(), id.node);
    EXPECT_EQ(bool(open.volume()->Flags(node) & kVfsMarked), name == "103 OmapRoot L0 x67 xid 3") << name;
  }
}

// Without the volume's object map its leaf is an unclaimed file-system
// root: it hangs under the results node itself and lists the files.
TEST_F(ApfsFoundVolume, UnclaimedRootLeafListsItsFiles) {
  const std::filesystem::path image = Zeroed({kVolumeOmapRoot});
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  test::ApfsFoundFolders folders(*open.volume());
  const int32_t results = folders.Results();
  ASSERT_GE(results, 0);
  const auto top = folders.Children(results);
  ASSERT_TRUE(top.count("101 FsRoot L0 x404 xid 3"));
  EXPECT_FALSE(top.count("$OrphanFS"));
  ExpectLeafFiles(open, folders.Children(top.at("101 FsRoot L0 x404 xid 3").node));
  // The same after an assembly with the found results: the leaf reads from
  // the group the assembly walked it in.
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  const int32_t again = folders.Results();
  ASSERT_GE(again, 0);
  const auto rows = folders.Children(again);
  ASSERT_TRUE(rows.count("101 FsRoot L0 x404 xid 3"));
  ExpectLeafFiles(open, folders.Children(rows.at("101 FsRoot L0 x404 xid 3").node));
}

// An unclaimed leaf that is not a root goes to "$OrphanFS"; a copy of an
// object map at a block its id does not name lies outside the volume and
// goes to "$OtherVol", object map or not. The leaf's files read from it.
TEST_F(ApfsFoundVolume, OrphanAndOtherVolumeFolders) {
  const std::filesystem::path image = Zeroed({kVolumeOmapRoot});
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> b(kBs);
    f.seekg(std::streamoff(kFsRootXid3 * kBs));
    f.read(reinterpret_cast<char*>(b.data()), kBs);
    StoreLe16(b.data() + kApfsObjType, kApfsTypeBtreeNode);
    test::ApfsReseal(b.data(), b.size());
    f.seekp(std::streamoff(kFsRootXid3 * kBs));
    f.write(reinterpret_cast<const char*>(b.data()), kBs);
    f.seekg(std::streamoff(kOlderVolumeOmap * kBs));
    f.read(reinterpret_cast<char*>(b.data()), kBs);
    f.seekp(std::streamoff(kFreeBlock * kBs));
    f.write(reinterpret_cast<const char*>(b.data()), kBs);
  }
  FoundNodes nodes(image);
  scan_.module = &nodes;
  test::ApfsImageVolume open(image);
  test::ApfsFoundFolders folders(*open.volume());
  const int32_t results = folders.Results();
  ASSERT_GE(results, 0);
  const auto top = folders.Children(results);
  ASSERT_TRUE(top.count("$OrphanFS"));
  ASSERT_TRUE(top.count("$OtherVol"));
  EXPECT_FALSE(top.count("$OrphanOmap"));
  EXPECT_FALSE(top.count("101 FsNode L0 x404 xid 3"));
  const auto orphans = folders.Children(top.at("$OrphanFS").node);
  ASSERT_EQ(test::ApfsFoundNames(orphans), (std::set<std::string>{"101 FsNode L0 x404 xid 3"}));
  ExpectLeafFiles(open, folders.Children(orphans.begin()->second.node));
  EXPECT_EQ(test::ApfsFoundNames(folders.Children(top.at("$OtherVol").node)),
            (std::set<std::string>{"300 OmapRoot L0 x56 xid 2"}));
  // The folders in their order, after the roots.
  const VfsNodeRow& row = open.volume()->Row(results);
  std::vector<std::string> order;
  for (int32_t i = 0; i < row.children.Count(); ++i)
    order.push_back(folders.Name(VfsItemId{row.children.At(i), kVfsNodeItem}));
  const std::vector<std::string> tail(order.end() - 3, order.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"$OrphanFS", "$Other", "$OtherVol"}));
  // A found block opens in the editor as the node it is.
  FileRef file;
  open.reader()->Navigator().editorFile = &file;
  open.volume()->editorFile = &file;
  ASSERT_TRUE(open.volume()->VolumeOpenNodeData(orphans.begin()->second, 0, 0));
  const SectorRangeHandle* range = AsSectorRange(file.handle);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->start, int64_t(kFsRootXid3 * kBs));
  EXPECT_EQ(range->size, int64_t(kBs));
  EXPECT_EQ(file.requestedViewType, kApfsKindObject);
  EXPECT_EQ(LoadLe64(file.editorViewState), kBs);
  FileRefClose(file);
  open.reader()->Navigator().editorFile = nullptr;
  open.volume()->editorFile = nullptr;
}

// A root of 300 more files (tools/apfs_bigroot.py): a two-level tree of 15
// nodes in blocks 1014 to 1028 that a new object map at 1029 maps. The
// index node's rows are its found children, shown through aliases of the
// nodes its object map holds; together they name every file. Without that
// object map the index node is an unclaimed root and the leaves orphans.
TEST_F(ApfsFoundVolume, IndexNodeShowsItsFoundChildren) {
  constexpr uint64_t kBigOmapRoot = 1029;
  constexpr int kFiles = 300;
  const std::filesystem::path tool = std::filesystem::path(ZOVA_SOURCE_DIR) / "tools" / "apfs_bigroot.py";
  const std::filesystem::path small = folder_.Unpack(kImage, "apfs.raw");
  const std::filesystem::path big = folder_ / "big.raw";
  const std::string command = "python3 '" + tool.string() + "' '" + small.string() + "' '" + big.string() + "' " +
                              std::to_string(kFiles) + " > /dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 not available";
  for (const bool withMap : {true, false}) {
    SCOPED_TRACE(withMap ? "with its object map" : "without its object map");
    if (!withMap) {
      std::fstream f(big, std::ios::in | std::ios::out | std::ios::binary);
      const std::vector<char> zeros(kBs, 0);
      f.seekp(std::streamoff(kBigOmapRoot * kBs));
      f.write(zeros.data(), kBs);
    }
    FoundNodes nodes(big);
    scan_.module = &nodes;
    test::ApfsImageVolume open(big);
    test::ApfsFoundFolders folders(*open.volume());
    const int32_t results = folders.Results();
    ASSERT_GE(results, 0);
    const auto top = folders.Children(results);
    std::set<std::string> leaves;
    for (uint64_t b = 1015; b <= 1028; ++b) {
      char name[48];
      std::snprintf(name, sizeof name, "%llu FsNode L0 x%llX xid 3", static_cast<unsigned long long>(b),
                    static_cast<unsigned long long>(0x20000 + b - 1015));
      leaves.insert(name);
    }
    std::map<std::string, VfsItemId> holder;
    if (withMap) {
      ASSERT_TRUE(top.count("1029 OmapRoot L0 x405 xid 3"));
      holder = folders.Children(top.at("1029 OmapRoot L0 x405 xid 3").node);
      EXPECT_FALSE(top.count("$OrphanFS"));
    } else {
      ASSERT_TRUE(top.count("$OrphanFS"));
      holder = folders.Children(top.at("$OrphanFS").node);
      holder.insert(top.begin(), top.end());
    }
    ASSERT_TRUE(holder.count("1014 FsRoot L1 x404 xid 3"));
    for (const std::string& leaf : leaves) EXPECT_TRUE(holder.count(leaf)) << leaf;
    const auto children = folders.Children(holder.at("1014 FsRoot L1 x404 xid 3").node);
    EXPECT_EQ(test::ApfsFoundNames(children), leaves);
    std::set<std::string> files;
    for (const auto& [name, id] : children) {
      EXPECT_EQ(open.volume()->Node(id.node).key1, kVfsKindAlias) << name;
      EXPECT_FALSE(open.volume()->Flags(id.node) & kVfsRemoved) << name << ": one tree";
      for (const auto& [file, item] : folders.Children(id.node))
        if (!VfsItemIsNode(item)) files.insert(file);
    }
    for (const auto& [path, row] : Md5Rows()) EXPECT_TRUE(files.count(path.substr(path.rfind('/') + 1))) << path;
    for (int i = 0; i < kFiles; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "f%05d", i);
      EXPECT_TRUE(files.count(name)) << name;
    }
  }
}

// Without found nodes there is no fragment tree.
TEST_F(ApfsFoundVolume, NoFoundNodesNoFragmentTree) {
  test::ApfsImageVolume open(Zeroed({}));
  test::ApfsFoundFolders folders(*open.volume());
  EXPECT_LT(folders.Results(), 0);
}

}  // namespace
}  // namespace zova
