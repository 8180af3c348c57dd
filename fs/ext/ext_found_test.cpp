#include "fs/ext/ext_found.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "fs/common/volume_tree_test_support.h"
#include "fs/ext/ext_found_fields.h"
#include "fs/ext/ext_params.h"
#include "fs/ext/ext_reader.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_test_volume.h"
#include "fs/ext/ext_volume.h"
#include "host/test_temp_folder.h"
#include "volume/display_flags.h"
#include "volume/scan_results.h"
#include "volume/scan_results_test_support.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

constexpr uint32_t kInodeSize = 256;
constexpr uint32_t kPerGroup = 1024;

// Four groups of 1024 inodes, 4 KiB blocks, at device byte 1 MiB.
ExtParams Params() {
  ExtParams p{};
  p.volumeStart = 0x100000;
  p.blockSize = 4096;
  p.blocksPerGroup = 32768;
  p.blockCount = 4 * 32768;
  p.inodesPerGroup = kPerGroup;
  p.inodeSize = kInodeSize;
  p.inodeCount = 4 * kPerGroup;
  p.groupsPerFlex = 1;
  return p;
}

int64_t Table(uint32_t group) { return 0x200000 + int64_t(group) * kPerGroup * kInodeSize; }

TEST(ExtFoundInodes, OnlyThePartsTheLiveTablesDoNotHoldAreScanned) {
  const ExtParams p = Params();
  // Groups 1 and 2 have no table in the live descriptors; group 3's lies
  // elsewhere. A fragment over groups 0 to 3 where the tables once were, a
  // numbered one starting before inode 1 (an old copy of group 0's), an
  // unnumbered one.
  const auto live = [](uint32_t g) -> int64_t { return g == 1 || g == 2 ? -1 : g == 3 ? 0x900000 : Table(g); };
  ExtFoundInodes found;
  // A table without numbers inside group 0's live table is that table.
  found.Assign({{Table(0), 4 * kPerGroup, 1}, {0x700000, 100, -9}, {0x800000, 50, 0}, {Table(0) + 5 * kInodeSize, 20, 0}},
               p, live);
  EXPECT_EQ(found.fragments().size(), 3u);
  ASSERT_EQ(found.runs().size(), 4u);
  EXPECT_EQ(found.runs()[0].firstInode, kPerGroup + 1);
  EXPECT_EQ(found.runs()[0].index, kPerGroup);
  EXPECT_EQ(found.runs()[0].count, 2 * kPerGroup);  // groups 1 and 2 together
  EXPECT_FALSE(found.runs()[0].copy);
  EXPECT_EQ(found.runs()[1].firstInode, 3 * kPerGroup + 1);
  EXPECT_TRUE(found.runs()[1].copy) << "an old copy of group 3's table";
  EXPECT_EQ(found.runs()[1].index, 3 * kPerGroup);
  EXPECT_EQ(found.runs()[2].firstInode, 1);
  EXPECT_TRUE(found.runs()[2].copy);
  EXPECT_EQ(found.runs()[2].index, 0u);  // the fragment now starts at inode 1
  EXPECT_EQ(found.runs()[2].count, 90u);
  EXPECT_EQ(found.runs()[3].firstInode, 0);
  EXPECT_FALSE(found.runs()[3].copy);
  EXPECT_EQ(found.runs()[3].count, 50u);

  EXPECT_EQ(found.PlaceOf(5).position, -1) << "group 0 is read from the live table, not from the old copy";
  EXPECT_EQ(found.PlaceOf(3 * kPerGroup + 5).position, -1);
  EXPECT_EQ(found.PlaceOf(kPerGroup + 3).position, Table(1) + 2 * kInodeSize);
  EXPECT_EQ(found.PlaceOf(kPerGroup + 3).fragment, 0);
  // Its first ten records lay before inode 1.
  EXPECT_EQ(found.PositionInFragment(1, 5), 0x700000 + 14 * kInodeSize) << "the copy holds its own inode 5";
  EXPECT_EQ(found.PositionInFragment(1, 91), -1);
  EXPECT_EQ(found.PositionInFragment(2, 5), -1) << "an unnumbered table holds no inode by number";
  EXPECT_EQ(found.InodeAt(Table(1) + 2 * kInodeSize), kPerGroup + 3);
  EXPECT_EQ(found.InodeAt(Table(1) + 2 * kInodeSize + 4), 0);
  EXPECT_EQ(found.InodeAt(0x800000), 0) << "an unnumbered table names no inode";
  EXPECT_EQ(found.PositionIn(2, 7), 0x800000 + 7 * kInodeSize);
}

TEST(ExtFoundInodes, InodesNumberedPastTheVolumeAreDropped) {
  const ExtParams p = Params();
  ExtFoundInodes found;
  // The last is placed far past the count, as a damaged "." entry of inode
  // 32767 places a table: it holds nothing, not 2^32 - n inodes.
  found.Assign({{0x300000, 500, 4 * kPerGroup - 9}, {0x400000, 10, 4 * kPerGroup + 1}, {0x500000, 64, 32548}}, p,
               [](uint32_t) { return int64_t(-1); });
  ASSERT_EQ(found.fragments().size(), 1u);
  EXPECT_EQ(found.fragments()[0].inodes, 10u);
  ASSERT_EQ(found.runs().size(), 1u);
  EXPECT_EQ(found.runs()[0].count, 10u);
}

// The scanner's tables and placements as the volume asks for them.
class TablesScan : public ScanModule {
 public:
  struct Table {
    int64_t position, inodes, inodeSize;
  };
  struct Placement {
    int64_t start, blockSize, firstInode, table;
  };
  std::vector<Table> tables;
  std::vector<Placement> placements;

  int32_t Kind() const override { return 4; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}
  int64_t ItemField(int32_t item, int32_t field) const override {
    if (field == kExtFoundTableCount) return int64_t(tables.size());
    if (field == kExtFoundPlacementCount) return int64_t(placements.size());
    if (field >= kExtFoundPlacementFirst) {
      const Placement& x = placements.at(size_t(item));
      const int64_t values[] = {x.start, x.blockSize, x.firstInode, x.table};
      return values[field - kExtFoundPlacementFirst];
    }
    const Table& t = tables.at(size_t(item));
    const int64_t values[] = {t.position, t.inodes, t.inodeSize};
    return values[field - kExtFoundTableFirst];
  }
};

TEST(ExtFoundInodes, TakeTheTablesOfTheVolumeNumberedWhereTheCalculationPlacedThem) {
  const ExtParams p = Params();
  TablesScan scan;
  scan.tables = {{Table(1), kPerGroup, kInodeSize},     // placed in this volume
                 {Table(2), kPerGroup, kInodeSize},     // placed twice, differently
                 {Table(3), kPerGroup, 128},            // another inode size
                 {0x50000, kPerGroup, kInodeSize},      // before the volume
                 {Table(0), kPerGroup, kInodeSize}};    // placed only in another volume
  scan.placements = {{p.volumeStart, 4096, kPerGroup + 1, 0}, {p.volumeStart, 4096, 2 * kPerGroup + 1, 1},
                     {p.volumeStart, 4096, 7, 1}, {p.volumeStart, 1024, 1, 4}, {0, 4096, 1, 4}};
  ExtFoundInodes found;
  found.Load(scan, p, 0, [](uint32_t) { return int64_t(-1); });
  ASSERT_EQ(found.fragments().size(), 3u);
  EXPECT_EQ(found.fragments()[0].firstInode, kPerGroup + 1);
  EXPECT_EQ(found.fragments()[1].firstInode, 0);
  EXPECT_EQ(found.fragments()[2].position, Table(0));
  EXPECT_EQ(found.fragments()[2].firstInode, 0);
  // A device that ends inside the second table: the tables reach no further.
  const int64_t deviceEnd = Table(2) + 10 * kInodeSize;
  found.Load(scan, p, deviceEnd, [](uint32_t) { return int64_t(-1); });
  ASSERT_EQ(found.fragments().size(), 3u);
  EXPECT_EQ(found.fragments()[1].inodes, 10u);
  EXPECT_EQ(found.fragments()[2].inodes, kPerGroup);
}

TEST(ExtFragmentInodeName, TheSectorAndTheOffsetInIt) {
  const std::map<int64_t, std::u16string> cases = {{1048576, u"f2048"}, {1048832, u"f2048_256"}, {0, u"f0"}};
  for (const auto& [position, want] : cases) {
    char16_t name[kExtFragmentNameUnits + 1] = {};
    ExtFragmentInodeName(position, 512, name);
    EXPECT_EQ(std::u16string(name), want) << position;
  }
}

// The device's scan, holding the ext scanner's tables.
class TablesDeviceScan : public test::FakeScan {
 public:
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kExtScanKind ? &module : nullptr;
  }
  mutable TablesScan module;
};

// mke2fs's volume with 16 MiB groups; its first descriptor then loses the
// inode table's address, so no live table holds inodes 1 to 256.
class ExtFoundVolume : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "src" / "keep");
    for (int i = 1; i <= 5; ++i)
      std::ofstream(folder_ / "src" / "keep" / ("k" + std::to_string(i) + ".txt")) << std::string(size_t(i) * 3000, 'a' + char(i));
    image_ = (folder_ / "made.img").string();
    ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -b 4096 -g 4096 -d '" + (folder_ / "src").string() + "' '" + image_ +
                              "' 80m"))
        << "e2fsprogs is needed";
    {
      test::ExtDeviceVolume intact(image_, 0);
      ASSERT_NE(intact.reader(), nullptr);
      const ExtInodeAt at = ExtInodePosition(*intact.reader(), 1, ExtIo{});
      table_ = at.block * int64_t(intact.params().blockSize) + at.offset;
      perGroup_ = intact.params().inodesPerGroup;
    }
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    const char zeros[4] = {};
    for (const int at : {8, 40}) {  // bg_inode_table_lo and _hi of descriptor 0
      f.seekp(4096 + at);
      f.write(zeros, sizeof zeros);
    }
  }
  std::map<std::string, uint32_t> Open(bool withScan) {
    scan_.module.tables.clear();
    scan_.module.placements.clear();
    if (withScan) {
      // Group 0's table where the calculation placed it, and the same bytes
      // seen as a table without numbers.
      scan_.module.tables = {{table_, perGroup_, 256}, {table_, 16, 256}};
      scan_.module.placements = {{0, 4096, 1, 0}};
    }
    volume_.reset();
    disk_.reset();
    disk_ = std::make_unique<test::ExtDeviceVolume>(image_, 0);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
    disk_->reader()->volume = volume_.get();  // as the shell opens it
    EXPECT_TRUE(volume_->VolumeAssembleVfs(nullptr, kAssembleUpdate)) << "assembly";
    std::map<std::string, uint32_t> rows;
    names_.clear();
    for (const test::Listed& l : test::ListTree(*volume_)) {
      ExtItemInfo info;
      // The fixed folders are the volume core's.
      rows[l.path] = volume_->ExtVolumeReadItem(l.id, info) ? info.displayFlags & kDisplayFound : 0;
      ids_[l.path] = l.id;
      char16_t name[64] = {};
      const int32_t n = volume_->VolumeColumnText(info, 0, name, 40);
      names_[l.path] = std::string(name, name + std::max(n, 0));
    }
    return rows;
  }

  test::TempFolder folder_{"zova-ext-found"};
  test::RecordingViews views_;
  TablesDeviceScan scan_;
  std::string image_;
  std::map<std::string, std::string> names_;  // the name column of each path
  std::map<std::string, VfsItemId> ids_;
  int64_t table_ = 0;
  uint32_t perGroup_ = 0;
  std::unique_ptr<test::ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

TEST_F(ExtFoundVolume, TheFoundTableStandsForTheGroupWithoutOne) {
  const std::map<std::string, uint32_t> without = Open(false);
  EXPECT_EQ(without.count("keep/k1.txt"), 0u);
  const std::map<std::string, uint32_t> rows = Open(true);
  for (int i = 1; i <= 5; ++i) {
    const std::string path = "keep/k" + std::to_string(i) + ".txt";
    ASSERT_EQ(rows.count(path), 1u) << path;
    EXPECT_NE(rows.at(path), 0u) << path << " is marked found";
    EXPECT_EQ(names_.at(path), path.substr(5) + " [0]") << "the scanner's table 0 holds its inode";
  }
  // The copy without numbers gives its regular files by place: inodes 13
  // and 14 (the first two files, after lost+found and keep) are its 13th
  // and 14th records, one at a sector's start, one half into it.
  const int64_t inode13 = table_ + 12 * 256;
  for (const int64_t at : {inode13, inode13 + 256}) {
    char16_t name[kExtFragmentNameUnits + 1] = {};
    ExtFragmentInodeName(at, 512, name);
    const std::string narrow(name, name + std::char_traits<char16_t>::length(name));
    EXPECT_EQ(rows.count("$NonameFiles/" + narrow), 1u) << narrow;
    EXPECT_EQ(names_["$NonameFiles/" + narrow], narrow + " [1]");
  }
  EXPECT_EQ(names_.at("keep"), "keep [0]") << "a folder whose inode the found table holds";

  ExtRecordAtQuery query;
  query.position = inode13;
  EXPECT_EQ(volume_->VfsHandleQuery(kExtQueryRecordAt, PayloadInfo<kExtQueryRecordAt>(&query)), 1u);
  EXPECT_EQ(query.inode, 13);
  EXPECT_EQ(disk_->reader()->InodeAt(inode13), 13) << "the editor asks the volume";
  query.position = inode13 + 8;
  EXPECT_EQ(volume_->VfsHandleQuery(kExtQueryRecordAt, PayloadInfo<kExtQueryRecordAt>(&query)), 0u);
}

// Entering an inode of the copy without numbers opens its record at its
// place, as "show record" does.
TEST_F(ExtFoundVolume, AnInodeKnownByItsPlaceOpensItsRecordThere) {
  Open(true);
  FileRef editor;
  volume_->editorFile = &editor;
  const uint32_t sector = disk_->reader()->deviceSectorSize;
  const int64_t inode13 = table_ + 12 * 256;
  for (const int64_t at : {inode13, inode13 + 256}) {
    char16_t name[kExtFragmentNameUnits + 1] = {};
    ExtFragmentInodeName(at, 512, name);
    const std::string path = "$NonameFiles/" + std::string(name, name + std::char_traits<char16_t>::length(name));
    ASSERT_EQ(ids_.count(path), 1u) << path;
    ExtItemInfo info;
    ASSERT_TRUE(volume_->ExtVolumeReadItem(ids_.at(path), info)) << path;
    ASSERT_EQ(info.inodeNumber, 0) << path << " is known by its place only";
    FileRef record;
    ASSERT_TRUE(volume_->FsViewOpenItemRecord(ids_.at(path), kCmdGotoFsEntry, 0, &record)) << path;
    ASSERT_TRUE(volume_->VolumeOpenNodeData(ids_.at(path), 0, kExtOpenItemEntry)) << path;
    EXPECT_EQ(editor.requestedViewType, kExtViewInodeTable) << path;
    EXPECT_EQ(editor.editorPosition * sector + editor.editorField, at) << path;
    EXPECT_EQ(record.editorPosition * sector + record.editorField, at) << path;
    FileRefClose(record);
  }
  FileRefClose(editor);
  volume_->editorFile = nullptr;
}

// A volume whose first inodes were once copied into free blocks (a stale
// copy: the live table is elsewhere); since then a folder's inode was wiped
// and its entry unlinked, so the live tables no longer name its files. A
// file unlinked before the copy is named by neither.
class ExtFoundCopy : public testing::Test {
 protected:
  struct Original {
    uint32_t inode = 0;
    std::string md5;
  };

  void SetUp() override {
    const std::filesystem::path src = folder_ / "src";
    std::filesystem::create_directories(src / "old" / "sub");
    std::filesystem::create_directories(src / "keep");
    const std::map<std::string, size_t> sizes = {
        {"old/a.txt", 7000}, {"old/sub/c.txt", 20000}, {"keep/b.txt", 5000}, {"keep/lost.bin", 9000}};
    for (const auto& [path, size] : sizes) {
      std::string text;
      for (size_t i = 0; text.size() < size; ++i) text += path + " line " + std::to_string(i) + "\n";
      std::ofstream(src / path) << text.substr(0, size);
    }
    image_ = (folder_ / "copy.img").string();
    ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -b 4096 -d '" + src.string() + "' '" + image_ + "' 32m"))
        << "e2fsprogs is needed";
    // What the volume held when its table was copied, as TSK reads it.
    for (const test::FlsRow& r : test::ParseFls(test::ToolOutput(folder_, "fls -r -p '" + image_ + "'"), 0)) {
      if (r.type == 'd') folders_[r.path] = r.inode;
      if (r.type != 'r') continue;
      const std::string data = test::ToolOutput(folder_, "icat '" + image_ + "' " + std::to_string(r.inode));
      originals_[r.path] = {r.inode, test::Md5Hex(std::vector<uint8_t>(data.begin(), data.end()))};
    }
    ASSERT_EQ(originals_.size(), 4u) << "TSK's fls and icat are needed";
    ASSERT_EQ(folders_.count("old"), 1u);
    ASSERT_TRUE(test::RunTool("debugfs -w -R 'unlink /keep/lost.bin' '" + image_ + "'"));
    int64_t table = 0;
    {
      test::ExtDeviceVolume intact(image_, 0);
      ASSERT_NE(intact.reader(), nullptr);
      const ExtInodeAt at = ExtInodePosition(*intact.reader(), 1, ExtIo{});
      table = at.block * int64_t(intact.params().blockSize) + at.offset;
      copyAt_ = (intact.params().blockCount - kCopyBlocksFromEnd) * int64_t(intact.params().blockSize);
    }
    {
      std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
      std::vector<char> inodes(size_t(kCopiedInodes) * kInodeSize);
      f.seekg(table);
      f.read(inodes.data(), std::streamsize(inodes.size()));
      f.seekp(copyAt_);
      f.write(inodes.data(), std::streamsize(inodes.size()));
    }
    ASSERT_TRUE(test::RunTool("debugfs -w -R 'clri <" + std::to_string(folders_.at("old")) + ">' '" + image_ + "'"));
    ASSERT_TRUE(test::RunTool("debugfs -w -R 'unlink /old' '" + image_ + "'"));

    scan_.module.tables = {{copyAt_, kCopiedInodes, kInodeSize}};
    scan_.module.placements = {{0, 4096, 1, 0}};
    disk_ = std::make_unique<test::ExtDeviceVolume>(image_, 0);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
    disk_->reader()->volume = volume_.get();
    ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  }

  // The copy's root folder: its own node, kept apart from the live root.
  int32_t CopyRoot() const {
    for (int32_t n = kVfsRootNode + 1; n < volume_->NodeCount(); ++n)
      if (volume_->Node(n).key1 == 2 && (volume_->Flags(n) & kVfsFound)) return n;
    return -1;
  }

  std::string Md5Of(VfsItemId id) {
    FileRef file;
    ItemFileRecord record;
    if (!volume_->VolumeReadItemEntry(id, 0, &record, 0, &file, nullptr)) return "unreadable";
    const test::ExtDeviceVolume::Content c = test::ExtDeviceVolume::ReadAll(file);
    FileRefClose(file);
    return c.status == kFsOk ? test::Md5Hex(c.bytes) : "read error";
  }

  static constexpr uint32_t kCopiedInodes = 64;
  static constexpr int64_t kCopyBlocksFromEnd = 200;
  test::TempFolder folder_{"zova-ext-copy"};
  test::RecordingViews views_;
  TablesDeviceScan scan_;
  std::string image_;
  int64_t copyAt_ = 0;
  std::map<std::string, Original> originals_;
  std::map<std::string, uint32_t> folders_;
  std::unique_ptr<test::ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

TEST_F(ExtFoundCopy, TheCopysFoldersListTheOldVolume) {
  const int32_t root = CopyRoot();
  ASSERT_GE(root, 0);
  EXPECT_EQ(volume_->Node(root).parent, kVfsMetaDataNode) << "a found folder of a reserved inode";
  std::multimap<std::string, ExtItemInfo> files;
  for (const test::Listed& l : test::ListTree(*volume_, root)) {
    ExtItemInfo info;
    ASSERT_TRUE(volume_->ExtVolumeReadItem(l.id, info)) << l.path;
    // lost.bin's entry, left in its neighbour's slack.
    if (l.path == "keep/lost.bin") {
      EXPECT_TRUE(l.deleted);
      continue;
    }
    if (l.folder) {
      // Folders of the copy read their inode there.
      if (l.path.rfind("lost+found", 0) != 0) {
        EXPECT_EQ(info.fragment, 0) << l.path;
        EXPECT_EQ(info.inodePosition, copyAt_ + (folders_.at(l.path) - 1) * int64_t(kInodeSize)) << l.path;
      }
      continue;
    }
    files.emplace(l.path, info);
    EXPECT_EQ(Md5Of(l.id), originals_.at(l.path).md5) << l.path;
    EXPECT_EQ(info.inodeNumber, originals_.at(l.path).inode) << l.path;
  }
  // Every file of the old volume; a.txt, which no live folder names any
  // more, once as the copy has it and once as the live table has it.
  std::multiset<std::string> paths;
  for (const auto& [path, info] : files) paths.insert(path);
  EXPECT_EQ(paths, (std::multiset<std::string>{"keep/b.txt", "old/a.txt", "old/a.txt", "old/sub/c.txt"}));
  std::multiset<int32_t> aFrom;
  for (auto [it, end] = files.equal_range("old/a.txt"); it != end; ++it) aFrom.insert(it->second.fragment);
  EXPECT_EQ(aFrom, (std::multiset<int32_t>{kExtLiveTables, 0}));
  EXPECT_EQ(files.find("keep/b.txt")->second.fragment, 0) << "live folders name b.txt: listed once, from the copy";
}

TEST_F(ExtFoundCopy, TheLiveTreeIsTheLiveTablesOnly) {
  std::map<std::string, std::string> rows;
  for (const test::Listed& l : test::ListTree(*volume_))
    if (!l.folder && !l.deleted) rows[l.path] = Md5Of(l.id);
  EXPECT_EQ(rows.count("keep/b.txt"), 1u);
  EXPECT_EQ(rows.count("old/a.txt"), 0u);
  const std::string lost = "$NonameFiles/I" + std::to_string(originals_.at("old/a.txt").inode);
  ASSERT_EQ(rows.count(lost), 1u) << "no live folder names a.txt";
  EXPECT_EQ(rows.at(lost), originals_.at("old/a.txt").md5);
  // The wiped folder's subfolder, which no live folder names, still names
  // its file.
  std::vector<std::string> c;
  for (const auto& [path, md5] : rows)
    if (path.ends_with("/c.txt") && md5 == originals_.at("old/sub/c.txt").md5) c.push_back(path);
  EXPECT_EQ(c.size(), 1u);
  for (const auto& [path, md5] : rows) EXPECT_EQ(path.find("[0]"), std::string::npos) << path;
}

// A file no folder names, live or copied: in "$NonameFiles" by its number
// as the live table has it, and by its place as the copy has it (the copy's
// inode keeps its number), so that no two items share a path. The copy's
// reserved inodes go to "$MetaData" by place too, beside the live ones.
TEST_F(ExtFoundCopy, LostFilesOfTheCopyAreNamedByTheirPlace) {
  const auto placeName = [this](uint32_t inode) {
    char16_t name[kExtFragmentNameUnits + 1] = {};
    ExtFragmentInodeName(copyAt_ + (int64_t(inode) - 1) * kInodeSize, 512, name);
    return std::string(name, name + std::char_traits<char16_t>::length(name));
  };
  std::multimap<std::string, int32_t> lost;
  for (const test::Listed& l : test::ListTree(*volume_, kVfsNonameNode)) {
    ExtItemInfo info;
    ASSERT_TRUE(volume_->ExtVolumeReadItem(l.id, info));
    lost.emplace(l.path, info.fragment);
    EXPECT_EQ(Md5Of(l.id), originals_.at(info.inodeNumber == originals_.at("old/a.txt").inode ? "old/a.txt"
                                                                                               : "keep/lost.bin")
                               .md5)
        << l.path;
  }
  const uint32_t gone = originals_.at("keep/lost.bin").inode;
  const std::string a = "I" + std::to_string(originals_.at("old/a.txt").inode);
  EXPECT_EQ(lost, (std::multimap<std::string, int32_t>{
                      {a, kExtLiveTables}, {"I" + std::to_string(gone), kExtLiveTables}, {placeName(gone), 0}}));

  constexpr uint32_t kJournalInode = 8;
  std::multiset<std::string> metadata;
  for (const test::Listed& l : test::ListTree(*volume_, kVfsMetaDataNode))
    if (!l.folder && l.path.find('/') == std::string::npos) metadata.insert(l.path);
  EXPECT_EQ(metadata.count("Journal"), 1u);
  EXPECT_EQ(metadata.count(placeName(kJournalInode)), 1u) << "the copy's journal inode";

  std::set<std::string> paths;
  for (const test::Listed& l : test::ListTree(*volume_)) {
    // The copy's tree names a.txt twice, as the copy and the live table have it.
    if (l.path.starts_with("$MetaData/$F")) continue;
    EXPECT_TRUE(paths.insert(l.path).second) << "two items of one path: " << l.path;
  }
}

// The name column marks an item of a found table with the table's number,
// room allowing.
TEST_F(ExtFoundCopy, FoundItemsShowTheirTableNumber) {
  const int32_t root = CopyRoot();
  ASSERT_GE(root, 0);
  std::map<std::string, std::vector<std::string>> names;  // path → name columns, wide and narrow
  for (const test::Listed& l : test::ListTree(*volume_, root)) {
    VfsEntryRecord record;
    FsStatus status = kFsOk;
    ASSERT_TRUE(volume_->VolumeReadItemDetails(l.id, record, status, 0, false, 0));
    for (const int32_t width : {40, 6}) {
      char16_t out[64] = {};
      const int32_t n = volume_->VolumeColumnText(record, 0, out, width);
      names[l.path].push_back(std::string(out, out + std::max(n, 0)));
    }
  }
  EXPECT_EQ(names.at("keep/b.txt"), (std::vector<std::string>{"b.txt [0]", "b.txt"}));
  EXPECT_EQ(names.at("old"), (std::vector<std::string>{"old [0]", "old"}));
  // The second a.txt names the live inode: no mark.
  std::multiset<std::string> a;
  for (const test::Listed& l : test::ListTree(*volume_, root))
    if (l.path == "old/a.txt") {
      VfsEntryRecord record;
      FsStatus status = kFsOk;
      volume_->VolumeReadItemDetails(l.id, record, status, 0, false, 0);
      char16_t out[64] = {};
      const int32_t n = volume_->VolumeColumnText(record, 0, out, 40);
      a.insert(std::string(out, out + std::max(n, 0)));
    }
  EXPECT_EQ(a, (std::multiset<std::string>{"a.txt", "a.txt [0]"}));
}

}  // namespace
}  // namespace zova
