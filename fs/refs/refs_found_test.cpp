// Found results of the ReFS volume: the found-page index over a table of
// its own, and volumes that tools/refsgen generates with their metadata
// pages found by classifying every sector (an older directory page, a
// deleted directory, both container-table copies zeroed).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_found_index.h"
#include "fs/refs/refs_found_test_support.h"
#include "fs/refs/refs_reader_nav.h"
#include "fs/refs/refs_test_disk.h"
#include "fs/refs/refs_volume.h"
#include "volume/row_texts.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_tree_walk.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

using refs_test::GeneratedDisk;

// Found pages given as a list; a page fits when its signature is 1.
class PageList : public RefsFoundPageTable {
 public:
  struct Entry {
    int64_t position = 0;
    RefsPageInfo info;
    std::vector<uint64_t> children;
  };
  int32_t FoundPageCount() const override { return int32_t(pages.size()); }
  RefsFoundPage FoundPage(int32_t n) const override {
    const Entry& e = pages[size_t(n)];
    return RefsFoundPage{e.position, e.info, e.children};
  }
  int32_t FoundPageAt(int64_t position) const override {
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i].position == position) return int32_t(i);
    return -1;
  }
  bool FoundPageFits(const RefsParams&, int32_t n) const override { return pages[size_t(n)].info.volumeSignature == 1; }
  int32_t Add(uint64_t table, RefsPageKind kind, uint8_t level, uint64_t cluster, uint64_t sequence,
              uint8_t flags = 0, std::vector<uint64_t> children = {}, bool fits = true) {
    Entry e;
    e.position = int64_t(pages.size()) * 16384;
    e.info.tableId = table;
    e.info.kind = kind;
    e.info.level = level;
    e.info.pageCluster = cluster;
    e.info.sequence = sequence;
    e.info.flags = flags;
    e.info.volumeSignature = fits ? 1 : 2;
    e.children = std::move(children);
    pages.push_back(std::move(e));
    return int32_t(pages.size() - 1);
  }
  std::vector<Entry> pages;
};

// A selection of the listed pages.
class Selection : public FsFragmentSelection {
 public:
  int32_t ItemCount() const override { return int32_t(items.size()); }
  Item ItemLookup(int32_t i) const override { return items[size_t(i)]; }
  int32_t CellText(int32_t, int32_t, char16_t*, int32_t) const override { return 0; }
  ScanModule* Module() const override { return nullptr; }
  int32_t ViewMode() const override { return 0; }
  void SaveMarks() override {}
  void RestoreMarks() override {}
  std::vector<Item> items;
};

std::vector<int32_t> List(const RefsFoundIndex& index, int32_t list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < index.ListCount(list); ++i) out.push_back(index.ListPage(list, i));
  return out;
}

TEST(RefsFoundIndexTest, ListsTakeDirectoryPagesOfUserTablesByKind) {
  PageList t;
  const int32_t system = t.Add(34, RefsPageKind::Directory, 0, 10, 1, kRefsInfoRoot);
  const int32_t root = t.Add(35, RefsPageKind::Directory, 0, 11, 7, kRefsInfoRoot);
  const int32_t olderRoot = t.Add(35, RefsPageKind::Directory, 0, 12, 3, kRefsInfoRoot);
  const int32_t foreign = t.Add(36, RefsPageKind::Directory, 0, 13, 1, kRefsInfoRoot, {}, false);
  const int32_t leaf = t.Add(0x700, RefsPageKind::Directory, 0, 20, 1);
  const int32_t names = t.Add(0x700, RefsPageKind::NameRecord, 2, 21, 1);
  const int32_t extents = t.Add(0x700, RefsPageKind::CompactExtents, 0, 22, 1);
  const int32_t ownName = t.Add(0x700, RefsPageKind::NameRecord, 0, 23, 1, kRefsInfoOwnName);
  const int32_t objects = t.Add(2, RefsPageKind::SystemTable, 0, 30, 1);
  RefsFoundIndex index;
  index.Build(t, nullptr, RefsParams{});
  ASSERT_TRUE(index.built());
  // Without a selection the pages that fit are kept; roots by sequence.
  EXPECT_EQ(List(index, kRefsRootsFit), (std::vector<int32_t>{olderRoot, root}));
  EXPECT_TRUE(List(index, kRefsRootsOther).empty());
  EXPECT_EQ(List(index, kRefsPagesFit), (std::vector<int32_t>{names, leaf}));
  EXPECT_EQ(List(index, kRefsOtherKindsFit), (std::vector<int32_t>{extents, ownName}));
  EXPECT_TRUE(index.Selected(leaf));
  EXPECT_FALSE(index.Selected(system));
  EXPECT_FALSE(index.Selected(objects));
  EXPECT_EQ(index.selectedOutside, 2);
  // A name-record page sorts with level -1, not its level byte.
  EXPECT_EQ(index.FindFoundPage(-1, false, 21, 0x700), names);
  EXPECT_EQ(index.FindFoundPage(2, false, 21, 0x700), -1);
  EXPECT_EQ(index.FindFoundPage(0, false, 20, 0x700), leaf);
  EXPECT_EQ(index.FindFoundPage(0, true, 22, 0x700), extents);
  EXPECT_EQ(index.FindFoundPage(0, false, 22, 0x700), -1);
  // A selection decides: the foreign root enters list 1, nothing else
  // is kept.
  Selection s;
  s.items = {{foreign, true}, {root, false}, {system, true}, {foreign, true}};
  index.Build(t, &s, RefsParams{});
  EXPECT_TRUE(List(index, kRefsRootsFit).empty());
  EXPECT_EQ(List(index, kRefsRootsOther), (std::vector<int32_t>{foreign}));
  EXPECT_FALSE(index.Selected(leaf));
  EXPECT_EQ(index.KeptPages(), (std::vector<int32_t>{foreign, system}));
}

TEST(RefsFoundIndexTest, ParentsRootsAndCollectedLeaves) {
  PageList t;
  const int32_t leafA = t.Add(0x700, RefsPageKind::Directory, 0, 100, 5);
  const int32_t leafB = t.Add(0x700, RefsPageKind::Directory, 0, 101, 5);
  const int32_t olderParent = t.Add(0x700, RefsPageKind::Directory, 1, 200, 4, 0, {100, 101});
  const int32_t parent = t.Add(0x700, RefsPageKind::Directory, 1, 201, 6, 0, {100, 101, 999});
  const int32_t top = t.Add(0x700, RefsPageKind::Directory, 2, 300, 6, 0, {201});
  const int32_t other = t.Add(0x701, RefsPageKind::Directory, 1, 200, 9, 0, {100});
  RefsFoundIndex index;
  index.Build(t, nullptr, RefsParams{});
  // The newest page one level up that lists the cluster, of the same table.
  EXPECT_EQ(index.FindFoundParent(leafA), parent);
  EXPECT_EQ(index.FindFoundParent(parent), top);
  EXPECT_EQ(index.FindFoundParent(top), -1);
  EXPECT_EQ(index.FoundRootOf(leafB), top);
  EXPECT_EQ(index.FoundRootOf(other), other);
  EXPECT_FALSE(index.FoundSubtreeUsed(top, leafA));
  // Collecting marks what it takes; a cluster no page stands for is missing.
  RefsCollectedPages c;
  index.CollectFoundLeaves(top, c);
  EXPECT_EQ(c.pages, (std::vector<int32_t>{top, parent, leafA, leafB}));
  EXPECT_EQ(c.leaves, 2);
  EXPECT_EQ(c.missingChildren, 1);
  EXPECT_EQ(index.usedPages, 4);
  EXPECT_TRUE(index.FoundSubtreeUsed(olderParent, -1));
  EXPECT_FALSE(index.FoundSubtreeUsed(olderParent, leafA) && !index.Used(leafB));
  RefsCollectedPages again;
  index.CollectFoundLeaves(olderParent, again);
  EXPECT_EQ(again.pages, (std::vector<int32_t>{olderParent}));
  EXPECT_EQ(again.leaves, 0);
  EXPECT_FALSE(index.MarkUsed(leafA));
}

TEST(RefsFoundIndexTest, PrivatePagesAreFoundByTheirKey) {
  PageList t;
  t.Add(0x700, RefsPageKind::Directory, 0, 100, 5);
  RefsFoundIndex index;
  index.Build(t, nullptr, RefsParams{});
  size_t at = 0;
  EXPECT_EQ(index.FindPrivatePage(0, at, 50, 0x701), -1);
  const int32_t first = index.AddPrivatePage(at, RefsPrivatePage{4096, 0x701, 50, 0, 0});
  EXPECT_EQ(index.FindPrivatePage(0, at, 40, 0x701), -1);
  const int32_t second = index.AddPrivatePage(at, RefsPrivatePage{8192, 0x701, 40, 0, 0});
  EXPECT_EQ(index.FindPrivatePage(0, at, 50, 0x701), first);
  EXPECT_EQ(index.FindPrivatePage(0, at, 40, 0x701), second);
  EXPECT_EQ(index.FindPrivatePage(1, at, 40, 0x701), -1);
  EXPECT_EQ(index.PrivateCount(), 2);
}

// Every sector of the image classified, as the scanner does.
struct ImagePages {
  explicit ImagePages(const std::filesystem::path& image) : bytes(Read(image)), pages(bytes), scan(&pages) {}
  static std::vector<uint8_t> Read(const std::filesystem::path& image) {
    std::ifstream f(image, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
  }
  std::vector<uint8_t> bytes;
  refs_test::ClassifiedPages pages;
  refs_test::ScanWithRefs scan;
};

// Path -> state and size of every item of the assembled view.
std::map<std::string, std::pair<char, int64_t>> Assembled(RefsVolume& v, bool withFound) {
  v.VolumeAssembleVfs(nullptr, kAssembleUpdate | (withFound ? kAssembleAllFound : 0));
  std::map<std::string, std::pair<char, int64_t>> items;
  VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { items[e.path] = {e.state, e.record.size}; });
  return items;
}

// Path -> size of the manifest lines (and of its "# TAG" lines).
std::map<std::string, int64_t> Manifest(const std::filesystem::path& file, const std::string& tag = "") {
  std::map<std::string, int64_t> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const bool note = line.rfind("# " + tag + "\t", 0) == 0;
    if (tag.empty() ? line.empty() || line[0] == '#' : !note) continue;
    if (note) line = line.substr(line.find('\t') + 1);
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    const std::string size = line.substr(a + 1, b - a - 1);
    rows[line.substr(0, a)] = size == "-" ? -1 : std::stoll(size);
  }
  return rows;
}

struct FoundCase {
  const char* args;
  // Version 1 writes a small folder's page as a name-record page: an
  // older one is no root page of a newer version, and is read whatever
  // the option says.
  bool olderPageIsRoot;
};

class RefsFoundVolumeTest : public ::testing::TestWithParam<FoundCase> {};

TEST_P(RefsFoundVolumeTest, OlderDirectoryPageGivesItsRemovedFile) {
  GeneratedDisk disk(std::string(GetParam().args) + " --case oldpage");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ImagePages scanned(disk.image());
  RefsVolume v(*disk.reader());
  auto items = Assembled(v, true);
  // Every live item once, as it is; the file only the older page names
  // with the removed mark.
  for (const auto& [path, size] : Manifest(disk.manifest())) {
    ASSERT_TRUE(items.count(path)) << path;
    EXPECT_EQ(items[path].first, '-') << path;
    if (size >= 0) {
      EXPECT_EQ(items[path].second, size) << path;
    }
  }
  const std::map<std::string, int64_t> older = Manifest(disk.manifest(), "older");
  ASSERT_EQ(older.size(), 1u);
  const std::string removed = older.begin()->first;
  ASSERT_TRUE(items.count(removed));
  EXPECT_EQ(items[removed], std::make_pair('*', older.begin()->second));
  // and "/$MetaData" with the scan's "/$MetaData/$FSFragments"
  EXPECT_EQ(items.size(), Manifest(disk.manifest()).size() + 3);
  // With "Process old dir. nodes" off the older root page is left out.
  v.customFlags &= ~kRefsCustomOldDirPages;
  items = Assembled(v, true);
  EXPECT_EQ(items.count(removed), GetParam().olderPageIsRoot ? 0u : 1u);
  EXPECT_TRUE(items.count("/docs/empty.bin"));
  // Without found results nothing of it either.
  v.customFlags |= kRefsCustomOldDirPages;
  EXPECT_FALSE(Assembled(v, false).count(removed));
  // With "Include Tech. Records" every page taken for the folder stands
  // in its listing: the live table's root and the older page.
  v.customFlags |= kRefsCustomTechRecords;
  Assembled(v, true);
  int32_t records = 0;
  for (int32_t n = kVfsRootNode; n < v.NodeCount(); ++n)
    for (int32_t e = 0; e < v.Row(n).entries.Count(); ++e) {
      if (!(v.Row(n).entries.At(e).word & kVfsEntryInvalid)) continue;
      ++records;
      RefsItemInfo info;
      ASSERT_TRUE(v.RefsReadItemEntry(VfsItemId{n, e}, info, nullptr));
      EXPECT_EQ(std::u16string(info.name).substr(0, 7), u"Node-0x");
    }
  EXPECT_GE(records, 2);
}

TEST_P(RefsFoundVolumeTest, DeletedDirectoryIsAFoundFolderWithItsFiles) {
  GeneratedDisk disk(std::string(GetParam().args) + " --case deleted-dir");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ImagePages scanned(disk.image());
  RefsVolume v(*disk.reader());
  const auto items = Assembled(v, true);
  const std::map<std::string, int64_t> found = Manifest(disk.manifest(), "found");
  ASSERT_EQ(found.size(), 4u);
  // Two files of one time and size are both there.
  for (const auto& [path, size] : found) {
    ASSERT_TRUE(items.count(path)) << path;
    EXPECT_NE(items.at(path).first, '-') << path;
    if (size >= 0) {
      EXPECT_EQ(items.at(path).second, size) << path;
    }
  }
  for (const auto& [path, size] : Manifest(disk.manifest())) EXPECT_EQ(items.at(path).first, '-') << path;
}

// The open question's record: the volume's own tables, the device's ReFS
// scan with its found pages and the volume's selection, state and boxes.
// The question's "pure FS results" keeps the found pages out of the tree.
class PureResultsViews : public VolumeViews {
 public:
  PureResultsViews() { SetVolumeViews(this); }
  ~PureResultsViews() override { SetVolumeViews(nullptr); }
  bool OpenVolumeModeDialog(void*, VfsAssemblyOptions& options, uint32_t) override {
    asked = options;
    if (options.state) options.state->chosenMode = int32_t(VfsOpenMode::PureResults);
    return true;
  }
  VfsAssemblyOptions asked;
};

TEST(RefsFoundVolumeTest, TheOpenQuestionSeesTheScanAndItsChoiceHolds) {
  GeneratedDisk disk("--version 1 --case deleted-dir");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  RefsVolume v(*disk.reader());
  VfsAssemblyOptions alone;
  v.VolumeGetVfsOptions(alone);
  EXPECT_EQ(alone.scanKind, kRefsScanKind) << "a scan from the question scans for ReFS";
  EXPECT_EQ(alone.scanModule, nullptr) << "no scan yet";
  EXPECT_TRUE(alone.pureResultsAvailable) << "the object table is there";
  EXPECT_EQ(alone.checkBoxCount, 3);
  EXPECT_EQ(alone.chosenCheckBoxes, int32_t(v.customFlags));
  EXPECT_EQ(alone.defaultLevel, kRefsFoundLevel);
  EXPECT_EQ(alone.foundViewMode, kRefsKindV1Page);
  EXPECT_EQ(alone.selection, &v.fragments);
  EXPECT_NE(alone.state, nullptr);

  ImagePages scanned(disk.image());
  VfsAssemblyOptions withScan;
  v.VolumeGetVfsOptions(withScan);
  EXPECT_EQ(withScan.scanModule, &scanned.pages);
  EXPECT_NE(withScan.fragmentTable, nullptr) << "the found pages, for $FSFragments";

  PureResultsViews views;
  const auto items = Assembled(v, true);
  EXPECT_EQ(views.asked.scanModule, &scanned.pages);
  for (const auto& [path, size] : Manifest(disk.manifest(), "found")) EXPECT_FALSE(items.count(path)) << path;
  for (const auto& [path, size] : Manifest(disk.manifest())) EXPECT_TRUE(items.count(path)) << path;
}

// The version 1 page that names "other.txt" (in the deleted folder) moved
// to a free page of the volume, its own place zeroed: the scan finds it
// away from its cluster's place. A file of it opens its table there.
constexpr int64_t kV1PageBytes = 16384;

bool MoveOtherTxtPage(const std::filesystem::path& image, int64_t& movedTo) {
  std::vector<uint8_t> bytes = ImagePages::Read(image);
  const std::u16string name = u"other.txt";
  std::vector<uint8_t> wide;
  for (char16_t c : name) wide.insert(wide.end(), {uint8_t(c), uint8_t(c >> 8)});
  const auto at = std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end());
  const int64_t pages = int64_t(bytes.size()) / kV1PageBytes;
  if (at == bytes.end() || pages < 2) return false;
  const int64_t from = int64_t(at - bytes.begin()) / kV1PageBytes * kV1PageBytes;
  // A free page, not the last (the boot record's copy ends the volume).
  movedTo = -1;
  for (int64_t n = pages - 2; n >= 0 && movedTo < 0; --n) {
    const auto first = bytes.begin() + n * kV1PageBytes;
    if (std::all_of(first, first + kV1PageBytes, [](uint8_t b) { return b == 0; })) movedTo = n * kV1PageBytes;
  }
  if (movedTo < 0) return false;
  std::copy_n(bytes.begin() + from, kV1PageBytes, bytes.begin() + movedTo);
  std::fill_n(bytes.begin() + from, kV1PageBytes, uint8_t(0));
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return true;
}

TEST(RefsFoundVolumeTest, AFileOfAPageFoundAwayOpensItsTableWhereFound) {
  int64_t movedTo = -1;
  GeneratedDisk disk("--version 1 --case deleted-dir",
                     [&](const std::filesystem::path& image) { return MoveOtherTxtPage(image, movedTo); });
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ImagePages scanned(disk.image());
  RefsVolume v(*disk.reader());
  Assembled(v, true);
  std::map<std::string, VfsItemId> ids;
  VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { ids[e.path] = e.id; });
  ASSERT_TRUE(ids.count("/removed-dir/other.txt")) << "from the moved page";
  auto* nav = dynamic_cast<RefsReaderNav*>(disk.reader());
  ASSERT_NE(nav, nullptr);
  FileRef data, editor;
  ASSERT_TRUE(v.VolumeReadItemEntry(ids.at("/removed-dir/other.txt"), 0, nullptr, 0, &data, nullptr));
  nav->editorFile = &editor;
  FileOffsetRequest request;
  request.file = &data;
  for (const uint16_t command : {kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdOpenAtFileOffset}) {
    SCOPED_TRACE(command);
    FileRefClose(editor);
    nav->FsReaderCommand(nullptr, ReaderCommand::OneOf<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdOpenAtFileOffset>(
                                      command, &request));
    const auto* range = dynamic_cast<const SectorRangeHandle*>(editor.handle);
    ASSERT_NE(range, nullptr) << "one page where it was found";
    EXPECT_EQ(range->start, movedTo);
    EXPECT_GT(editor.editorField, 0) << "the file's table in the page";
    EXPECT_EQ(editor.requestedViewType, kRefsKindV1Page);
  }
  nav->editorFile = nullptr;
  FileRefClose(editor);
  FileRefClose(data);
}

// A file of a found page names that page after its name, and its record
// opens in the editor on the device where the page was found.
TEST_P(RefsFoundVolumeTest, FoundRowsNameTheirPageAndOpenWhereFound) {
  GeneratedDisk disk(std::string(GetParam().args) + " --case deleted-dir");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ImagePages scanned(disk.image());
  RefsVolume v(*disk.reader());
  Assembled(v, true);
  std::map<std::string, VfsItemId> ids;
  VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { ids[e.path] = e.id; });
  const RefsParams& p = disk.reader()->params();
  int32_t checked = 0;
  for (const auto& [path, size] : Manifest(disk.manifest(), "found")) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(ids.count(path));
    RefsItemInfo info;
    ASSERT_TRUE(v.RefsReadItemEntry(ids.at(path), info, nullptr));
    const RefsSourcePage* source = v.SourcePage(info.code);
    ASSERT_NE(source, nullptr);
    if (source->foundPage < 0 || VfsItemIsNode(ids.at(path))) continue;
    ++checked;
    char16_t text[128] = {};
    std::u16string shown(text, size_t(v.VolumeColumnText(info, kColumnName, text, 128)));
    std::erase_if(shown, [](char16_t c) { return c < u' '; });
    const std::string n = std::to_string(source->foundPage);
    EXPECT_EQ(shown, std::u16string(info.name) + u" [" + std::u16string(n.begin(), n.end()) + u"]");
    // Too narrow for the page's number: the name alone.
    shown.assign(text, size_t(v.VolumeColumnText(info, kColumnName, text, int32_t(n.size()) + 6)));
    EXPECT_EQ(shown.find(u'['), std::u16string::npos);

    FileRef record;
    ASSERT_TRUE(v.FsViewOpenItemRecord(ids.at(path), 0, 0, &record));
    const int64_t page = v.foundIndex().Page(source->foundPage).position;
    int64_t shownAt = -1;
    if (const auto* range = dynamic_cast<const SectorRangeHandle*>(record.handle); range && range->start == page)
      shownAt = range->start + record.editorPosition * range->unit;
    else
      shownAt = p.volumeStart + record.editorPosition * int64_t(p.clusterSize);
    EXPECT_EQ(shownAt, page);
    EXPECT_EQ(record.editorField, int32_t(info.recordOffset));
    FileRefClose(record);
  }
  EXPECT_GT(checked, 0) << "files of the deleted directory's found page";
}

// A found superblock or checkpoint opened from the found results shows as
// one; other pages keep the view they were given.
TEST_P(RefsFoundVolumeTest, FoundSuperblocksAndCheckpointsOpenAsSuch) {
  GeneratedDisk disk(std::string(GetParam().args) + " --case basic");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ImagePages scanned(disk.image());
  RefsVolume v(*disk.reader());
  std::set<int32_t> shown;
  for (int32_t n = 0; n < scanned.pages.FoundPageCount(); ++n) {
    FileRef file;
    file.requestedViewType = -1;
    v.VolumeFoundEntryDetails(n, file);
    const RefsPageKind kind = scanned.pages.FoundPage(n).info.kind;
    const int32_t want = kind == RefsPageKind::Superblock   ? kRefsKindSuperblock
                         : kind == RefsPageKind::Checkpoint ? kRefsKindCheckpoint
                                                            : -1;
    EXPECT_EQ(file.requestedViewType, want) << n;
    shown.insert(file.requestedViewType);
  }
  // The scan tells version 3 superblocks and checkpoints by their headers.
  if (disk.reader()->params().version3) {
    EXPECT_TRUE(shown.count(kRefsKindSuperblock));
    EXPECT_TRUE(shown.count(kRefsKindCheckpoint));
  }
  FileRef outside;
  v.VolumeFoundEntryDetails(scanned.pages.FoundPageCount(), outside);
  EXPECT_EQ(outside.requestedViewType, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RefsFoundVolumeTest,
                         ::testing::Values(FoundCase{"--version 1 --cluster 4096", false},
                                           FoundCase{"--version 3 --cluster 4096", true},
                                           FoundCase{"--version 3 --cluster 65536", true}));

TEST(RefsFoundVolumeTest, ZeroedContainerTableIsRebuiltFromFoundPages) {
  for (const char* cluster : {"4096", "65536"}) {
    SCOPED_TRACE(cluster);
    GeneratedDisk disk(std::string("--version 3 --case zeroed-ct --cluster ") + cluster);
    if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
    // Opened from its boot record: no container table, no object table.
    EXPECT_EQ(disk.reader()->tables().containerRoot, nullptr);
    RefsVolume v(*disk.reader());
    EXPECT_EQ(Assembled(v, false).size(), 1u);
    ImagePages scanned(disk.image());
    const auto items = Assembled(v, true);
    EXPECT_FALSE(disk.reader()->tables().containerMap.empty());
    for (const auto& [path, size] : Manifest(disk.manifest())) {
      ASSERT_TRUE(items.count(path)) << path;
      if (size >= 0) {
      EXPECT_EQ(items.at(path).second, size) << path;
    }
    }
  }
}

TEST(RefsFoundVolumeTest, APageTakenOnceIsRefusedTheSecondTime) {
  GeneratedDisk disk("--version 3 --cluster 4096 --case basic");
  if (!disk.reader()) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ImagePages scanned(disk.image());
  RefsVolume v(*disk.reader());
  Assembled(v, true);
  ASSERT_TRUE(v.foundIndex().built());
  FsStatus s = kFsOk;
  RefsPageRequest q;
  q.cluster = RefsReaderLookupObject(disk.reader()->tables(), s, kRefsTableRootDir);
  q.tableId = kRefsTableRootDir;
  q.mark = true;
  q.live = true;
  // The root folder's table is a root page: not among the found pages a
  // child look-up finds, so it is taken as a private page, once.
  s = kFsOk;
  EXPECT_NE(v.RefsLoadPage(q, s), nullptr);
  EXPECT_EQ(s, kFsOk);
  EXPECT_EQ(v.RefsLoadPage(q, s), nullptr);
  EXPECT_EQ(s, kRefsPageUsed);
  // Without the mark it is read again.
  q.mark = false;
  s = kFsOk;
  EXPECT_NE(v.RefsLoadPage(q, s), nullptr);
}

}  // namespace
}  // namespace zova
