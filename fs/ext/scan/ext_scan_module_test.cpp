#include "fs/ext/scan/ext_scan_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_module.h"
#include "partition/test_probes.h"
#include "scan/scan_log_codec.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr uint32_t kSectorBytes = 512;

// An ext volume made by mke2fs from a small tree, with what dumpe2fs says
// of it.
struct MadeExt {
  std::filesystem::path image;
  int64_t bytes = 0;
  int64_t blockSize = 0, blockCount = 0, blocksPerGroup = 0, inodeCount = 0, inodeSize = 0;
};

MadeExt MakeExt(const test::TempFolder& folder, const std::string& name, const std::string& options, int64_t kib) {
  MadeExt m;
  const std::filesystem::path source = folder / "source";
  if (!std::filesystem::exists(source)) test::MakeSourceTree(folder, 30);
  m.image = folder / name;
  m.bytes = kib * 1024;
  EXPECT_TRUE(test::RunOk("mke2fs -q -F " + options + " -d '" + source.string() + "' '" + m.image.string() + "' " +
                          std::to_string(kib) + "k"))
      << "mke2fs " << options << ": e2fsprogs is needed";
  const std::string listing = test::RunTool("dumpe2fs -h '" + m.image.string() + "'");
  m.blockSize = test::ListedValue(listing, "Block size:");
  m.blockCount = test::ListedValue(listing, "Block count:");
  m.blocksPerGroup = test::ListedValue(listing, "Blocks per group:");
  m.inodeCount = test::ListedValue(listing, "Inode count:");
  m.inodeSize = test::ListedValue(listing, "Inode size:");
  return m;
}

// Overwrites length bytes of the file at offset with zeros.
void Wipe(const std::filesystem::path& file, int64_t offset, int64_t length) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  const std::vector<char> zeros(size_t(length), 0);
  f.write(zeros.data(), length);
}

class ExtScanTest : public ::testing::Test {
 protected:
  ExtModule extModule_;
  test::ScopedFsModule registered_{kFsExt, &extModule_};
  test::TempFolder folder_{"zova-extscan"};
};

// The superblock copies of a volume: group 0 and the sparse backup groups.
int32_t SuperblockCopies(const MadeExt& m) {
  const int64_t groups = (m.blockCount - (m.blockSize == 1024 ? 1 : 0) + m.blocksPerGroup - 1) / m.blocksPerGroup;
  int32_t copies = 0;
  for (int64_t g = 0; g < groups; ++g) {
    bool sparse = g <= 1;
    for (int64_t b : {3, 5, 7})
      for (int64_t p = b; p <= g && !sparse; p *= b) sparse = p == g;
    copies += sparse;
  }
  return copies;
}

std::string Items(const ExtScanModule& m) {
  std::string out;
  for (const ExtScanVolume& v : m.volumes)
    out += std::to_string(v.key.start) + "/" + std::to_string(v.key.blockSize) + "/" + std::to_string(v.key.inodeSize) +
           " copies " + std::to_string(v.copies) + " links " + std::to_string(v.linkCount) + " objects " +
           std::to_string(v.objectCount) + " ratio " + std::to_string(v.hitRatio) + "\n";
  for (const ExtScanInodeTable& t : m.tables) {
    out += "table " + std::to_string(t.position) + " size " + std::to_string(t.inodeSize) + " inodes " +
           std::to_string(t.inodeCount) + " classes " + std::to_string(t.firstClass) + "," +
           std::to_string(t.secondClass) + ":";
    for (int32_t k = 0; k < t.refCount; ++k)
      out += " " + std::to_string(t.refs[k].key) + "/" + std::to_string(t.refs[k].value) + "/" +
             std::to_string(t.refs[k].typeIndex);
    out += "\n";
  }
  for (const ExtScanDirBlock& d : m.dirs)
    out += "dir " + std::to_string(d.position) + " " + std::to_string(d.dirInode) + "\n";
  return out;
}

const ExtScanVolume* VolumeAt(const ExtScanModule& m, int64_t start, int64_t blockSize) {
  for (const ExtScanVolume& v : m.volumes)
    if (v.key.start == start && v.key.blockSize == uint32_t(blockSize)) return &v;
  return nullptr;
}

// Volumes of every kind at odd offsets of one disk whose partition table
// is noise: each is found at its start with the geometry dumpe2fs lists,
// from its primary superblock and its backups.
TEST_F(ExtScanTest, MadeVolumesAtOddOffsetsAreFoundWithTheirGeometry) {
  struct Case {
    const char* name;
    const char* options;
    int64_t kib;
    int64_t offset;
  };
  const Case cases[] = {
      {"ext2.img", "-t ext2 -b 1024", 12 * 1024, 3 * 512},
      {"ext3.img", "-t ext3 -b 2048", 36 * 1024, 14 * kMiB + 7 * 512},
      {"ext4.img", "-t ext4 -b 4096", 40 * 1024, 52 * kMiB + 4096 + 512},
      {"ext4g.img", "-t ext4 -b 4096 -g 4096", 40 * 1024, 94 * kMiB + 9 * 512},
  };
  std::vector<test::PlacedVolume> placed;
  std::vector<MadeExt> made;
  for (const Case& c : cases) {
    made.push_back(MakeExt(folder_, c.name, c.options, c.kib));
    ASSERT_GT(made.back().blockSize, 0) << c.name;
    placed.push_back({made.back().image, c.offset});
  }
  const auto disk = test::MakeDisk(folder_, "disk.img", 136 * kMiB, placed);
  test::ScanDisk scan(disk, folder_);
  ASSERT_NE(scan.device(), nullptr);
  DeviceScanState* s = nullptr;
  ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
  ASSERT_NE(m, nullptr);
  for (size_t i = 0; i < made.size(); ++i) {
    const ExtScanVolume* v = VolumeAt(*m, cases[i].offset, made[i].blockSize);
    ASSERT_NE(v, nullptr) << cases[i].name;
    EXPECT_EQ(v->copies, SuperblockCopies(made[i])) << cases[i].name;
    EXPECT_EQ(int64_t(v->key.blocksCount), made[i].blockCount) << cases[i].name;
    EXPECT_EQ(int64_t(v->key.blocksPerGroup), made[i].blocksPerGroup) << cases[i].name;
    EXPECT_EQ(int64_t(v->key.inodesCount), made[i].inodeCount) << cases[i].name;
    EXPECT_EQ(int64_t(v->key.inodeSize), made[i].inodeSize) << cases[i].name;
    // The result entry carries the volume's place and size.
    const int32_t item = int32_t(v - m->volumes.data());
    ASSERT_LT(item, m->resultCount);
    EXPECT_EQ(m->resultItems[item].start, cases[i].offset);
    EXPECT_EQ(m->resultItems[item].size, made[i].blockCount * made[i].blockSize);
    // The calculation placed the volume's inode table too.
    EXPECT_EQ(v->linkCount, 1) << cases[i].name << "\n" << Items(*m);
    // Every copy its geometry holds and its placed inode table: a main
    // result, the volume of one group (one copy) too.
    EXPECT_EQ(m->resultItems[item].page, 0) << cases[i].name;
  }
  // Nothing else was taken for a volume; the directories, extent blocks and
  // inode tables of the volumes were collected.
  EXPECT_EQ(m->volumes.size(), made.size()) << Items(*m);
  EXPECT_GT(m->dirs.size(), 8u);
  EXPECT_GT(m->extents.size() + m->tables.size(), 0u);
  EXPECT_FALSE(m->tables.empty());
}

// The primary superblock wiped, with non-standard groups and with 1 KiB
// blocks: the backups of groups 1, 3, 5 ... still give the start.
TEST_F(ExtScanTest, APrimarySuperblockWipedIsFoundFromItsBackups) {
  struct Case {
    const char* options;
    int64_t kib;
    int64_t offset;
  };
  for (const Case& c : {Case{"-t ext4 -b 4096 -g 4096", 80 * 1024, 5 * kMiB + 3 * 512},
                        Case{"-t ext4 -b 4096 -g 4096 -O ^sparse_super,^resize_inode", 40 * 1024, 3 * kMiB + 7 * 512},
                        Case{"-t ext4 -b 1024", 40 * 1024, 2 * kMiB + 512}}) {
    test::TempFolder folder("zova-extwipe");
    MadeExt made = MakeExt(folder, "vol.img", c.options, c.kib);
    ASSERT_GT(made.blockSize, 0);
    Wipe(made.image, 0, 4096);
    EXPECT_NE(test::RunTool("dumpe2fs -h '" + made.image.string() + "'").find("Bad magic"), std::string::npos);
    const auto disk = test::MakeDisk(folder, "disk.img", c.offset + made.bytes + kMiB, {{made.image, c.offset}});
    test::ScanDisk scan(disk, folder);
    ASSERT_NE(scan.device(), nullptr);
    DeviceScanState* s = nullptr;
    ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
    ASSERT_NE(m, nullptr);
    const ExtScanVolume* v = VolumeAt(*m, c.offset, made.blockSize);
    ASSERT_NE(v, nullptr) << c.options;
    EXPECT_GE(v->copies, 2) << c.options;
    EXPECT_EQ(int64_t(v->key.blocksCount), made.blockCount);
    EXPECT_EQ(int64_t(v->key.blocksPerGroup), made.blocksPerGroup);
  }
}

// A superblock made by hand: mke2fs's bytes of a real volume, changed.
class ExtSuperblockCases : public ExtScanTest {
 protected:
  void SetUp() override {
    const MadeExt made = MakeExt(folder_, "sb.img", "-t ext4 -b 1024 -g 8192", 8 * 1024);
    const std::vector<uint8_t> bytes = test::FileBytes(made.image);
    ASSERT_GE(bytes.size(), 2048u);
    sb_.assign(bytes.begin() + 1024, bytes.begin() + 2048);
    state_.reset(DeviceScanStateCreate(nullptr));
    state_->sectorBytes = 512;
    module_ = static_cast<ExtScanModule*>(MakeExtScanModule(*state_));
    ASSERT_NE(module_, nullptr);
  }
  std::vector<uint8_t> sb_;
  std::unique_ptr<DeviceScanState> state_;
  ExtScanModule* module_ = nullptr;
};

TEST_F(ExtSuperblockCases, StartsCopiesAndRefusals) {
  // A backup of group 3 with 1 KiB blocks at 25,166,848: the volume starts at
  // 0.
  std::vector<uint8_t> backup = sb_;
  StoreLe16(backup.data() + 90, 3);
  module_->TestSuperblock(backup.data(), uint32_t(backup.size()), 25166848, kSectorBytes);
  ASSERT_EQ(module_->volumes.size(), 1u);
  EXPECT_EQ(module_->volumes[0].key.start, 0);
  EXPECT_EQ(module_->volumes[0].key.descriptorTableBlock, 2);
  // The primary raises the copies of the same item; seen twice it counts once.
  module_->TestSuperblock(sb_.data(), uint32_t(sb_.size()), 1024, kSectorBytes);
  module_->TestSuperblock(sb_.data(), uint32_t(sb_.size()), 1024, kSectorBytes);
  ASSERT_EQ(module_->volumes.size(), 1u);
  EXPECT_EQ(module_->volumes[0].copies, 2);
  EXPECT_EQ(module_->superblocks.size(), 2u);
  // Another blocks count at the same start: a second item, which inherits
  // the first one's candidate link.
  module_->volumes[0].candidateLink = 5;
  std::vector<uint8_t> other = sb_;
  StoreLe32(other.data() + 4, LoadLe32(sb_.data() + 4) - 100);
  StoreLe16(other.data() + 90, 1);
  module_->TestSuperblock(other.data(), uint32_t(other.size()), 1024 + 8192 * 1024, kSectorBytes);
  ASSERT_EQ(module_->volumes.size(), 2u);
  EXPECT_EQ(module_->volumes[1].candidateLink, 5);
  // An inode size of 16384 and a zero inodes count are refused.
  std::vector<uint8_t> bad = sb_;
  StoreLe16(bad.data() + 88, 16384);
  module_->TestSuperblock(bad.data(), uint32_t(bad.size()), 7 * kMiB, kSectorBytes);
  bad = sb_;
  StoreLe32(bad.data(), 0);
  module_->TestSuperblock(bad.data(), uint32_t(bad.size()), 8 * kMiB, kSectorBytes);
  EXPECT_EQ(module_->superblocks.size(), 3u);
}

// The variant the volume core is told, as fsstat names mke2fs's volumes:
// extents or 64-bit numbers make ext4, else a journal in any copy ext3.
TEST_F(ExtSuperblockCases, TheVariantIsWhatTheSuperblocksMakeIt) {
  constexpr size_t kCompatAt = 92, kIncompatAt = 96;
  constexpr uint32_t kJournal = 0x4, kExtents = 0x40, k64Bit = 0x80;
  struct Case {
    uint32_t compatSet, compatClear, incompatClear;
    bool journalInBackup;
    ExtVariant want;
  };
  const Case cases[] = {
      {0, 0, 0, false, ExtVariant::kExt4},
      {0, kJournal, 0, false, ExtVariant::kExt4},
      {0, kJournal, kExtents, false, ExtVariant::kExt4},  // 64-bit alone
      {kJournal, 0, kExtents | k64Bit, false, ExtVariant::kExt3},
      {0, kJournal, kExtents | k64Bit, false, ExtVariant::kExt2},
      {0, kJournal, kExtents | k64Bit, true, ExtVariant::kExt3},
  };
  for (const Case& c : cases) {
    std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
    state->sectorBytes = 512;
    auto& m = *static_cast<ExtScanModule*>(MakeExtScanModule(*state));  // the state's
    std::vector<uint8_t> sb = sb_;
    StoreLe32(sb.data() + kCompatAt, (LoadLe32(sb.data() + kCompatAt) | c.compatSet) & ~c.compatClear);
    StoreLe32(sb.data() + kIncompatAt, LoadLe32(sb.data() + kIncompatAt) & ~c.incompatClear);
    m.TestSuperblock(sb.data(), uint32_t(sb.size()), 1024, kSectorBytes);
    std::vector<uint8_t> backup = sb;
    StoreLe16(backup.data() + 90, 1);
    if (c.journalInBackup) StoreLe32(backup.data() + kCompatAt, LoadLe32(backup.data() + kCompatAt) | kJournal);
    m.TestSuperblock(backup.data(), uint32_t(backup.size()), 1024 + 8192 * 1024, kSectorBytes);
    ASSERT_EQ(m.volumes.size(), 1u);
    ASSERT_EQ(m.volumes[0].copies, 2);
    EXPECT_EQ(ExtVariant(m.ItemField(0, kExtFoundVariant)), c.want) << c.compatSet << " " << c.incompatClear;
    // A scan log keeps no journal flag: ext2 and ext3 are then unknown.
    m.volumes[0].journal.reset();
    EXPECT_EQ(ExtVariant(m.ItemField(0, kExtFoundVariant)),
              c.want == ExtVariant::kExt4 ? ExtVariant::kExt4 : ExtVariant::kUnknown);
    // An item no superblock gave, and no item.
    m.volumes[0].copies = 0;
    EXPECT_EQ(ExtVariant(m.ItemField(0, kExtFoundVariant)), ExtVariant::kUnknown);
    EXPECT_EQ(ExtVariant(m.ItemField(1, kExtFoundVariant)), ExtVariant::kUnknown);
  }
}

TEST_F(ExtSuperblockCases, ResultColumns) {
  module_->InitResults();
  module_->TestSuperblock(sb_.data(), uint32_t(sb_.size()), 1024, kSectorBytes);
  module_->CalculateResults();
  ASSERT_EQ(module_->resultCount, 1);
  const ScanResultItem& item = module_->resultItems[0];
  const auto column = [&](int32_t c) {
    char16_t text[64] = {};
    module_->FormatColumn(item, c, text, 64);
    return std::u16string(text);
  };
  EXPECT_EQ(column(8), u"B+ ");
  state_->results.detailedView = true;
  EXPECT_EQ(column(8), u"B(1)+ ");
  // The view is a program-wide choice that a freed state gives back.
  state_->results.detailedView = false;
  const std::string inode = std::to_string(module_->volumes[0].key.inodeSize);
  EXPECT_EQ(column(9), u"1K:" + std::u16string(inode.begin(), inode.end()));
  EXPECT_EQ(item.start, 0);
  EXPECT_EQ(item.size, module_->volumes[0].key.blocksCount * 1024);
  // One item alone goes to "Additional Results".
  EXPECT_EQ(item.page, 1);
}

// With more than 65,536 groups the superblock's 16-bit group number wraps:
// the sparse group it stands for gives the start.
TEST_F(ExtSuperblockCases, GroupNumbersPastSixteenBitsAreTakenWhole) {
  std::vector<uint8_t> sb = sb_;
  const uint32_t perGroup = 8192, group = 177147;  // 3^11
  const uint64_t blocks = uint64_t(perGroup) * 200000;
  StoreLe32(sb.data() + 4, uint32_t(blocks));
  StoreLe32(sb.data() + 0x150, uint32_t(blocks >> 32));
  StoreLe32(sb.data() + 0x60, LoadLe32(sb.data() + 0x60) | 0x80);  // 64-bit
  StoreLe16(sb.data() + 0xFE, 64);
  StoreLe32(sb.data() + 0x64,
            LoadLe32(sb.data() + 0x64) | 1);  // sparse superblocks
  StoreLe16(sb.data() + 90, uint16_t(group % 65536));
  const int64_t start = 3 * kMiB;
  const int64_t position = start + int64_t(group) * perGroup * 1024 + 1024;
  module_->TestSuperblock(sb.data(), uint32_t(sb.size()), position, kSectorBytes);
  ASSERT_EQ(module_->volumes.size(), 1u);
  EXPECT_EQ(module_->volumes[0].key.start, start);
}

TEST_F(ExtSuperblockCases, DirectoryAndExtentBlockTests) {
  // "." and ".." with inodes: recorded once; "." with inode 0 or a later
  // directory block: not.
  std::vector<uint8_t> dir(1024, 0);
  StoreLe32(dir.data(), 12);
  StoreLe16(dir.data() + 4, 12);
  dir[6] = 1;
  dir[7] = 2;
  dir[8] = '.';
  StoreLe32(dir.data() + 12, 2);
  StoreLe16(dir.data() + 16, 1012);
  dir[18] = 2;
  dir[19] = 2;
  dir[20] = dir[21] = '.';
  module_->TestDirBlock(dir.data(), 1024, 4096);
  module_->TestDirBlock(dir.data(), 1024, 4096);
  ASSERT_EQ(module_->dirs.size(), 1u);
  EXPECT_EQ(module_->dirs[0].dirInode, 12);
  EXPECT_EQ(module_->dirs[0].parentInode, 2);
  std::vector<uint8_t> zero = dir;
  StoreLe32(zero.data(), 0);
  module_->TestDirBlock(zero.data(), 1024, 8192);
  std::vector<uint8_t> later = dir;
  later[8] = 'a';
  module_->TestDirBlock(later.data(), 1024, 12288);
  EXPECT_EQ(module_->dirs.size(), 1u);
  ASSERT_EQ(module_->buckets.size(), 1u);
  EXPECT_EQ(module_->buckets[0].lowest, 4096);

  // The node size from the maximum entries: 84, 340 and 4 pass, 100 fails;
  // a first logical block of 5 fails.
  struct Node {
    uint16_t maximum;
    uint32_t logical;
    bool kept;
  };
  int64_t at = 0;
  size_t expected = 0;
  for (const Node n :
       {Node{84, 0, true}, Node{340, 0, true}, Node{4, 0, true}, Node{100, 0, false}, Node{84, 5, false}}) {
    std::vector<uint8_t> e(512, 0);
    StoreLe16(e.data(), 0xF30A);
    StoreLe16(e.data() + 2, 1);
    StoreLe16(e.data() + 4, n.maximum);
    StoreLe32(e.data() + 12, n.logical);
    StoreLe16(e.data() + 16, 8);
    StoreLe32(e.data() + 20, 5000);
    at += 4096;
    module_->TestExtentBlock(e.data(), 512, at);
    if (n.kept) ++expected;
    EXPECT_EQ(module_->extents.size(), expected) << n.maximum << " " << n.logical;
  }
}

// Saving and loading the section gives the same collections, and saving
// again the same lines.
TEST_F(ExtScanTest, TheLogSectionRoundTrips) {
  MadeExt made = MakeExt(folder_, "vol.img", "-t ext4 -b 4096", 24 * 1024);
  const auto disk = test::MakeDisk(folder_, "disk.img", 30 * kMiB, {{made.image, kMiB + 512}});
  test::ScanDisk scan(disk, folder_);
  ASSERT_NE(scan.device(), nullptr);
  DeviceScanState* s = nullptr;
  ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
  ASSERT_NE(m, nullptr);
  ASSERT_FALSE(m->tables.empty());
  const auto save = [](ExtScanModule& module, const char16_t* path) {
    const int handle = DosCreateWide(path, 0);
    EXPECT_NE(handle, kDosNoHandle);
    EXPECT_TRUE(module.SaveSection(uint16_t(handle)));
    DosCloseHandle(uint16_t(handle));
  };
  save(*m, u"T:\\first.log");
  std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreate(nullptr));
  auto* again = static_cast<ExtScanModule*>(MakeExtScanModule(*loaded));
  ASSERT_NE(again, nullptr);
  {
    const int handle = DosOpenWide(u"T:\\first.log", 0);
    ASSERT_NE(handle, kDosNoHandle);
    TextReader reader{};
    std::vector<char> line(16385, 0);
    TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
    ASSERT_TRUE(TextReaderFindSection(&reader, "[extfsscan]", line.data()));
    loaded->logReader = &reader;
    EXPECT_TRUE(again->LoadSection(line.data(), 0));
    loaded->logReader = nullptr;
    TextReaderClose(&reader);
  }
  EXPECT_EQ(again->volumes.size(), m->volumes.size());
  EXPECT_EQ(again->superblocks.size(), m->superblocks.size());
  EXPECT_EQ(again->dirs.size(), m->dirs.size());
  EXPECT_EQ(again->extents.size(), m->extents.size());
  ASSERT_EQ(again->tables.size(), m->tables.size());
  for (size_t i = 0; i < m->tables.size(); ++i) {
    EXPECT_EQ(again->tables[i].refCount, m->tables[i].refCount);
    EXPECT_EQ(again->tables[i].inodeCount, m->tables[i].inodeCount);
    EXPECT_EQ(again->tables[i].position, m->tables[i].position);
  }
  for (size_t i = 0; i < m->volumes.size(); ++i) {
    EXPECT_TRUE(again->volumes[i].key == m->volumes[i].key);
    EXPECT_EQ(again->volumes[i].copies, m->volumes[i].copies);
    // The calculated candidates came back with the log, not from a pass.
    EXPECT_EQ(again->volumes[i].candidateLink, m->volumes[i].candidateLink) << i;
    EXPECT_EQ(again->volumes[i].linkCount, m->volumes[i].linkCount) << i;
    EXPECT_EQ(again->volumes[i].hitRatio, m->volumes[i].hitRatio) << i;
  }
  EXPECT_FALSE(again->calcPending);
  ASSERT_FALSE(m->placements.empty());
  const auto placed = [](const ExtScanModule& module) {
    std::vector<std::tuple<int64_t, uint32_t, uint32_t, int32_t, int32_t>> out;
    for (const ExtScanPlacement& x : module.placements) out.emplace_back(x.start, x.blockSize, x.firstInode, x.count, x.table);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(placed(*again), placed(*m));
  ASSERT_EQ(again->candidates.size(), m->candidates.size());
  for (size_t i = 0; i < m->candidates.size(); ++i) {
    EXPECT_EQ(again->candidates[i].start, m->candidates[i].start);
    EXPECT_EQ(again->candidates[i].confirmed, m->candidates[i].confirmed);
  }
  const std::vector<uint8_t> first = test::FileBytes(folder_ / "first.log");
  EXPECT_NE(std::string(first.begin(), first.end()).find("blkv["), std::string::npos);
  save(*again, u"T:\\second.log");
  EXPECT_EQ(test::FileBytes(folder_ / "first.log"), test::FileBytes(folder_ / "second.log"));

  // The compatibility form: the items as "vol_%l=" and "vol_%l_n=" lines.
  {
    ScanLogCompatOverride compat(2);
    save(*m, u"T:\\compat.log");
  }
  const std::vector<uint8_t> compat = test::FileBytes(folder_ / "compat.log");
  EXPECT_NE(std::string(compat.begin(), compat.end()).find("vol_0_n="), std::string::npos);
  std::unique_ptr<DeviceScanState> third(DeviceScanStateCreate(nullptr));
  auto* fromCompat = static_cast<ExtScanModule*>(MakeExtScanModule(*third));
  {
    const int handle = DosOpenWide(u"T:\\compat.log", 0);
    ASSERT_NE(handle, kDosNoHandle);
    TextReader reader{};
    std::vector<char> line(16385, 0);
    TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
    ASSERT_TRUE(TextReaderFindSection(&reader, "[extfsscan]", line.data()));
    third->logReader = &reader;
    EXPECT_TRUE(fromCompat->LoadSection(line.data(), 0));
    third->logReader = nullptr;
    TextReaderClose(&reader);
  }
  ASSERT_EQ(fromCompat->volumes.size(), m->volumes.size());
  for (size_t i = 0; i < m->volumes.size(); ++i) {
    EXPECT_TRUE(fromCompat->volumes[i].key == m->volumes[i].key) << i;
    EXPECT_EQ(fromCompat->volumes[i].copies, m->volumes[i].copies);
  }
  EXPECT_EQ(fromCompat->superblocks.size(), m->superblocks.size());
  EXPECT_EQ(fromCompat->dirs.size(), m->dirs.size());
  EXPECT_EQ(fromCompat->tables.size(), m->tables.size());
}

// Hand-written sections: gaps, huge and negative indexes, counts that lie,
// unsorted lists, missing continuation.
TEST_F(ExtScanTest, DamagedSectionsAreBoundedAndSorted) {
  const std::string text =
      "[extfsscan]\r\n"
      "sblks=\"3;65536:0,1024:9,65536:0\"\r\n"
      "extntblks=\"999999999;0x3000:0,0x1000:1,\\\r\n"
      "0x2000:0,0x1000:1,\\\r\n"
      "itable_5=\"0x100000:10:256:0x902:5\"\r\n"
      "itable_2147483647=\"0x200000:10:256:0x1:5\"\r\n"
      "itable_-4=\"0x200000:10:256:0x1:5\"\r\n"
      "itable_1=\"0x300000:10:0:0x1:5\"\r\n"
      "itable_5=\"0x100000:12:256:0xff09:281474976710656\"\r\n"
      "vol_7=0x100000:2000:0x1000:0x8000:0x2000:0x4000:0x100:1:0x40:0x1234:1:"
      "0x2c2:0x46b:0x10:0\r\n"
      "vol_7_n=3\r\n"
      "vols=\"-5;\"\r\n"
      "dirs=!\"2000000000;\"\r\n"
      // Placements of table 5: one sound, then a block size no ext has, a
      // first inode 0, a single confirmation, a start off the sectors; and
      // one of a table that is not there.
      "blkv[5]=\"5;0x100000:4096:1:0:9:9:0,0x100000:3000:1:0:9:9:0,0x100000:4096:0:0:9:9:0,\\\r\n"
      "0x100000:4096:1:0:1:1:0,0x100100:4096:1:0:9:9:0,\"\r\n"
      "blkv[99]=\"1;0x100000:4096:1:0:9:9:0,\"\r\n";
  folder_.Write("damaged.log", text);
  test::ScanDisk scan(test::MakeDisk(folder_, "d.img", kMiB, {}), folder_);
  std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<ExtScanModule*>(MakeExtScanModule(*loaded));
  const int handle = DosOpenWide(u"T:\\damaged.log", 0);
  ASSERT_NE(handle, kDosNoHandle);
  TextReader reader{};
  std::vector<char> line(16385, 0);
  TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
  ASSERT_TRUE(TextReaderFindSection(&reader, "[extfsscan]", line.data()));
  loaded->logReader = &reader;
  EXPECT_TRUE(m->LoadSection(line.data(), 0));
  loaded->logReader = nullptr;
  TextReaderClose(&reader);
  // Superblocks sorted, the twice-listed position kept once.
  ASSERT_EQ(m->superblocks.size(), 2u);
  EXPECT_EQ(m->superblocks[0].position, 0x400);
  EXPECT_EQ(m->superblocks[0].item, -1);
  // The extents read up to the missing continuation, sorted and unique.
  ASSERT_EQ(m->extents.size(), 3u);
  EXPECT_EQ(m->extents[0].position, 0x1000);
  EXPECT_EQ(m->extents[2].position, 0x3000);
  // Tables 0 to 5: the huge and negative indexes refused, table 5 set twice
  // (its highest block of 2^48 read as 0, its classes beyond eight none).
  ASSERT_EQ(m->tables.size(), 6u);
  EXPECT_EQ(m->tables[5].inodeCount, 12u);
  EXPECT_EQ(m->tables[5].highestBlock, 0);
  EXPECT_EQ(m->tables[5].firstClass, 0);
  EXPECT_EQ(m->tables[1].inodeSize, 0);
  // Item 7 of the compatibility form without its CRC-32C; items 0 to 6 empty.
  ASSERT_EQ(m->volumes.size(), 8u);
  EXPECT_EQ(m->volumes[7].key.start, 0x100000);
  EXPECT_EQ(m->volumes[7].key.uuidCrc32c, 0u);
  EXPECT_EQ(m->volumes[7].copies, 3);
  EXPECT_EQ(m->volumes[3].hitRatio, kScanQualityNone);
  EXPECT_TRUE(m->dirs.empty());
  // The sound placement alone, linked to the item of its start, block size
  // and inode size.
  ASSERT_EQ(m->placements.size(), 1u);
  EXPECT_EQ(m->placements[0].firstInode, 1u);
  EXPECT_EQ(m->placements[0].table, 5);
  EXPECT_EQ(m->volumes[7].candidateLink, 1);
  EXPECT_EQ(m->volumes[7].linkCount, 1);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The fixtures, and the ext4 partition of the disks whose tables are
// gone: found at the start and with the block size and count fsstat lists.
TEST_F(ExtScanTest, FixtureVolumesAreFoundWhereFsstatPutsThem) {
  struct Case {
    const char* image;
    const char* listing;
    const char* section;  // the fsstat run of the volume
    int64_t start;
  };
  for (const Case& c :
       {Case{"local/ext2.img.xz", "ext2.fsstat.txt", "# fsstat", 0},
        Case{"local/ext3.img.xz", "ext3.fsstat.txt", "# fsstat", 0},
        Case{"local/ext4.img.xz", "ext4.fsstat.txt", "# fsstat", 0},
        Case{"local/mbr-disk-table-wiped.img.xz", "mbr-disk.fsstat.txt", "# fsstat -o 18432", 18432 * 512},
        Case{"local/gpt-disk-primary-header-zeroed.img.xz", "gpt-disk.fsstat.txt", "# fsstat -o 18432", 18432 * 512}}) {
    test::TempFolder folder("zova-extfix");
    const auto image = folder.Unpack(c.image, "disk.img");
    std::string listing;
    {
      std::ifstream in(std::filesystem::path(ZOVA_FIXTURES_DIR) / "local" / c.listing);
      listing.assign(std::istreambuf_iterator<char>(in), {});
    }
    listing = listing.substr(listing.find(c.section));
    const int64_t blockSize = test::ListedValue(listing, "Block Size:");
    const int64_t lastBlock = test::ListedValue(listing, "Block Range: 0 - ");
    ASSERT_GT(blockSize, 0) << c.listing;
    test::ScanDisk scan(image, folder);
    ASSERT_NE(scan.device(), nullptr);
    DeviceScanState* s = nullptr;
    ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
    ASSERT_NE(m, nullptr);
    const ExtScanVolume* v = VolumeAt(*m, c.start, blockSize);
    ASSERT_NE(v, nullptr) << c.image;
    EXPECT_EQ(v->key.blocksCount, lastBlock + 1) << c.image;
    EXPECT_GE(v->copies, 1) << c.image;
    // The ext module makes its record from the item, and a reader from that.
    ExtParams params{};
    const int32_t item = int32_t(v - m->volumes.data());
    ASSERT_TRUE(extModule_.ParamsFromScanResult(*scan.device(), m, false, item, false, &params));
    EXPECT_EQ(params.volumeStart, c.start);
    EXPECT_EQ(params.blockCount, lastBlock + 1);
    EXPECT_EQ(int64_t(params.blockSize), blockSize);
    EXPECT_TRUE(ExtParamsSizesValid(params));
    EXPECT_EQ(params.smallestSize, (lastBlock + 1) * blockSize);
    EXPECT_NE(extModule_.CreateReader(*scan.device(), &params), nullptr) << c.image;
    EXPECT_FALSE(extModule_.ParamsFromScanResult(*scan.device(), m, false, int32_t(m->volumes.size()), false, &params));
    EXPECT_EQ(m->FindVolume(c.start, uint32_t(blockSize), v->key.inodeSize), item);
    EXPECT_EQ(m->FindItemByKey(c.start), item);
    EXPECT_EQ(m->FindVolume(c.start + 512, uint32_t(blockSize), v->key.inodeSize), -1);
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Every superblock copy wiped: the inode tables, placed by the directory
// blocks their directories name, still give the volume's start, block size
// and inode size.
TEST_F(ExtScanTest, AVolumeWithoutSuperblocksIsCalculatedFromItsInodeTables) {
  for (const char* options : {"-t ext4 -b 4096", "-t ext3 -b 1024", "-t ext4 -b 2048 -O ^flex_bg",
                              "-t ext4 -b 4096 -g 4096 -O ^flex_bg", "-t ext4 -b 1024 -g 2048"}) {
    test::TempFolder folder("zova-extcalc");
    // Many directories made one after another: their blocks and inodes
    // follow each other, so shifted placements agree with many of them.
    const auto source = test::MakeSourceTree(folder, 60);
    for (int d = 0; d < 150; ++d) std::filesystem::create_directories(source / "many" / ("d" + std::to_string(d)));
    MadeExt made = MakeExt(folder, "vol.img", options, 24 * 1024);
    ASSERT_GT(made.blockSize, 0);
    const std::string listing = test::RunTool("dumpe2fs '" + made.image.string() + "'");
    Wipe(made.image, 1024, 1024);
    for (size_t at = listing.find("superblock at "); at != std::string::npos;
         at = listing.find("superblock at ", at + 1)) {
      const int64_t block = std::strtoll(listing.c_str() + at + 14, nullptr, 10);
      if (block > 1) Wipe(made.image, block * made.blockSize, 1024);
    }
    const int64_t offset = 3 * kMiB + 5 * 512;
    const auto disk = test::MakeDisk(folder, "disk.img", offset + made.bytes + kMiB, {{made.image, offset}});
    test::ScanDisk scan(disk, folder);
    ASSERT_NE(scan.device(), nullptr);
    DeviceScanState* s = nullptr;
    ExtScanModule* m = test::ScanWith<ExtScanModule>(scan.device(), MakeExtScanModule, s);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->superblocks.empty()) << options;
    // The pass that the end of the range started has run.
    EXPECT_FALSE(m->calcPending);
    const ExtScanVolume* v = VolumeAt(*m, offset, made.blockSize);
    ASSERT_NE(v, nullptr) << options << "\n" << Items(*m) << m->tables.size() << " tables";
    EXPECT_EQ(v->copies, 0);
    EXPECT_GE(v->linkCount, 1) << options;
    EXPECT_GT(v->hitRatio, 500) << options;
    EXPECT_EQ(int64_t(v->key.inodeSize), made.inodeSize) << options;
    EXPECT_GT(v->objectCount, 100) << options;
    EXPECT_EQ(m->volumes.size(), 1u) << options << "\n" << Items(*m);
    // Every table placed, at the volume's start.
    for (const ExtScanPlacement& x : m->placements) EXPECT_EQ(x.start, offset) << options << " table " << x.table;
    const int32_t item = int32_t(v - m->volumes.data());
    ASSERT_LT(item, m->resultCount);
    EXPECT_EQ(m->resultItems[item].start, offset);
  }
}

}  // namespace
}  // namespace zova
