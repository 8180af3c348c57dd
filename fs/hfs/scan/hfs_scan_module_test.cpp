#include "fs/hfs/scan/hfs_scan_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_module.h"
#include "scan/key_record_list.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_log_test_support.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

std::unique_ptr<FsModule> MakeHfs() { return std::make_unique<HfsModule>(); }

// The HFS+ module in the table, as the header probes need it.
void InstallHfsModule() {
  static constexpr FsDescriptor kHfs = {.facts = &kHfsFacts, .makeModule = MakeHfs};
  static constexpr const FsDescriptor* kInstalled[] = {&kHfs};
  FsDescriptorsInstall(kInstalled);
}

std::string Column(const HfsScanModule& m, int32_t n, int32_t column, int32_t capacity = 32) {
  ScanResultItem item;
  item.itemNumber = n;
  item.data = m.resultItems[n].data;
  char16_t text[64] = {};
  m.FormatColumn(item, column, text, capacity);
  std::string out;
  for (const char16_t* p = text; *p; ++p) out += char(*p);
  return out;
}

// ---- what leaf records tell ----------------------------------------------------

TEST(HfsScanRunsTest, BlockSizeVotes) {
  struct Case {
    std::vector<std::pair<int, uint16_t>> counts;  // shift, count
    uint32_t blockSize;
  } cases[] = {
      {{{3, 20}, {0, 1}}, 4096}, {{{3, 7}, {0, 1}}, 0}, {{{3, 31}, {1, 2}}, 0},
      {{{3, 32}, {1, 2}}, 4096}, {{{2, 9}, {4, 9}}, 0}, {{}, 0},
      {{{0, 1}}, 512},           {{{15, 3}}, 512u << 15},
  };
  for (const Case& c : cases) {
    HfsBlockVotes votes{};
    for (const auto& [shift, count] : c.counts) votes[size_t(shift)] = count;
    EXPECT_EQ(HfsVotedBlockSize(votes), c.blockSize) << c.counts.size();
  }
}

TEST(HfsScanRunsTest, FileSizesVoteForABlockSize) {
  struct Case {
    uint64_t size;
    uint32_t blocks;
    int32_t shift;
  } cases[] = {
      {10000, 3, 3}, {5000, 3, 2}, {10000, 2, 4}, {4000, 3, -1}, {10000, 1, -1}, {0, 2, -1},
      {uint64_t(1) << 40, 2, -1},  // beyond every shift
  };
  for (const Case& c : cases) EXPECT_EQ(HfsFileBlockShift(c.size, c.blocks), c.shift) << c.size << "/" << c.blocks;
}

std::vector<uint8_t> CatalogKey(const std::u16string& name) {
  std::vector<uint8_t> key(8 + 2 * name.size());
  StoreBe16(key.data(), uint16_t(6 + 2 * name.size()));
  StoreBe32(key.data() + 2, 16);
  StoreBe16(key.data() + 6, uint16_t(name.size()));
  for (size_t i = 0; i < name.size(); ++i) StoreBe16(key.data() + 8 + 2 * i, name[i]);
  return key;
}

TEST(HfsScanRunsTest, NameExtensions) {
  struct Case {
    std::u16string name;
    int32_t longest;
    const char* extension;
  } cases[] = {
      {u"report.txt", 4, "txt"}, {u"archive.tar.gz", 4, "gz"}, {u"noextension", 4, ""},
      {u"caf\u00e9.t\u00e9xt", 4, ""}, {u"a.jpeg", 3, ""},  // longer than any registered
      {u".txt", 4, ""},  // the first character is never a separator
      {u"x.", 4, ""},    {u"x.A", 4, "A"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> key = CatalogKey(c.name);
    char out[32] = {};
    const int32_t n = HfsNameExtension(key.data(), uint32_t(key.size()), c.longest, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.extension);
  }
  // A key length that does not hold the name gives nothing.
  std::vector<uint8_t> key = CatalogKey(u"report.txt");
  StoreBe16(key.data(), 10);
  char out[32];
  EXPECT_EQ(HfsNameExtension(key.data(), uint32_t(key.size()), 4, out), 0);
}

// ---- fixtures placed in a larger disk ------------------------------------------

struct Placed {
  const char* fixture;
  int64_t offset;
  uint32_t blockSize;   // fsstat's allocation block size
  uint32_t totalBlocks;  // fsstat's block range + 1
  bool hfsx = false;     // both headers patched to "HX", version 5
};

// The fixture copied into a zeroed disk at offset (no partition map).
std::filesystem::path PlaceFixture(const test::TempFolder& folder, const Placed& p, int64_t diskBytes,
                                   std::vector<uint8_t>& volume) {
  const auto raw = folder.Unpack(p.fixture, "volume.img");
  volume = test::ReadBytes(raw.string());
  if (p.hfsx) {
    for (const size_t at : {size_t(1024), volume.size() - 1024}) {
      StoreBe16(volume.data() + at + kHfsVhSignature, kHfsSignatureX);
      StoreBe16(volume.data() + at + kHfsVhVersion, kHfsVersionX);
    }
  }
  std::vector<uint8_t> disk(size_t(diskBytes), 0);
  std::memcpy(disk.data() + p.offset, volume.data(), volume.size());
  folder.WriteBytes("disk.img", disk);
  return folder / "disk.img";
}

class HfsScanDiskTest : public ::testing::TestWithParam<Placed> {};

TEST_P(HfsScanDiskTest, FindsTheVolumeAtItsStartWithItsCatalogRun) {
  InstallHfsModule();
  const Placed& p = GetParam();
  test::TempFolder folder;
  std::vector<uint8_t> volume;
  const auto image = PlaceFixture(folder, p, 16 << 20, volume);
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 2048, 0, 64, false});
  auto* m = static_cast<HfsScanModule*>(MakeHfsScanModule(*s));
  ASSERT_NE(m, nullptr);
  m->active = true;
  s->modules.selectedModules |= 1u << kHfsScanKind;
  m->InitResults();
  ASSERT_TRUE(test::RunToStop(*s));
  m->EnsureCalculated(true, nullptr);

  const int32_t n = m->FindItemByKey(p.offset);
  ASSERT_GE(n, 0) << p.fixture;
  const HfsScanVolume& v = m->volumes[size_t(n)];
  EXPECT_EQ(v.key.blockSize, p.blockSize);
  EXPECT_EQ(v.key.totalBlocks, p.totalBlocks);
  EXPECT_EQ(v.key.version, p.hfsx ? 5u : 4u);
  EXPECT_EQ(v.primary, kCopyValid);
  EXPECT_TRUE(CopyStateValid(v.catalog));
  // The catalog's header node, read from the fixture, gives the node size.
  const HfsFork catalog = HfsParseFork(volume.data() + 1024 + kHfsVhCatalogFork);
  const size_t catalogAt = size_t(catalog.extents[0].startBlock) * p.blockSize;
  const uint32_t nodeSize = LoadBe16(volume.data() + catalogAt + kHfsBhNodeSize);
  EXPECT_EQ(v.key.nodeSize, nodeSize);
  EXPECT_EQ(Column(*m, n, 8).substr(0, 2), "B+");
  EXPECT_EQ(Column(*m, n, 8).substr(4), "F+");
  EXPECT_EQ(Column(*m, n, 9), (p.blockSize == 4096 ? "4K:" : "2K:") + std::to_string(nodeSize / 1024) + "K");
  EXPECT_EQ(m->resultItems[n].start, p.offset);
  EXPECT_EQ(m->resultItems[n].size, int64_t(p.blockSize) * p.totalBlocks);
  EXPECT_EQ(m->resultItems[n].page, 0);

  // The catalog's nodes were traced as one run, its leaf records read.
  const int64_t catalogPosition = p.offset + int64_t(catalogAt);
  bool traced = false;
  for (int32_t r = 0; r < m->RunCount(); ++r) {
    const HfsScanRun& run = m->runs.At(r);
    if (run.nodeSize != nodeSize || run.position > catalogPosition ||
        catalogPosition >= run.position + int64_t(run.nodeCount) * nodeSize)
      continue;
    traced = true;
    EXPECT_GT(run.fileCount, 0u);
    // From the header node to the last node in use, within the catalog.
    EXPECT_GE(run.nodeCount, 2u);
    EXPECT_LE(int64_t(run.nodeCount) * nodeSize, int64_t(catalog.totalBlocks) * p.blockSize);
    EXPECT_LT(run.highestStartBlock, p.totalBlocks);
  }
  EXPECT_TRUE(traced) << "catalog at " << catalogPosition;

  // The HFS+ module opens the found volume from the result.
  HfsParams record;
  ASSERT_TRUE(HfsParamsFromScanResult(m, n, record));
  EXPECT_EQ(record.volumeStart, p.offset);
  EXPECT_EQ(record.blockSize, p.blockSize);
  EXPECT_EQ(record.totalBlocks, p.totalBlocks);
  EXPECT_EQ(record.catalogNodeSize, nodeSize);
  EXPECT_EQ(record.catalogFork, v.key.catalogFork);
  EXPECT_EQ(m->FindVolume(record), n);
  EXPECT_FALSE(HfsParamsFromScanResult(m, m->VolumeCount(), record));
  EXPECT_FALSE(HfsParamsFromScanResult(nullptr, 0, record));
  DeviceScanStateFree(*s);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HfsScanDiskTest,
                         ::testing::Values(Placed{"local/hfsplus.img.xz", (3 << 20) + 7 * 512, 2048, 76},
                                           Placed{"external/dfvfs/hfsplus.raw.xz", (5 << 20) + 3 * 512, 4096, 1014},
                                           Placed{"external/dfvfs/hfsplus.raw.xz", 512, 4096, 1014},
                                           Placed{"local/hfsplus.img.xz", (1 << 20) + 512, 2048, 76, true}));

// ---- header merging ---------------------------------------------------------------

class HfsScanMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHfsModule();
    // A volume of the dfvfs fixture at 1 MiB: headers are merged against its
    // real catalog.
    placed = PlaceFixture(folder, {"external/dfvfs/hfsplus.raw.xz", kStart, 4096, 1014}, 8 << 20, volume);
    disk = std::make_unique<test::ScanDisk>(placed, folder);
    state = test::StartScan(disk->device(), {0, -1, 2048, 0, 0, false});
    module = static_cast<HfsScanModule*>(MakeHfsScanModule(*state));
    module->InitResults();
  }
  void TearDown() override { DeviceScanStateFree(*state); }
  const uint8_t* Header() const { return volume.data() + 1024; }

  static constexpr int64_t kStart = 1 << 20;
  test::TempFolder folder;
  std::vector<uint8_t> volume;
  std::filesystem::path placed;
  std::unique_ptr<test::ScanDisk> disk;
  DeviceScanState* state = nullptr;
  HfsScanModule* module = nullptr;
};

TEST_F(HfsScanMergeTest, PrimaryAndAlternateMergeIntoOneCandidate) {
  const int64_t size = int64_t(4096) * 1014;
  EXPECT_EQ(module->MergeHeader(Header(), true, kStart, kStart + size - 1024), 0);
  EXPECT_EQ(module->MergeHeader(Header(), false, kStart, kStart + size - 1024), 0);
  ASSERT_EQ(module->VolumeCount(), 1);
  module->CalculateResults();
  EXPECT_EQ(Column(*module, 0, 8), "B+C+F+");
  // A header whose catalog cannot be read where it says leaves no trace.
  EXPECT_EQ(module->MergeHeader(Header(), true, kStart + 4096, 0), -1);
  EXPECT_EQ(module->VolumeCount(), 1);
  // Another block count at the same start: a second candidate, first in the
  // index, so that a third header is compared with it only.
  std::vector<uint8_t> other(Header(), Header() + 512);
  StoreBe32(other.data() + kHfsVhTotalBlocks, 2000);
  EXPECT_EQ(module->MergeHeader(other.data(), true, kStart, 0), 1);
  EXPECT_EQ(module->volumeIndex.front(), 1);
  EXPECT_EQ(module->MergeHeader(other.data(), false, kStart, 0), 1);
  EXPECT_EQ(module->VolumeCount(), 2);
}

TEST_F(HfsScanMergeTest, AFragmentCandidateIsTakenOverByItsHeader) {
  HfsScanVolumeKey fragment;
  fragment.volumeStart = kStart;
  fragment.blockSize = 4096;
  const int32_t n = module->VolumeInsert(module->VolumeLowerBound(kStart), fragment);
  module->volumes[size_t(n)].fragment = 3;
  module->volumes[size_t(n)].summary.reach = 999;
  ASSERT_EQ(module->MergeHeader(Header(), true, kStart, 0), n);
  const HfsScanVolume& v = module->volumes[size_t(n)];
  EXPECT_EQ(v.key.totalBlocks, 1014u);
  EXPECT_NE(v.key.nodeSize, 0u);
  EXPECT_EQ(v.fragment, 3);
  EXPECT_EQ(v.summary.reach, 999);
  EXPECT_EQ(module->VolumeCount(), 1);
  // Without a header the size comes from the reach.
  HfsScanVolumeKey lone;
  lone.volumeStart = 7 << 20;
  lone.blockSize = 512;
  const int32_t l = module->VolumeInsert(module->VolumeLowerBound(lone.volumeStart), lone);
  module->volumes[size_t(l)].summary.reach = 99;
  module->CalculateResults();
  EXPECT_EQ(module->resultItems[l].size, 512 * 100);
  EXPECT_EQ(Column(*module, l, 8), "B-C-F-");
  EXPECT_EQ(Column(*module, l, 9), "512:0K");
  EXPECT_EQ(Column(*module, l, 9, 12), "512");  // no room for the node size
  HfsFoundVolume found;
  ASSERT_TRUE(module->FoundVolume(l, found));
  HfsParams record = HfsParamsFromFoundVolume(found);
  EXPECT_EQ(record.totalBlocks, 100u);
  record.catalogNodeSize = 8192;
  EXPECT_EQ(module->FindVolume(record), -1);  // the node size differs
}

// ---- the volume calculation ------------------------------------------------------

// The raw search found the files of the catalog's references where the
// volume puts them: the calculation gives the header candidate a summary.
TEST(HfsScanCalcTest, RawFoundFilesConfirmTheHeaderCandidate) {
  InstallHfsModule();
  test::TempFolder folder;
  std::vector<uint8_t> volume;
  constexpr int64_t kStart = (2 << 20) + 5 * 512;
  const auto image = PlaceFixture(folder, {"local/hfsplus.img.xz", kStart, 2048, 76}, 6 << 20, volume);
  test::ScanDisk disk(image, folder);
  DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 2048, 0, 64, false});
  constexpr int32_t kTypes[] = {20, 21, 22};
  const char* const kExtensions[] = {"txt", "md", "bin"};
  for (int i = 0; i < 3; ++i) RawExtRegister(*s, kTypes[i], kExtensions[i], 0, 0);
  s->rawTypes.typeCount = 23;
  auto* m = static_cast<HfsScanModule*>(MakeHfsScanModule(*s));
  m->active = true;
  s->modules.selectedModules |= 1u << kHfsScanKind;
  m->InitResults();
  ASSERT_TRUE(test::RunToStop(*s));
  const int32_t header = m->FindItemByKey(kStart);
  ASSERT_GE(header, 0);
  // Every reference of every run with a block size: a raw-found file.
  int32_t hits = 0;
  for (int32_t r = 0; r < m->RunCount(); ++r) {
    const HfsScanRun& run = m->runs.At(r);
    if (run.blockSize == 0) continue;
    EXPECT_EQ(run.blockSize, 2048u);
    for (int32_t i = 0; i < run.referenceCount; ++i) {
      const KeyRec& k = run.references[i];
      RawFileType& type = s->rawTypes.types[size_t(s->extIndex.rawTypes[size_t(k.typeIndex)])];
      type.found.push_back({kStart + int64_t(k.key) * 2048, 0, 0});
      ++s->rawTypes.foundFiles;
      ++hits;
    }
  }
  ASSERT_GE(hits, 2);
  for (const int32_t t : kTypes)
    std::sort(s->rawTypes.types[size_t(t)].found.begin(), s->rawTypes.types[size_t(t)].found.end(),
              [](const RawFoundFile& a, const RawFoundFile& b) { return a.position < b.position; });
  // The module's options as the Scan Parameters leave them by default,
  // without "Calculate volumes using Raw file signatures": the references
  // are raw-found files only, so the calculation takes them anyway.
  ASSERT_EQ(s->modules.moduleFlags[kHfsScanKind] & kModuleCalcRawSignatures, 0u);
  ASSERT_TRUE(m->StartCalculation(kFsPassComplete, false, 0, -1));
  for (int i = 0; i < 100000 && m->CalcStep(); ++i) {
  }
  EXPECT_FALSE(m->Busy());
  m->CalculateResults();
  const HfsScanVolume& v = m->volumes[size_t(header)];
  EXPECT_GT(v.fragment, 0);
  EXPECT_GE(v.summary.linkCount, 2);
  EXPECT_EQ(m->FindItemByKey(kStart), header);  // confirmed, not a second candidate
  ScanLinkRecord link;
  ASSERT_TRUE(m->GetResultLink(header, kScanNoKey, 0, false, link));
  EXPECT_EQ(link.subIndex, v.fragment - 1);
  EXPECT_EQ(link.table, &m->table);
  EXPECT_EQ(m->ItemField(m->table, 0, kHfsFieldNodeSize), m->runs.At(0).nodeSize);
  DeviceScanStateFree(*s);
}

// ---- the "[hfsscan]" section -------------------------------------------------------

void ExpectSameCollection(const HfsScanModule& a, const HfsScanModule& b) {
  ASSERT_EQ(a.VolumeCount(), b.VolumeCount());
  for (int32_t n = 0; n < a.VolumeCount(); ++n) {
    const HfsScanVolume& x = a.volumes[size_t(n)];
    const HfsScanVolume& y = b.volumes[size_t(n)];
    EXPECT_EQ(x.key, y.key) << n;
    EXPECT_EQ(HfsScanVolumeFlags(x), HfsScanVolumeFlags(y)) << n;
  }
  EXPECT_EQ(a.volumeIndex, b.volumeIndex);
  ASSERT_EQ(a.RunCount(), b.RunCount());
  for (int32_t r = 0; r < a.RunCount(); ++r) {
    const HfsScanRun& x = a.runs.At(r);
    const HfsScanRun& y = b.runs.At(r);
    EXPECT_EQ(x.position, y.position);
    EXPECT_EQ(x.nodeCount, y.nodeCount);
    EXPECT_EQ(x.highestStartBlock, y.highestStartBlock);
    EXPECT_EQ(x.nodeSize, y.nodeSize);
    EXPECT_EQ(x.phase, y.phase);
    EXPECT_EQ(x.blockSize, y.blockSize);
    EXPECT_EQ(x.fileCount, y.fileCount);
    ASSERT_EQ(x.referenceCount, y.referenceCount) << r;
    for (int32_t i = 0; i < x.referenceCount; ++i) EXPECT_TRUE(KeyRecSame(x.references[i], y.references[i]));
  }
  for (int32_t slot = 0; slot < a.RunCount(); ++slot) EXPECT_EQ(a.runs.Sorted(slot), b.runs.Sorted(slot));
}

// Saves the module's section to a file of drive T: and loads it into a new
// module of another state.
std::unique_ptr<DeviceScanState> SaveAndLoad(HfsScanModule& m, const char16_t* path, HfsScanModule*& loaded) {
  const int h = DosCreateWide(path, 0);
  EXPECT_NE(h, kDosNoHandle);
  EXPECT_TRUE(m.SaveSection(uint16_t(h)));
  DosCloseHandle(uint16_t(h));
  const int r = DosOpenWide(path, 0);
  EXPECT_NE(r, kDosNoHandle);
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  // The extensions as the log's "extarr=" line gives them.
  s->extIndex = m.ownerState->extIndex;
  for (int32_t i = 0; i < kRawExtEntries; ++i) s->extIndex.logMap[size_t(i)] = i < s->extIndex.count ? i + 1 : 0;
  loaded = static_cast<HfsScanModule*>(MakeHfsScanModule(*s));
  constexpr uint32_t kLine = 16384;
  TextReader reader{};
  std::vector<char> line(kLine + 1, 0);
  TextReaderOpenBuf(&reader, uint16_t(r), nullptr, 0, '[', kLine);
  s->logReader = &reader;
  EXPECT_TRUE(loaded->LoadSection(line.data(), 0));
  s->logReader = nullptr;
  TextReaderClose(&reader);
  return s;
}

TEST_F(HfsScanMergeTest, TheSectionRoundTripsInEveryLogForm) {
  // A scan of the disk with a registered extension: runs with references.
  RawExtRegister(*state, 20, "txt", 0, 0);
  state->rawTypes.typeCount = 21;
  module->active = true;
  state->modules.selectedModules |= 1u << kHfsScanKind;
  ASSERT_TRUE(test::RunToStop(*state));
  ASSERT_GE(module->VolumeCount(), 1);
  ASSERT_GE(module->RunCount(), 1);
  int32_t references = 0;
  for (int32_t r = 0; r < module->RunCount(); ++r) references += module->runs.At(r).referenceCount;
  EXPECT_GE(references, 1);  // passwords.txt
  // States of every kind and forks with few extents.
  HfsScanVolumeKey odd;
  odd.volumeStart = 123456789012;
  odd.blockSize = 512;
  odd.version = 5;
  StoreBe64(odd.catalogFork.data(), 5000);
  StoreBe32(odd.catalogFork.data() + 8, uint32_t(-3));
  StoreBe32(odd.catalogFork.data() + kHfsForkExtents + 16, 77);  // the third extent only
  const int32_t o = module->VolumeInsert(module->VolumeLowerBound(odd.volumeStart), odd);
  module->volumes[size_t(o)].primary = kCopyValidSecond;
  module->volumes[size_t(o)].catalog = kCopyCorrected;
  module->volumes[size_t(o)].alternate = kCopyCorrected;
  for (const int level : {0, 1, 2}) {
    ScanLogCompatOverride compat(level);
    HfsScanModule* loaded = nullptr;
    auto s = SaveAndLoad(*module, u"T:\\hfs.log", loaded);
    ExpectSameCollection(*module, *loaded);
    const HfsScanVolume& v = loaded->volumes[size_t(o)];
    EXPECT_EQ(v.primary, kCopyValid) << level;  // a 2 is saved as "found"
    EXPECT_EQ(v.catalog, kCopyCorrected);
    EXPECT_EQ(v.key.catalogFork, odd.catalogFork);
    DeviceScanStateFree(*s);
  }
}

struct LoadedLog {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  HfsScanModule* module = nullptr;
  bool found = false;
  explicit LoadedLog(const std::string& text) {
    module = static_cast<HfsScanModule*>(MakeHfsScanModule(*state));
    LogLines lines("[devscan]\r\nscan_dev=x\r\n" + text);
    state->logReader = lines.Reader();
    found = module->LoadSection(lines.Line(), 0);
    state->logReader = nullptr;
  }
  ~LoadedLog() { DeviceScanStateFree(*state); }
};

TEST(HfsScanLogTest, ContinuedLinesAndOddLinesLoad) {
  const std::string plain =
      "[hfsscan]\r\nvolsnum=9\r\n"
      "vol[0]=\"0x100000:4096:8192:1014:4:0x1500::4194304:4096:1024:2;0:0,1:1::0:0:0:0;\"\r\n";
  const std::string continued =
      "[hfsscan]\r\nvol[0]=\"0x100000:4096:8192:1014:4:0x1500\\\r\n::4194304:4096:1024:2;0:0,\\\r\n1:1\\\r\n"
      "::0:0:0:0;\"\r\n";
  LoadedLog a(plain), b(continued);
  ASSERT_TRUE(a.found);
  ASSERT_TRUE(b.found);
  ExpectSameCollection(*a.module, *b.module);
  const HfsScanVolume& v = a.module->volumes[0];
  EXPECT_EQ(v.key.volumeStart, 0x100000);
  EXPECT_EQ(v.key.nodeSize, 8192u);
  EXPECT_EQ(v.primary, kCopyValid);
  EXPECT_EQ(v.alternate, kCopyValid);
  EXPECT_EQ(v.catalog, kCopyValid);
  EXPECT_EQ(HfsParseFork(v.key.extentsFork.data()).extents[1].blockCount, 1u);
  EXPECT_EQ(HfsParseFork(v.key.extentsFork.data()).totalBlocks, 1024u);
  EXPECT_EQ(a.module->VolumeCount(), 1);  // volsnum has no effect

  // Candidate 2 first: 0 and 1 are gaps with a hit ratio of 0; a line whose
  // number is out of range, a malformed head and a negative run are passed
  // over; a broken fork stays zero.
  LoadedLog c(
      "[hfsscan]\r\nvol[2]=\"0x0:512:0:0:0:0x2000::1:2:3:0;\"\r\nvol[1048576]=\"0x0:1:1:1:1:0\"\r\n"
      "vol[0]=\"0x5:x\"\r\nvol[1]=\"0x7:512:0:0:0:0:junk::1:2:3:1;4:5\"\r\nfsrun[-1]=1:2:3:4:5:6\r\n"
      "fsrun[2]=0x10000:3:9:4096:4096:2\r\n");
  ASSERT_EQ(c.module->VolumeCount(), 3);
  EXPECT_EQ(c.module->volumes[0].summary.hitRatio, 0);
  EXPECT_EQ(c.module->volumes[1].summary.hitRatio, 0);
  EXPECT_EQ(c.module->volumes[2].summary.hitRatio, kScanQualityNone);
  EXPECT_EQ(c.module->volumes[2].catalog, kCopyCorrected);
  EXPECT_EQ(c.module->volumes[1].key.volumeStart, 7);
  EXPECT_EQ(c.module->volumes[1].key.extentsFork, HfsForkBytes{});
  EXPECT_EQ(HfsParseFork(c.module->volumes[1].key.catalogFork.data()).logicalSize, 0u);
  ASSERT_EQ(c.module->RunCount(), 3);
  EXPECT_EQ(c.module->runs.At(2).position, 0x10000);
  EXPECT_EQ(c.module->runs.At(2).phase, 0);
  EXPECT_EQ(c.module->runs.At(0).nodeSize, 0);  // a gap run: phase 0, no division
  // A log that ends inside a continued line keeps what was read.
  LoadedLog d("[hfsscan]\r\nvol[0]=\"0x200:512:0:0:4:0x100\\\r\n");
  ASSERT_EQ(d.module->VolumeCount(), 1);
  EXPECT_EQ(d.module->volumes[0].key.volumeStart, 0x200);
  LoadedLog none("[other]\r\nx=1\r\n");
  EXPECT_FALSE(none.found);
}

TEST(HfsScanModuleTest, MakerSectionAndStatus) {
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<HfsScanModule*>(MakeHfsScanModule(*s));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, kHfsScanKind);
  EXPECT_EQ(m->fsType, kFsHfs);
  EXPECT_EQ(m->calcCapabilities, kCalcOptFsStructures | kCalcOptRawSignatures);
  EXPECT_EQ(MakeHfsScanModule(*s), nullptr);  // one module a kind
  EXPECT_TRUE(IsHfsScanSection("[hfsscan]"));
  EXPECT_FALSE(IsHfsScanSection("[hfsscan"));
  EXPECT_FALSE(IsHfsScanSection("[HFSSCAN]"));
  char16_t text[32];
  m->FormatProgress(-1, 0, text, 32);
  EXPECT_EQ(std::u16string(text), u"HFS:0");
  m->GetName(text, 32);
  EXPECT_EQ(std::u16string(text), u"HFS");
  // An idle call with nothing found calculates nothing and ends at once.
  m->active = true;
  EXPECT_FALSE(m->ProcessBlock(ScanBlock::Between()));
  EXPECT_FALSE(m->Busy());
  // The calculation commands: nothing to calculate without runs, and the
  // menu's commands only for the selected module.
  EXPECT_FALSE(m->HandleCommand(0, kCmdScanRecalcRequest, true));
  EXPECT_FALSE(m->HandleCommand(0, kCmdScanRecalcFsVolumes, true));
  EXPECT_FALSE(m->HandleCommand(0, kCmdScanRecalcVolume, true));
  EXPECT_FALSE(m->HandleCommand(0, kCmdOk, true));
  DeviceScanStateFree(*s);
}

}  // namespace
}  // namespace zova
