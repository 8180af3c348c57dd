#include "fs/hfs/hfs_volume.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "fs/common/fixture_listing_test_support.h"
#include "fs/common/progress_test_support.h"
#include "fs/common/volume_tree_test_support.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_test_volume.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/recovery_options.h"
#include "volume/recovery_walk_test_support.h"
#include "volume/row_texts.h"
#include "volume/scan_results_test_support.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_description.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

struct HfsFixture {
  const char* image;  // .xz fixture
  const char* stem;   // its listings
  // SetUp multiplies this by 512, so 136 opens the volume at byte 69632 of the image; 0 means that
  // the image begins with the volume.
  int64_t sector;     // of the volume, in 512-byte sectors
};

const HfsFixture kFixtures[] = {
    {"external/dfvfs/hfsplus.raw.xz", "external/dfvfs/hfsplus", 0},
    {"local/hfsplus.img.xz", "local/hfsplus", 0},
    {"local/hfsplus-hybrid-apm512.iso.xz", "local/hfsplus-hybrid-apm512", 136},
    {"local/hfsplus-hybrid-apm2048.iso.xz", "local/hfsplus-hybrid-apm2048", 136},
};

// The Sleuth Kit lists the volume's own files and private folders in the
// root; the volume keeps them in "$MetaData", named as the file system's
// own files, NUL units shown as "_". The bad-block file is not listed.
std::string ExpectedPath(std::string path) {
  // "$BadBlockFile" has no entry, so callers must drop that name before they ask for its path.
  static const std::map<std::string, std::string> kSpecial = {
      {"$ExtentsFile", "HFSExtentsFile"},     {"$CatalogFile", "HFSCatalogFile"},
      {"$AllocationFile", "HFSAllocationFile"}, {"$AttributesFile", "HFSAttributesFile"},
      {"$StartupFile", "HFSStartupFile"}};
  // An exact match is needed here, so "$CatalogFile" becomes "/$MetaData/HFSCatalogFile" while an
  // ordinary file whose name begins with "$" falls through to the root.
  if (const auto it = kSpecial.find(path); it != kSpecial.end()) return "/$MetaData/" + it->second;
  if (path.find("HFS+ Private") != std::string::npos) {
    // The four leading NUL units appear as "^^^^" in the fls text, so "^^^^HFS+ Private Data"
    // becomes "/$MetaData/____HFS+ Private Data". The length stays the same, four characters for
    // four.
    if (path.rfind("^^^^", 0) == 0) path = "____" + path.substr(4);
    if (path.back() == '^') path += 'M';  // fls's '^' for the carriage return, which the listing shows as "^M"
    return "/$MetaData/" + path;
  }
  return "/" + path;
}

// Opens the fixture's image afresh for each test, so a test may assemble the view without
// affecting the next one.
class HfsVolumeFixture : public ::testing::TestWithParam<HfsFixture> {
 protected:
  // The assertion is fatal, and GoogleTest skips the test body after a fatal failure in SetUp, so
  // the bodies use open_->volume() without a null check.
  void SetUp() override {
    image_ = folder_.Unpack(GetParam().image, "volume.img");
    open_ = std::make_unique<test::HfsImageVolume>(image_, GetParam().sector * 512);
    ASSERT_NE(open_->volume(), nullptr);
  }
  std::string Listing(const char* suffix) { return test::ReadText(std::string(GetParam().stem) + suffix); }

  // Declared before open_, so it is destroyed after the volume whose image lies in it.
  test::TempFolder folder_{"zova-hfs-volume"};
  std::filesystem::path image_;
  std::unique_ptr<test::HfsImageVolume> open_;
};

// Collects the volume's paths from an fls listing that may cover several partitions of one image.
// Lines count while the current section is HFS+, and each path goes through ExpectedPath to take
// the form that Walk gives.
std::set<std::string> FlsPaths(const std::string& text) {
  std::set<std::string> paths;
  const std::regex header(R"(^# HFS\+ partition .*)");
  // Starts as true because a listing of a bare volume has no partition header to switch it on.
  bool hfs = true;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A partition header decides for all lines up to the next one, so the files of another
    // partition in a hybrid image stay out of the set.
    if (line.rfind("# ", 0) == 0 && line.find("partition") != std::string::npos) hfs = std::regex_match(line, header);
    if (line.rfind("# ISO 9660", 0) == 0) hfs = false;
    if (!hfs || line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // fls marks deleted entries with " * ", and the walk is compared with the existing files
    // alone. A line without a tab holds no path.
    if (tab == std::string::npos || line.find(" * ") != std::string::npos) continue;
    const std::string path = line.substr(tab + 1);
    if (path != "$BadBlockFile") paths.insert(ExpectedPath(path));
  }
  return paths;
}

// Compares whole sets, so a path that the volume adds fails the test as surely as one that it
// misses. "/$MetaData" itself is taken out because the fls listing has no such folder, though its
// contents are compared.
TEST_P(HfsVolumeFixture, TreeListsAsFlsDoes) {
  std::set<std::string> got;
  for (const auto& [path, item] : open_->Walk())
    if (path != "/$MetaData") got.insert(path);
  const std::set<std::string> expected = FlsPaths(Listing(".fls.txt"));
  // Guards against a listing that was not read or parsed: an empty set would otherwise equal an
  // empty walk.
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(got, expected);
}

TEST_P(HfsVolumeFixture, ContentsMatchTheirMd5sInBothViews) {
  // The plain pass comes first because both passes use the same open volume, and the view stays
  // assembled from the second pass on.
  for (const bool assembled : {false, true}) {
    SCOPED_TRACE(assembled ? "assembled" : "plain");
    if (assembled) {
      ASSERT_TRUE(open_->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
    }
    const auto items = open_->Walk();
    const std::string text = Listing(".md5.txt");
    // With no ISO 9660 section, find returns npos and substr keeps the whole text, so bare and
    // hybrid images share this line.
    const std::string hfs = text.substr(0, text.find("# ISO 9660"));
    const auto rows = test::ParseMd5Listing(hfs, 0);
    ASSERT_FALSE(rows.empty());
    for (const test::Md5Row& row : rows) {
      if (row.path == "$BadBlockFile") continue;
      const auto it = items.find(ExpectedPath(row.path));
      // Fatal, because the lines below dereference the iterator.
      ASSERT_NE(it, items.end()) << row.path;
      EXPECT_EQ(it->second.size, int64_t(row.size)) << row.path;
      EXPECT_EQ(open_->Md5(it->second.id), row.md5) << row.path;
      // Files that the catalog lists must keep the state '-' in the assembled view too.
      EXPECT_EQ(it->second.state, '-') << row.path;
    }
  }
}

// The recovery engine's walk over the whole volume: each file's data as the
// copy opens it, and its further streams, by name.
std::map<std::string, std::string> RecoveryWalk(HfsVolume& volume, RecoveryOptions& o) {
  // Keyed by the bare name without its folder, which is why the caller looks up the part of the
  // path after the last slash.
  std::map<std::string, std::string> md5s;
  test::RecoveryWalkFiles(volume, o, [&](VfsItemId item, ItemFileRecord& record) {
    FileRef ref;
    // The options carry a pointer to this local reference while the entry and its streams are
    // opened. It is set back to null below, since ref ends with the callback and the options live
    // on.
    o.fileRef = &ref;
    if (volume.VolumeReadItemEntry(item, 0, &record, 0, &ref, &o)) {
      md5s[test::Utf8(record.name)] = test::HfsImageVolume::DataMd5(ref);
      // Each further stream overwrites record, name included, so the same record.name gives a new
      // key such as "a_resourcefork:resfork". The first call passes true to begin the enumeration
      // and later calls pass false to continue it.
      for (bool first = true; volume.FsVolumeNextExtraStream(o, first, &record); first = false)
        if (volume.FsVolumeOpenExtraStream(o)) md5s[test::Utf8(record.name)] = test::HfsImageVolume::DataMd5(ref);
    }
    // Runs whether or not the entry could be read, so each path through the callback closes what
    // it opened.
    FileRefClose(ref);
    o.fileRef = nullptr;
  });
  return md5s;
}

// Checks that the walk meets the files of the MD5 listing and that the data opened for recovery
// has the listed MD5. The root is opened before the walk begins.
TEST_P(HfsVolumeFixture, RecoveryWalkTakesEveryFile) {
  RecoveryOptions o;
  o.volume = open_->volume();
  o.selection = kStateMaskStates;
  o.filterCheck = 1;
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  VolumeOpenNode(*open_->volume(), kVfsRootNode, 0);
  const std::map<std::string, std::string> all = RecoveryWalk(*open_->volume(), o);
  const std::string text = Listing(".md5.txt");
  for (const test::Md5Row& row : test::ParseMd5Listing(text.substr(0, text.find("# ISO 9660")), 0)) {
    // Names that begin with "$" are the volume's own files and are left out of this comparison.
    if (row.path[0] == '$') continue;
    const std::string name = row.path.substr(row.path.rfind('/') + 1);
    // The word "missing" takes the place of an MD5 for an absent file, so the test reports the
    // path and goes on with the next row where at() would throw.
    EXPECT_EQ(all.count(name) ? all.at(name) : "missing", row.md5) << row.path;
  }
  // The stream is checked for the one fixture known to hold a_resourcefork; its MD5 is the one
  // that ResourceForkIsOfferedAsAStream expects as well.
  if (std::string(GetParam().stem) == "external/dfvfs/hfsplus") {
    EXPECT_EQ(all.count("a_resourcefork:resfork") ? all.at("a_resourcefork:resfork") : "missing",
              "53bda94f4eadbce7b92fbec603de3103");
  }
}

// Three TEST_P bodies over four fixtures give twelve tests. A new entry in kFixtures needs both
// listings, .fls.txt and .md5.txt, under its stem.
INSTANTIATE_TEST_SUITE_P(Fixtures, HfsVolumeFixture, ::testing::ValuesIn(kFixtures));

// Walks the stream enumeration by hand for a file with a resource fork and for one without, so
// that both the offer and its absence are checked.
TEST(HfsVolumeTest, ResourceForkIsOfferedAsAStream) {
  test::TempFolder folder("zova-hfs-resfork");
  test::HfsImageVolume open(folder.Unpack("external/dfvfs/hfsplus.raw.xz", "volume.img"), 0);
  ASSERT_NE(open.volume(), nullptr);
  EXPECT_EQ(std::u16string(open.params().volumeName), u"hfsplus_test");
  const auto items = open.Walk();
  HfsVolume& volume = *open.volume();
  for (const char* path : {"/a_directory/a_resourcefork", "/a_directory/a_file"}) {
    SCOPED_TRACE(path);
    const bool hasFork = std::string(path).find("resource") != std::string::npos;
    FileRef ref;
    ItemFileRecord entry;
    ASSERT_TRUE(volume.VolumeReadItemEntry(items.at(path).id, 0, &entry, 0, &ref, nullptr));
    RecoveryOptions options;
    options.fileRef = &ref;
    // For a_file the very first call must return false; for a_resourcefork it returns true and
    // turns entry into the description of the stream.
    ASSERT_EQ(volume.FsVolumeNextExtraStream(options, true, &entry), hasFork);
    if (hasFork) {
      EXPECT_EQ(std::u16string(entry.name), u"a_resourcefork:resfork");
      // The length covers "a_resourcefork", 14 units, and not the ":resfork" after it, although
      // the name holds all 22 units.
      EXPECT_EQ(entry.nameLength, 14);
      EXPECT_EQ(entry.size, 17);
      ASSERT_TRUE(volume.FsVolumeOpenExtraStream(options));
      EXPECT_EQ(test::HfsImageVolume::DataMd5(ref), "53bda94f4eadbce7b92fbec603de3103");
      // Once the stream is open, the handle must give the stream's name too and not that of the
      // file alone.
      char16_t name[64];
      ref.reader->GetHandleName(ref.handle, name, 64, true, false);
      EXPECT_EQ(std::u16string(name), u"a_resourcefork:resfork");
      // The resource fork is the one further stream, so continuing the enumeration ends it.
      EXPECT_FALSE(volume.FsVolumeNextExtraStream(options, false, &entry));
    }
    FileRefClose(ref);
  }
}

// The HFS+ scanner's runs of nodes as the volume reads them.
class FoundRuns : public ScanModule, public HfsFoundVolumes {
 public:
  // This kind is what ScanWithHfs::FindModule compares with, so the two must agree for the volume
  // to get these runs. The other overrides give empty answers, as the tests supply runs and
  // nothing else.
  int32_t Kind() const override { return kHfsScanKind; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  int64_t ItemField(int32_t, int32_t) const override { return 0; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}
  bool FoundVolume(int32_t, HfsFoundVolume&) const override { return false; }
  int32_t FoundRunCount() const override { return int32_t(runs.size()); }
  // Refuses numbers outside the list and leaves out untouched then; n counts from 0 and is the
  // number shown after a found file's name.
  bool FoundRun(int32_t n, HfsFoundRun& out) const override {
    if (n < 0 || size_t(n) >= runs.size()) return false;
    out = runs[size_t(n)];
    return true;
  }
  // Filled by the test before the view is assembled. The order matters, since a run's place here
  // is its number.
  std::vector<HfsFoundRun> runs;
};

// Offers one module for the HFS+ kind and null for other kinds. With module left null it acts as a
// device that was not scanned for HFS+.
class ScanWithHfs : public test::FakeScan {
 public:
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kHfsScanKind ? module : nullptr;
  }
  ScanModule* module = nullptr;
};

// The fixture grown by 24 blocks, its catalog leaf (node 1 of 4096 bytes at
// block 1) copied to block 80 with README.TXT renamed README.OLD.
constexpr uint32_t kBlock = 2048;
// A node spans two blocks, so the catalog's header node fills blocks 1 and 2 and its leaf, node 1,
// blocks 3 and 4.
constexpr uint32_t kNode = 4096;
// Byte 163840, in the grown part: the fixture has blocks 0 to 75 and the copy ends with block 99.
constexpr int64_t kSeededLeaf = 80 * kBlock;
std::filesystem::path SeededCopy(test::TempFolder& folder) {
  std::vector<uint8_t> b = test::ReadBytes(folder.Unpack("local/hfsplus.img.xz", "seeded.img"));
  // Bytes 6144 to 10239 of the image, the leaf after the 4096-byte header node.
  std::vector<uint8_t> leaf(b.begin() + kBlock + kNode, b.begin() + kBlock + 2 * kNode);
  const std::u16string from = u"README.TXT", to = u"README.OLD";
  // Goes over the leaf byte by byte and renames each occurrence, not just the first. The bound
  // keeps the 20 bytes of a ten-unit name inside the leaf.
  for (size_t i = 0; i + 2 * from.size() <= leaf.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < from.size() && same; ++k)
      same = leaf[i + 2 * k] == (from[k] >> 8) && leaf[i + 2 * k + 1] == (from[k] & 0xFF);
    if (!same) continue;
    // Names are big-endian UTF-16, so the low byte is the second of each pair; the high bytes are
    // 0 for both names already. Equal lengths keep the record sizes and offsets in the node valid.
    for (size_t k = 0; k < to.size(); ++k) leaf[i + 2 * k + 1] = uint8_t(to[k]);
  }
  const uint32_t total = 76 + 24;
  b.resize(size_t(total) * kBlock, 0);
  // The total block count lies 44 bytes into the volume header at byte 1024, big-endian: 100 is
  // written as 00 00 00 64. Without it the new blocks would lie outside the volume.
  for (int i = 0; i < 4; ++i) b[1024 + 44 + size_t(i)] = uint8_t(total >> (24 - 8 * i));
  std::copy(leaf.begin(), leaf.end(), b.begin() + kSeededLeaf);
  // HFS+ keeps an alternate volume header 1024 bytes before the end, which has moved. The copy is
  // made after the block count is changed so that both headers agree.
  std::copy(b.begin() + 1024, b.begin() + 1536, b.end() - 1024);
  folder.WriteBytes("seeded.img", b);
  return folder / "seeded.img";
}

// A found run's leaf lists in the assembled view with the found mark and the
// run's number after the name, and its record opens where the run lies; a
// run over the catalog's own nodes adds nothing the catalog did not.
TEST(HfsVolumeTest, FoundRunListsItsFilesAsFound) {
  test::TempFolder folder("zova-hfs-found");
  FoundRuns found;
  // Run 0 covers the catalog's two nodes from block 1 and run 1 the seeded leaf, so the file
  // listed from the leaf must show the number 1.
  found.runs = {HfsFoundRun{kBlock, 2, kNode}, HfsFoundRun{kSeededLeaf, 1, kNode}};
  ScanWithHfs scan;
  scan.module = &found;
  test::HfsImageVolume open(SeededCopy(folder), 0);
  ASSERT_NE(open.volume(), nullptr);
  HfsVolume& volume = *open.volume();
  EXPECT_FALSE(open.Walk().count("/README.OLD")) << "the plain view reads the catalog alone";
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  const auto items = open.Walk();
  int32_t copies = 0;
  // A node of -1 means not found, which the ASSERT_GE below turns into a failure before the id is
  // used.
  VfsItemId old{-1, -1};
  for (const auto& [path, item] : items) {
    if (path.ends_with("/README.OLD")) old = item.id;
    copies += path.ends_with("/README.TXT");
  }
  EXPECT_EQ(copies, 1) << "the run over the catalog's nodes is skipped";
  ASSERT_GE(old.node, 0);
  EXPECT_EQ(items.at("/README.TXT").state, '-');
  HfsItemInfo info;
  ASSERT_TRUE(volume.HfsReadItem(old, info));
  EXPECT_EQ(info.source, kHfsSourceFoundRun + 1);
  // The copied leaf changed the name and nothing else, so both records lead to the same data.
  EXPECT_EQ(open.Md5(old), open.Md5(items.at("/README.TXT").id));
  char16_t text[64] = {};
  std::u16string shown(text, size_t(volume.VolumeColumnText(info, kColumnName, text, 64)));
  // The column text may hold control characters beside the visible ones; they are removed before
  // the comparison.
  std::erase_if(shown, [](char16_t c) { return c < u' '; });
  EXPECT_EQ(shown, u"README.OLD [1]");
  FileRef record;
  ASSERT_TRUE(volume.FsViewOpenItemRecord(old, 0, 0, &record));
  const SectorRangeHandle* range = AsSectorRange(record.handle);
  ASSERT_NE(range, nullptr);
  // The record opens on the run itself and not on the catalog, so its position is 0, the run's
  // first node, where the catalog's own leaf has position 1.
  EXPECT_EQ(range->start, kSeededLeaf);
  EXPECT_EQ(range->unit, int32_t(kNode));
  EXPECT_EQ(record.editorPosition, 0);
  EXPECT_EQ(record.editorField, int32_t(info.recordOffset));
  EXPECT_EQ(record.requestedViewType, kHfsKindCatalogNode);
  FileRefClose(record);
  // Without a scan: nothing found.
  scan.module = nullptr;
  // Assembling again must drop what the earlier assembly took from the runs.
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  for (const auto& [path, item] : open.Walk()) EXPECT_FALSE(path.ends_with("/README.OLD")) << path;
}

// The runs a question chose, as the volume's fragment selection holds them.
class ChosenRuns : public FsFragmentSelection {
 public:
  // Keeps a reference to the module, which must therefore outlive the selection.
  ChosenRuns(ScanModule& module, std::vector<Item> items) : module_(module), items_(std::move(items)) {}
  int32_t ItemCount() const override { return int32_t(items_.size()); }
  // The index is not checked, so callers stay below ItemCount().
  Item ItemLookup(int32_t i) const override { return items_[size_t(i)]; }
  int32_t CellText(int32_t, int32_t, char16_t* out, int32_t capacity) const override {
    if (capacity > 0) out[0] = 0;
    return 0;
  }
  ScanModule* Module() const override { return &module_; }
  int32_t ViewMode() const override { return 0; }
  void SaveMarks() override {}
  void RestoreMarks() override {}

 private:
  ScanModule& module_;
  std::vector<Item> items_;
};

// The open question answered with a mode; the record it was asked with.
class ModeAnswer : public VolumeViews {
 public:
  // Registers itself as the global volume views and the destructor clears them, so the question is
  // answered just as long as this object lives.
  explicit ModeAnswer(VfsOpenMode mode) : mode_(mode) { SetVolumeViews(this); }
  ~ModeAnswer() override { SetVolumeViews(nullptr); }
  // Keeps a copy of the options for the test to inspect, writes the mode into the shared state and
  // returns true, as a user who confirms the dialog would.
  bool OpenVolumeModeDialog(void*, VfsAssemblyOptions& options, uint32_t) override {
    asked = options;
    if (options.state) options.state->chosenMode = int32_t(mode_);
    return true;
  }
  VfsAssemblyOptions asked;

 private:
  VfsOpenMode mode_;
};

// The open question sees the device's HFS+ scan with its runs and the
// volume's selection, and no found level of the volume's own (its default
// classes apply). The assembly reads the runs the question chose, none when
// it chose the file system's own results, and those that fit the volume
// only when no question chose any.
TEST(HfsVolumeTest, TheQuestionChoosesTheFoundRunsRead) {
  test::TempFolder folder("zova-hfs-chosen");
  FoundRuns found;
  found.runs = {HfsFoundRun{kBlock, 2, kNode}, HfsFoundRun{kSeededLeaf, 1, kNode}};
  // The module is still null here, so the first options show the volume without a scan.
  ScanWithHfs scan;
  test::HfsImageVolume open(SeededCopy(folder), 0);
  ASSERT_NE(open.volume(), nullptr);
  HfsVolume& volume = *open.volume();
  VfsAssemblyOptions alone;
  volume.VolumeGetVfsOptions(alone);
  EXPECT_EQ(alone.scanKind, kHfsScanKind) << "a scan from the question scans for HFS+";
  EXPECT_EQ(alone.scanModule, nullptr);
  EXPECT_EQ(alone.fragmentTable, nullptr);
  // The options point at the volume's own holder, so a selection put into volume.fragments later
  // is seen through the same pointer.
  EXPECT_EQ(alone.selection, &volume.fragments);
  EXPECT_NE(alone.state, nullptr);
  scan.module = &found;
  VfsAssemblyOptions withScan;
  volume.VolumeGetVfsOptions(withScan);
  EXPECT_EQ(withScan.scanModule, &found);
  EXPECT_NE(withScan.fragmentTable, nullptr) << "the runs, for $FSFragments";
  EXPECT_EQ(withScan.defaultLevel, 0) << "no found level";

  using Item = FsFragmentSelection::Item;
  // One answer to the question and its outcome. Each item in chosen pairs a run number with
  // whether that run was ticked.
  struct Case {
    const char* what;
    VfsOpenMode mode;
    std::vector<Item> chosen;  // empty: no selection
    bool seeded;               // the seeded leaf's README.OLD is listed
  };
  // In the third case the seeded run is ticked and still must not be read, because the mode
  // decides before the selection does.
  const Case cases[] = {
      {"the seeded run chosen", VfsOpenMode::Custom, {{0, false}, {1, true}}, true},
      {"the seeded run left out", VfsOpenMode::Custom, {{0, true}, {1, false}}, false},
      {"the own results only", VfsOpenMode::PureResults, {{1, true}}, false},
      {"no question chose any", VfsOpenMode::Default, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ModeAnswer> answer;
    // The answer is created before the assembly that asks for it and goes at the end of the pass,
    // so the last case runs with no views registered.
    if (!c.chosen.empty()) {
      answer = std::make_unique<ModeAnswer>(c.mode);
      volume.fragments = std::make_unique<ChosenRuns>(found, c.chosen);
    } else {
      // Removes the selection that the case before left behind, which would otherwise count as a
      // choice.
      volume.fragments.reset();
    }
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
    if (answer) {
      EXPECT_EQ(answer->asked.scanModule, &found);
    }
    bool seeded = false;
    for (const auto& [path, item] : open.Walk()) seeded = seeded || path.ends_with("/README.OLD");
    EXPECT_EQ(seeded, c.seeded);
  }
}

// Runs are numbered on however many there are: the seeded leaf as the
// last of thousands of runs lists as that run and opens where it lies.
TEST(HfsVolumeTest, TheLastOfManyRunsKeepsItsNumber) {
  test::TempFolder folder("zova-hfs-runs");
  // Blocks 78 and 79, just before the seeded leaf. They are zeros from the resize, so these runs
  // list no files.
  constexpr int64_t kZeroNode = 78 * kBlock;  // of the grown part
  constexpr uint32_t kEmptyRuns = 9000;
  FoundRuns found;
  found.runs.assign(kEmptyRuns, HfsFoundRun{kZeroNode, 1, kNode});
  found.runs.push_back(HfsFoundRun{kSeededLeaf, 1, kNode});
  ScanWithHfs scan;
  scan.module = &found;
  test::HfsImageVolume open(SeededCopy(folder), 0);
  ASSERT_NE(open.volume(), nullptr);
  HfsVolume& volume = *open.volume();
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  // Runs that yield nothing keep their place in the list; dropping them would shift the seeded run
  // away from number 9000.
  ASSERT_EQ(volume.foundRuns().size(), size_t(kEmptyRuns) + 1);
  VfsItemId old{-1, -1};
  for (const auto& [path, item] : open.Walk())
    if (path.ends_with("/README.OLD")) old = item.id;
  ASSERT_GE(old.node, 0);
  HfsItemInfo info;
  ASSERT_TRUE(volume.HfsReadItem(old, info));
  EXPECT_EQ(info.source, kHfsSourceFoundRun + kEmptyRuns);
  // The node index counts within the run and not across all of them.
  EXPECT_EQ(info.nodeIndex, 0u);
  char16_t text[64] = {};
  std::u16string shown(text, size_t(volume.VolumeColumnText(info, kColumnName, text, 64)));
  std::erase_if(shown, [](char16_t c) { return c < u' '; });
  const std::string number = std::to_string(kEmptyRuns);
  // The digits are ASCII, so they can be widened char by char, giving "README.OLD [9000]".
  EXPECT_EQ(shown, u"README.OLD [" + std::u16string(number.begin(), number.end()) + u"]");
  FileRef record;
  ASSERT_TRUE(volume.FsViewOpenItemRecord(old, 0, 0, &record));
  const SectorRangeHandle* range = AsSectorRange(record.handle);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->start, kSeededLeaf);
  FileRefClose(record);
}

// A folder's records end at the end of the leaf chain, which must be the
// header's last leaf: a chain that ends before it lost nodes.
TEST(HfsVolumeTest, FolderEndingBeforeTheLastLeafIsAReadError) {
  test::TempFolder folder("zova-hfs-lastleaf");
  // The fixture's one leaf is node 1, so 1 is the right value and serves as the control, while 0
  // and 7 name leaves that the chain does not end with.
  for (const uint32_t lastLeaf : {1u, 0u, 7u}) {
    SCOPED_TRACE(lastLeaf);
    // Unpacked again in each pass, so that every value is patched into an unchanged image.
    const std::filesystem::path image = folder.Unpack("local/hfsplus.img.xz", "volume.img");
    std::vector<uint8_t> bytes = test::ReadBytes(image);
    // The catalog starts at block 1 (2048-byte blocks); its header's last leaf.
    constexpr size_t kLastLeaf = 2048 + 28;
    // Byte 28 of the header node is 14 bytes of node descriptor plus 14 bytes into the header
    // record. The value is big-endian, so 7 is stored as 00 00 00 07.
    bytes[kLastLeaf] = uint8_t(lastLeaf >> 24);
    bytes[kLastLeaf + 1] = uint8_t(lastLeaf >> 16);
    bytes[kLastLeaf + 2] = uint8_t(lastLeaf >> 8);
    bytes[kLastLeaf + 3] = uint8_t(lastLeaf);
    folder.WriteBytes("volume.img", bytes);
    test::HfsImageVolume open(image, 0);
    ASSERT_NE(open.volume(), nullptr);
    FsStatus status = kFsOk;
    open.volume()->VolumeLoadChildren(kVfsRootNode, 0, status);
    // The error comes back through status and does not discard the records already read, as the
    // next check shows.
    EXPECT_EQ(status == kFsOk, lastLeaf == 1);
    EXPECT_TRUE(open.Walk().count("/README.TXT")) << "what was read stays listed";
  }
}

// The slots every assembling volume has: its record described, All Found
// and the go-to commands enabled, an item's catalog record for the go-to
// commands, and no folder read again once the view is assembled.
TEST(HfsVolumeTest, SharedSlotsDescribeEnableAndFilter) {
  // Must exist before VfsEnableCommands, since the enabled commands are read back from it.
  test::CommandViews views;
  test::TempFolder folder("zova-hfs-slots");
  test::HfsImageVolume open(folder.Unpack("local/hfsplus.img.xz", "volume.img"), 0);
  ASSERT_NE(open.volume(), nullptr);
  HfsVolume& volume = *open.volume();
  VolumeDescription d;
  ASSERT_TRUE(volume.VfsDescribeVolume(d));
  // Compares addresses: the description refers to the reader's own parameters and not to a copy.
  EXPECT_EQ(d.params, &volume.reader().params());
  EXPECT_EQ(d.paramsSize, 968u);
  EXPECT_EQ(d.recordView, kHfsKindVolumeHeader);
  EXPECT_EQ(d.size, 76 * 2048);
  volume.VfsEnableCommands(nullptr);
  for (uint16_t c : {uint16_t(0x1297), uint16_t(0x1440), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;

  const auto items = open.Walk();
  FileRef record;
  ASSERT_TRUE(volume.FsViewOpenItemRecord(items.at("/README.TXT").id, 0, 0, &record));
  EXPECT_EQ(record.requestedViewType, kHfsKindCatalogNode);
  EXPECT_EQ(record.editorPosition, 1) << "the catalog leaf";
  EXPECT_GT(record.editorField, 0);
  FileRefClose(record);
  // The "$MetaData" folder is not in the catalog, so there is no record to open.
  EXPECT_FALSE(volume.FsViewOpenItemRecord({kVfsMetaDataNode, kNodeItself}, 0, 0, &record));

  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  // Set to true beforehand, so the check below shows that the call itself cleared it.
  bool aborted = true;
  EXPECT_FALSE(volume.FsViewExpandNode(kVfsRootNode, 0, aborted, false, true));
  EXPECT_FALSE(aborted);
}

}  // namespace
}  // namespace zova
