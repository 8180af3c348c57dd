// The fast cluster map of the virtual FS, by record slot, on a volume made
// by mkntfs with a file that ntfsfallocate spread over so many runs that
// its $DATA goes on in an extension record (an attribute list in the base
// record). The clusters each record owns come from istat of the intact
// volume; the volume lies at an odd sector of a larger disk.
#include "fs/ntfs/ntfs_slot_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_cluster_map.h"
#include "fs/ntfs/ntfs_extension_list_test_support.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_mft_cut_test_support.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "host/test_tools.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_hooks.h"
#include "volume/extent_list.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::NtfsVolumeOver;

constexpr int64_t kVolumeSector = 12345;
constexpr int64_t kVolumeAt = kVolumeSector * 512;
constexpr int64_t kClusterSize = 4096;
constexpr int32_t kKeptRecords = 16;

class AnswerOk : public ClusterMapHooks {
 public:
  explicit AnswerOk(ClusterMapOptions o) : options_(o) { SetClusterMapHooks(this); }
  ~AnswerOk() override { SetClusterMapHooks(nullptr); }
  bool ClusterMapDialog(FsView&, void*, bool, ClusterMapOptions& options, int32_t) override {
    options = options_;
    return true;
  }

 private:
  ClusterMapOptions options_;
};

// The listed file as istat gives it: its base record, the extension record
// that holds its $DATA from a VCN on, and the clusters of each part.
struct ListedFile {
  int64_t base = -1;
  int64_t extension = -1;
  int64_t extensionVcn = -1;
  std::set<int64_t> baseData;       // $DATA below the extension's VCN
  std::set<int64_t> extensionData;  // $DATA from it on
  std::set<int64_t> list;           // the non-resident $ATTRIBUTE_LIST
  int64_t mftRecords = 0;
  int64_t recordSize = 0;
  std::vector<int64_t> recordAt;  // volume byte position of each MFT record
};

// Clusters of `istat -r`'s runs of one attribute; vcn tells each run's
// first VCN.
void ReadRuns(std::istream& in, std::string& line, const std::function<void(int64_t, int64_t, int64_t)>& run) {
  static const std::regex kRun(R"(^\s+Starting address: (\d+|X), length: (\d+))");
  int64_t vcn = 0;
  std::smatch m;
  while (std::getline(in, line) && std::regex_search(line, m, kRun)) {
    const int64_t length = std::stoll(m[2]);
    if (m[1] != "X") run(vcn, std::stoll(m[1]), length);
    vcn += length;
  }
}

ListedFile ParseIstat(const std::string& text, int64_t base) {
  ListedFile f;
  f.base = base;
  static const std::regex kSegment(R"(Type: 128-\d+\s+MFT Entry: (\d+)\s+VCN: (\d+))");
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, kSegment) && std::stoll(m[1]) != base) {
      f.extension = std::stoll(m[1]);
      f.extensionVcn = std::stoll(m[2]);
    }
    if (line.rfind("Attributes:", 0) == 0) break;
  }
  bool more = bool(std::getline(in, line));
  while (more) {
    const bool data = line.rfind("Type: $DATA (128-", 0) == 0 && line.find("Name: N/A") != std::string::npos;
    const bool list = line.rfind("Type: $ATTRIBUTE_LIST", 0) == 0;
    if (!data && !list) {
      more = bool(std::getline(in, line));
      continue;
    }
    ReadRuns(in, line, [&](int64_t vcn, int64_t lcn, int64_t length) {
      for (int64_t i = 0; i < length; ++i) {
        if (list)
          f.list.insert(lcn + i);
        else if (vcn + i >= f.extensionVcn)
          f.extensionData.insert(lcn + i);
        else
          f.baseData.insert(lcn + i);
      }
    });
    more = bool(in);
  }
  return f;
}

// Made once for the suite: the intact disk and the file as istat lists it.
class NtfsSlotMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempFolder("zova-ntfsslotmap");
    if (!test::MakeExtensionListDisk(*folder_, kVolumeSector)) return;
    std::string inode = test::ShellIn(*folder_, "ifind -n big.bin vol.img");
    inode = inode.substr(0, inode.find_first_not_of("0123456789"));
    if (inode.empty()) return;
    file_ = new ListedFile(ParseIstat(test::ShellIn(*folder_, "istat -r vol.img " + inode), std::stoll(inode)));
    const test::MftLayout mft = test::MftLayoutOf(folder_->path() / "vol.img");
    file_->mftRecords = mft.records;
    file_->recordSize = mft.recordSize;
    file_->recordAt = mft.recordAt;
  }
  static void TearDownTestSuite() {
    delete file_;
    delete folder_;
    file_ = nullptr;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (!file_) GTEST_SKIP() << "mkntfs, ntfsfallocate and istat are needed (Debian packages ntfs-3g, sleuthkit)";
    ASSERT_GE(file_->extension, 0) << "the file got no extension record";
    ASSERT_FALSE(file_->extensionData.empty());
    ASSERT_FALSE(file_->baseData.empty());
    ASSERT_FALSE(file_->list.empty()) << "a non-resident attribute list";
  }

  // A copy of the disk with the damage of a case.
  std::filesystem::path Damaged(bool cutMft, bool loseBase) {
    const std::filesystem::path copy = folder_->path() / "case.img";
    std::filesystem::copy_file(folder_->path() / "disk.img", copy, std::filesystem::copy_options::overwrite_existing);
    if (loseBase) {
      std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
      const std::vector<char> zeros(size_t(file_->recordSize), 0);
      f.seekp(kVolumeAt + file_->recordAt[size_t(file_->base)]).write(zeros.data(), std::streamsize(zeros.size()));
    }
    if (cutMft) {
      EXPECT_TRUE(test::CutMftRuns(copy.string(), kVolumeAt, kKeptRecords * file_->recordSize / kClusterSize));
    }
    return copy;
  }

  static test::TempFolder* folder_;
  static ListedFile* file_;
};

test::TempFolder* NtfsSlotMapTest::folder_ = nullptr;
ListedFile* NtfsSlotMapTest::file_ = nullptr;

// The records past the kept ones as one found fragment, where the MFT
// holds them on the intact volume.
void AddFoundRecords(NtfsVolume& volume, const ListedFile& f) {
  test::AddFoundRecordsPast(volume, test::MftLayout{f.mftRecords, f.recordSize, f.recordAt}, kVolumeAt, kKeptRecords);
}

void BuildSlotMap(NtfsVolume& volume, uint32_t categories) {
  ClusterMapOptions options;
  options.useVirtualFs = 1;
  options.mftFast = 1;
  options.categories = int32_t(categories);
  AnswerOk answer(options);
  test::RecordingViews views;
  ASSERT_TRUE(volume.VolumeBuildClusterMap(nullptr, 0));
  ASSERT_TRUE(volume.clusterMap) << "the map is the view's";
  ASSERT_FALSE(volume.ownClusterMap);
  ASSERT_GT(volume.keyMap.Capacity(), 0) << "owners are record slots";
}

// The big file keeps every cluster istat gives it, its extension record's
// too, whether its records are the MFT's or found ones.
TEST_F(NtfsSlotMapTest, TheFileOwnsTheClustersOfItsExtensionRecord) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "records past 16 found" : "intact");
    NtfsVolumeOver over(Damaged(cut, false), kVolumeAt);
    ASSERT_TRUE(over.volume);
    NtfsVolume& volume = *over.volume;
    if (cut) AddFoundRecords(volume, *file_);
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    const test::SeenTree tree = over.Walk(false);
    // The file's items: its name, and its record's item where the record
    // is not whole.
    std::vector<VfsItemId> items;
    for (const auto& [path, item] : tree)
      if (item.record == file_->base && !item.folder) items.push_back(item.id);
    ASSERT_FALSE(items.empty());
    BuildSlotMap(volume, cut ? kCategoryFound : kCategoryNormal);
    std::set<int64_t> expected = file_->baseData;
    expected.insert(file_->extensionData.begin(), file_->extensionData.end());
    expected.insert(file_->list.begin(), file_->list.end());
    std::set<int64_t> owned;
    IntervalList& map = *volume.clusterMap;
    for (int32_t p = 0; p < map.Count(); ++p) {
      int64_t length = 0, owner = 0;
      const int64_t start = map.IntervalListGet(map.IntervalListAt(p), &length, &owner);
      VfsItemId item;
      if (FsViewOwnerToItem(volume, owner & kOwnerKeyMask, item) && std::count(items.begin(), items.end(), item))
        for (int64_t c = start; c < start + length; ++c) owned.insert(c);
    }
    EXPECT_EQ(owned, expected);
    // The owner look-up names the file at a cluster of the extension
    // record, and opens it there when the MFT reaches that record.
    FileRef file;
    OwnerOpen open;
    open.file = &file;
    int32_t cursor = -1;
    const ClusterOwnerResult r = volume.FsViewClusterOwner(0, cursor, *file_->extensionData.rbegin(), open);
    EXPECT_TRUE(r.found || cut);
    EXPECT_EQ(std::count(items.begin(), items.end(), r.item), 1);
    FileRefClose(file);
  }
}

// A file whose record is not whole is gathered in a folder "[big.bin]"
// beside it, which the technical records show as a folder of its own (and
// hidden, link away). Either way every cluster of the file, its extension record's and its
// attribute list's too, belongs to the file's own entry in the root, not
// to the record item in "[big.bin]".
TEST_F(NtfsSlotMapTest, AFileOfAnIncompleteRecordOwnsItsClustersBesideItsBracket) {
  for (const uint8_t tech : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(tech ? "technical records shown" : "technical records hidden");
    NtfsVolumeOver over(Damaged(false, false), kVolumeAt);
    ASSERT_TRUE(over.volume);
    NtfsVolume& volume = *over.volume;
    volume.vfsOptions.includeTechRecords = tech;
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    const test::SeenTree tree = over.Walk(false);
    ASSERT_TRUE(tree.count("big.bin"));
    ASSERT_TRUE(tree.count("[big.bin]")) << "the record is gathered in its folder";
    const VfsItemId file = tree.at("big.bin").id;
    BuildSlotMap(volume, kCategoryNormal);
    std::set<int64_t> clusters = file_->baseData;
    clusters.insert(file_->extensionData.begin(), file_->extensionData.end());
    clusters.insert(file_->list.begin(), file_->list.end());
    int64_t elsewhere = 0;
    for (const int64_t c : clusters) {
      int32_t cursor = -1;
      const BlockOwnerResult owner = FsViewBlockOwner(volume, cursor, c);
      if (!owner.found || owner.item != file) ++elsewhere;
    }
    EXPECT_EQ(elsewhere, 0) << "of " << clusters.size() << " clusters";
  }
}

// On the intact volume every record in use maps its clusters: the map of
// the normal items covers what the fast MFT build covers, each interval
// naming an item of the tree.
TEST_F(NtfsSlotMapTest, TheNormalItemsCoverTheMftBuild) {
  NtfsVolumeOver over(Damaged(false, false), kVolumeAt);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  std::unique_ptr<IntervalList> plain = IntervalList::Create();
  ASSERT_FALSE(NtfsBuildPlainClusterMap(volume.Reader(), *plain, nullptr).aborted);
  BuildSlotMap(volume, kCategoryNormal);
  IntervalList& map = *volume.clusterMap;
  int64_t unnamed = 0;
  for (int64_t c = 0; c < volume.Reader().clusterBound; ++c) {
    int32_t a = -1, b = -1;
    const IntervalLookup fast = plain->IntervalListLookup(a, c, false);
    const IntervalLookup slot = map.IntervalListLookup(b, c, false);
    ASSERT_EQ(slot.inside, fast.inside) << c;
    VfsItemId item;
    if (slot.inside && !FsViewOwnerToItem(volume, slot.owner & kOwnerKeyMask, item)) ++unnamed;
  }
  EXPECT_EQ(unnamed, 0);
}

// The base record destroyed: no item of the tree stands for the file, yet
// the clusters its extension record holds stay owned (one owner, naming
// no item); those only the base record named are free.
TEST_F(NtfsSlotMapTest, AnExtensionRecordWithoutItsBaseKeepsItsClusters) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "records past 16 found" : "in the MFT");
    NtfsVolumeOver over(Damaged(cut, true), kVolumeAt);
    ASSERT_TRUE(over.volume);
    NtfsVolume& volume = *over.volume;
    if (cut) AddFoundRecords(volume, *file_);
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    for (const auto& [path, item] : over.Walk(false)) EXPECT_EQ(path.find("big.bin"), std::string::npos) << path;
    BuildSlotMap(volume, cut ? kCategoryFound | kCategoryFoundRemoved : kCategoryNormal | kCategoryRemoved);
    IntervalList& map = *volume.clusterMap;
    std::set<int64_t> owners;
    for (const int64_t c : file_->extensionData) {
      int32_t cursor = -1;
      const IntervalLookup hit = map.IntervalListLookup(cursor, c, false);
      ASSERT_TRUE(hit.inside) << c;
      owners.insert(hit.owner & kOwnerKeyMask);
      VfsItemId item;
      EXPECT_FALSE(FsViewOwnerToItem(volume, hit.owner & kOwnerKeyMask, item)) << c;
    }
    EXPECT_EQ(owners.size(), 1u);
    EXPECT_NE(*owners.begin(), 0);
    for (const std::set<int64_t>* lost : {&file_->baseData, &file_->list}) {
      for (const int64_t c : *lost) {
        int32_t cursor = -1;
        EXPECT_FALSE(map.IntervalListLookup(cursor, c, false).inside) << c;
      }
    }
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Slots follow the MFT's records, then each found run's, then each rest
// run's; slot 0 stands for nothing, so record 0 owns its clusters.
TEST(NtfsSlotNumberingTest, SlotsFollowTheMftTheFoundAndTheRestRuns) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  const int64_t n = volume.Reader().mftRecordCount;
  ASSERT_GT(n, 0);
  volume.foundRuns = {{1 << 20, 16, 4}, {2 << 20, -1, 3}};
  volume.restRuns = {{3 << 20, -1, 2}};
  ClusterMapBuild build;
  ASSERT_TRUE(NtfsPrepareClusterMapTables(volume, build));
  EXPECT_EQ(build.slots, n + 1 + 4 + 3 + 2);
  struct Case {
    int32_t source;
    int64_t index;
    int64_t slot;
  };
  const Case cases[] = {
      {kNtfsSourceMft, 0, 1},
      {kNtfsSourceMft, n - 1, n},
      {kNtfsSourceMft, n, -1},
      {kNtfsSourceMft, -1, -1},
      {kNtfsSourceFoundFirst, 0, n + 1},
      {kNtfsSourceFoundFirst, 3, n + 4},
      {kNtfsSourceFoundFirst, 4, -1},
      {kNtfsSourceFoundFirst + 1, 2, n + 7},
      {kNtfsSourceFoundFirst + 2, 0, -1},  // no such run
      {kNtfsSourceRestFirst, 1, n + 9},
      {kNtfsSourceRestFirst, 2, -1},
      {kNtfsSourceRestFirst + 1, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NtfsSlotOf(volume, build, c.source, c.index), c.slot) << c.source << " " << c.index;
}

// An extension record takes its base record's item only while the base
// has the sequence its reference names: a record number used again by
// another file does not make that file the owner.
TEST(NtfsSlotNumberingTest, AnExtensionRecordTakesTheItemOfItsBaseOfTheSameSequence) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  volume.foundRuns = {{0, -1, 2}};  // two slots for the copies below
  ClusterMapBuild build;
  build.classMask = kCategoryStates;
  ASSERT_TRUE(NtfsPrepareClusterMapTables(volume, build));
  std::unique_ptr<IntervalList> list = IntervalList::Create();
  constexpr int64_t kBase = 76;  // fragmented.bin
  std::vector<uint8_t> r(volume.Reader().mftRecordSize);
  FsStatus status = kFsOk;
  ASSERT_TRUE(NtfsReadMftRecord(volume.Reader(), kBase, r, status, ReadOptions{}, 0));
  const int32_t baseSlot = NtfsSlotOf(volume, build, kNtfsSourceMft, kBase);
  NtfsSlotTakeRecord(volume, build, *list, r, baseSlot, kBase, false);
  // Copies of its runs as extension records of it, the second naming the
  // next sequence.
  const uint16_t sequence = NtfsReferenceSequence(r);
  for (int32_t i = 0; i < 2; ++i) {
    std::vector<uint8_t> extension = r;
    StoreLe64(extension.data() + kNtfsFileBaseRef, NtfsFileRef(kBase, uint16_t(sequence + i)));
    NtfsSlotTakeRecord(volume, build, *list, extension, NtfsSlotOf(volume, build, kNtfsSourceFoundFirst, i), -1, true);
  }
  NtfsMapSlotsToItems(volume, build);
  const int64_t item = volume.keyMap.At(baseSlot);
  ASSERT_GT(item, kNtfsSlotMapped);
  EXPECT_EQ(volume.keyMap.At(NtfsSlotOf(volume, build, kNtfsSourceFoundFirst, 0)), item);
  EXPECT_EQ(volume.keyMap.At(NtfsSlotOf(volume, build, kNtfsSourceFoundFirst, 1)), kNtfsSlotMapped);
}

// The record classes of the categories on ntfs.img, against ifind: the
// records in use own their clusters under Normal, deleted-file.txt (record
// 80, not in use) under Removed.
TEST(NtfsSlotNumberingTest, TheCategoriesPickRecordsInUseOrNot) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
  std::vector<std::pair<VfsItemId, int64_t>> records;
  for (const auto& [path, item] : over.Walk(false)) records.emplace_back(item.id, item.record);
  struct Case {
    uint32_t categories;
    int64_t cluster;
    int64_t record;  // -1: not in the map
  };
  const Case cases[] = {
      {kCategoryNormal, 450, 76},  {kCategoryNormal, 455, -1},  {kCategoryNormal, 4, 0},
      {kCategoryRemoved, 455, 80}, {kCategoryRemoved, 456, 81}, {kCategoryRemoved, 450, -1},
      {kCategoryNormal | kCategoryRemoved, 455, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.categories) + " at " + std::to_string(c.cluster));
    BuildSlotMap(volume, c.categories);
    int32_t cursor = -1;
    const BlockOwnerResult owner = FsViewBlockOwner(volume, cursor, c.cluster);
    cursor = -1;
    ASSERT_EQ(volume.clusterMap->IntervalListLookup(cursor, c.cluster, false).inside, c.record >= 0);
    if (c.record < 0) continue;
    ASSERT_TRUE(owner.found);
    const auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.first == owner.item; });
    ASSERT_NE(it, records.end());
    EXPECT_EQ(it->second, c.record);
  }
}

// A folder whose record is not whole (ntfscp gives "docs" of ntfs.img so
// many named streams that an attribute list takes them to extension
// records) is gathered in "[docs]"; its clusters still belong to the
// folder itself, not to the record item beside it in "[docs]".
TEST(NtfsSlotNumberingTest, AFolderOfAnIncompleteRecordOwnsItsClusters) {
  test::TempFolder folder("zova-ntfsslotdir");
  if (test::ShellIn(folder, "command -v ntfscp && command -v ifind && command -v istat").empty())
    GTEST_SKIP() << "ntfscp, ifind and istat are needed (Debian packages ntfs-3g, sleuthkit)";
  folder.Unpack(test::kNtfsImage.file, "vol.img");
  std::string inode = test::ShellIn(folder, "ifind -n docs vol.img");
  inode = inode.substr(0, inode.find_first_not_of("0123456789"));
  ASSERT_FALSE(inode.empty());
  const std::string streams = test::ShellIn(
      folder, "head -c 20000 /dev/urandom > s.bin && for i in $(seq 1 24); do ntfscp -q -i -N s$i vol.img s.bin " +
                  inode + " || exit 1; done && istat vol.img " + inode);
  ASSERT_NE(streams.find("$ATTRIBUTE_LIST"), std::string::npos) << streams;
  // The first cluster of the stream s1, and of one held in an extension
  // record.
  std::map<std::string, int64_t> first;
  static const std::regex kStream(R"(Type: \$DATA \(128-\d+\)\s+Name: (s\d+)\s+Non-Resident.*\n(\d+))");
  const std::string text = streams.substr(streams.find("Attributes:"));
  for (std::sregex_iterator it(text.begin(), text.end(), kStream), end; it != end; ++it)
    first[(*it)[1]] = std::stoll((*it)[2]);
  ASSERT_TRUE(first.count("s1") && first.count("s24")) << text;

  // With the technical records shown "[docs]" stays in the tree beside
  // the folder; without them it is linked away.
  for (const uint8_t tech : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(tech ? "technical records shown" : "technical records hidden");
    NtfsVolumeOver over(folder / "vol.img", 0);
    ASSERT_TRUE(over.volume);
    NtfsVolume& volume = *over.volume;
    volume.vfsOptions.includeTechRecords = tech;
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    const test::SeenTree tree = over.Walk(false);
    ASSERT_TRUE(tree.count("docs/report-2024.md"));
    const int32_t docs = VfsResolveAlias(volume, tree.at("docs/report-2024.md").id.node);
    ASSERT_EQ(volume.Node(docs).key1, std::stoll(inode));
    BuildSlotMap(volume, kCategoryNormal);
    for (const char* stream : {"s1", "s24"}) {
      int32_t cursor = -1;
      const BlockOwnerResult owner = FsViewBlockOwner(volume, cursor, first.at(stream));
      ASSERT_TRUE(owner.found) << stream;
      EXPECT_EQ(owner.item, (VfsItemId{docs, kNodeItself})) << stream;
    }
  }
}

}  // namespace
}  // namespace zova
