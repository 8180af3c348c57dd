#include "fs/ext_btrfs/ext_found.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fs/ext_btrfs/ext_found_fields.h"
#include "fs/ext_btrfs/ext_params.h"
#include "fs/ext_btrfs/ext_reader.h"
#include "fs/ext_btrfs/ext_test_device.h"
#include "fs/ext_btrfs/ext_test_volume.h"
#include "fs/ext_btrfs/ext_volume.h"
#include "fs/ext_btrfs/volume_tree_test_support.h"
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
  EXPECT_EQ(found.runs()[1].firstInode, 0) << "an old copy of group 3's table: known by place only";
  EXPECT_EQ(found.runs()[1].index, 3 * kPerGroup);
  EXPECT_EQ(found.runs()[2].firstInode, 0);
  EXPECT_EQ(found.runs()[2].index, 0u);  // the fragment now starts at inode 1
  EXPECT_EQ(found.runs()[2].count, 90u);
  EXPECT_EQ(found.runs()[3].firstInode, 0);
  EXPECT_EQ(found.runs()[3].count, 50u);

  EXPECT_EQ(found.PositionOf(5), -1) << "group 0 is read from the live table, not from the old copy";
  EXPECT_EQ(found.PositionOf(3 * kPerGroup + 5), -1);
  EXPECT_EQ(found.PositionOf(kPerGroup + 3), Table(1) + 2 * kInodeSize);
  EXPECT_EQ(found.InodeAt(Table(1) + 2 * kInodeSize), kPerGroup + 3);
  EXPECT_EQ(found.InodeAt(Table(1) + 2 * kInodeSize + 4), 0);
  EXPECT_EQ(found.InodeAt(0x800000), 0) << "an unnumbered table names no inode";
  EXPECT_EQ(found.PositionIn(2, 7), 0x800000 + 7 * kInodeSize);
}

TEST(ExtFoundInodes, InodesNumberedPastTheVolumeAreDropped) {
  const ExtParams p = Params();
  ExtFoundInodes found;
  found.Assign({{0x300000, 500, 4 * kPerGroup - 9}, {0x400000, 10, 4 * kPerGroup + 1}}, p,
               [](uint32_t) { return int64_t(-1); });
  ASSERT_EQ(found.fragments().size(), 1u);
  EXPECT_EQ(found.fragments()[0].inodes, 10u);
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
  found.Load(scan, p, [](uint32_t) { return int64_t(-1); });
  ASSERT_EQ(found.fragments().size(), 3u);
  EXPECT_EQ(found.fragments()[0].firstInode, kPerGroup + 1);
  EXPECT_EQ(found.fragments()[1].firstInode, 0);
  EXPECT_EQ(found.fragments()[2].position, Table(0));
  EXPECT_EQ(found.fragments()[2].firstInode, 0);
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
    for (const test::Listed& l : test::ListTree(*volume_)) {
      ExtItemInfo info;
      // The fixed folders are the volume core's.
      rows[l.path] = volume_->ExtVolumeReadItem(l.id, info) ? info.displayFlags & kDisplayFound : 0;
    }
    return rows;
  }

  test::TempFolder folder_{"zova-ext-found"};
  test::RecordingViews views_;
  TablesDeviceScan scan_;
  std::string image_;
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
  }

  ExtRecordAtQuery query;
  query.position = inode13;
  EXPECT_EQ(volume_->VfsHandleQuery(kExtQueryRecordAt, PayloadInfo<kExtQueryRecordAt>(&query)), 1u);
  EXPECT_EQ(query.inode, 13);
  EXPECT_EQ(disk_->reader()->InodeAt(inode13), 13) << "the editor asks the volume";
  query.position = inode13 + 8;
  EXPECT_EQ(volume_->VfsHandleQuery(kExtQueryRecordAt, PayloadInfo<kExtQueryRecordAt>(&query)), 0u);
}

}  // namespace
}  // namespace zova
