// The NTFS volume against The Sleuth Kit's and libyal's listings of the
// fixture images: the assembled tree (deleted files and folders, streams,
// lost folders), the plain view read from the $I30 indexes, an aborted and
// continued walk, unreadable MFT records, and recovery's extra streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "base/endian.h"
#include "fs/ntfs/ntfs_efs_export.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "volume/recovery_options.h"
#include "volume/vfs_assembly_options.h"
#include "volume/volume_tree_walk.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

using test::NtfsVolumeOver;
using test::SeenTree;

// Where our tree shows what fls lists: the metafiles and what lies below
// them are in $MetaData.
std::string OurPath(const test::ListedStream& s) {
  const std::string top = s.path.substr(0, s.path.find_first_of("/:"));
  const bool meta = s.record <= kNtfsLastMetaRecord || top == "$Extend";
  return meta ? "$MetaData/" + s.path : s.path;
}

constexpr uint32_t kTsk$IndexRoot = 144;

class NtfsAssembledTest : public ::testing::TestWithParam<test::NtfsFixture> {};

TEST_P(NtfsAssembledTest, MatchesTheSleuthKit) {
  const test::NtfsFixture& f = GetParam();
  NtfsVolumeOver over(f);
  ASSERT_TRUE(over.volume) << f.file;
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  EXPECT_TRUE(over.volume->walk.walkComplete);
  const SeenTree tree = over.Walk();
  const std::vector<test::ListedStream> listed = test::NtfsListedStreams(f.listing, f.listingSector);
  ASSERT_FALSE(listed.empty()) << f.listing;
  std::set<std::string> matched;
  for (const test::ListedStream& s : listed) {
    if (s.type == kTsk$IndexRoot) continue;  // index streams are no items here
    std::string path = OurPath(s);
    if (s.path.rfind("$OrphanFiles/", 0) == 0) {
      // A file whose folder record was reused lies in a lost folder: found
      // by name and record.
      const std::string name = s.path.substr(s.path.find('/') + 1);
      path.clear();
      for (const auto& [p, item] : tree)
        if (p.size() > name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
            item.record == s.record)
          path = p;
      ASSERT_FALSE(path.empty()) << s.path;
    }
    const auto it = tree.find(path);
    ASSERT_NE(it, tree.end()) << f.file << ": " << path;
    matched.insert(path);
    EXPECT_EQ(it->second.state, s.deleted ? '*' : '-') << path;
    // TSK reads the sparse $BadClus:$Bad as empty; its data size is the
    // volume's.
    if (s.path == "$BadClus:$Bad") continue;
    EXPECT_EQ(it->second.size, s.size) << path;
    EXPECT_EQ(it->second.md5, s.md5) << path;
  }
  // Every file with data we show is one fls lists. A file without data of
  // its own ($Secure, $Quota and the other index files) opens empty: fls
  // lists only its streams.
  const auto streamsListed = [&](const std::string& path) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const test::ListedStream& s) { return OurPath(s).rfind(path + ":", 0) == 0; });
  };
  for (const auto& [path, item] : tree) {
    const bool hasData = !item.folder && item.md5 != "-" && !(item.size == 0 && streamsListed(path));
    EXPECT_TRUE(!hasData || matched.count(path)) << f.file << ": extra " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NtfsAssembledTest, ::testing::ValuesIn(test::kAllNtfsFixtures));

TEST(NtfsVolumeTest, DeletedItemsAreFlaggedWhereTheyWere) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const SeenTree tree = over.Walk(false);
  struct Expected {
    const char* path;
    int64_t record;
    bool folder;
  };
  const Expected removed[] = {
      {"deleted/old folder", 79, true},
      {"deleted/old folder/inner.txt", 82, false},
      {"deleted/deleted-file.txt", 80, false},
      {"deleted/Deleted long name document.txt", 81, false},
  };
  for (const Expected& e : removed) {
    const auto it = tree.find(e.path);
    ASSERT_NE(it, tree.end()) << e.path;
    EXPECT_EQ(it->second.state, '*') << e.path;
    EXPECT_EQ(it->second.folder, e.folder) << e.path;
    EXPECT_EQ(it->second.record, e.record) << e.path;
  }
  EXPECT_EQ(tree.at("README.TXT").record, 71);
  EXPECT_EQ(tree.at("hardlink-to-readme.txt").record, 71);
  EXPECT_EQ(tree.at("deleted").state, '-');
}

// The plain view lists what libyal's fsntfsinfo shows, metafiles apart.
std::set<std::string> LibyalHierarchy(const std::string& listing) {
  std::ifstream in(test::FixturePath(listing));
  std::set<std::string> out;
  bool inHierarchy = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "File system hierarchy:") {
      inHierarchy = true;
      continue;
    }
    if (!inHierarchy || line.empty() || line[0] != '\\') continue;
    std::string path = line.substr(1);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path[0] == '$' || path.find(':') != std::string::npos) continue;
    out.insert(path);
  }
  return out;
}

TEST(NtfsVolumeTest, PlainViewListsTheIndexes) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->PlainView());
  const SeenTree tree = over.Walk();
  std::set<std::string> shown;
  for (const auto& [path, item] : tree) {
    if (path.rfind("$MetaData", 0) == 0) continue;
    shown.insert(path);
    EXPECT_EQ(item.state, '-') << path;
  }
  const std::set<std::string> expected = LibyalHierarchy("local/ntfs.libyal.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(tree.at("README.TXT").md5, "bf11eb2b6c9f0b93d6fff19e45694e99");
  // The metafiles sit in $MetaData, described from their records.
  EXPECT_EQ(tree.at("$MetaData/$MFT").size, 90112);
}

// Views that abort the walk once after a number of polls.
class AbortingViews : public VolumeViews {
 public:
  int32_t pollsBeforeAbort = -1;
  bool ProgressAbort(Progress*, bool) override { return pollsBeforeAbort >= 0 && pollsBeforeAbort-- == 0; }
};

class ContinuingQuestions : public NtfsVolumeQuestions {
 public:
  int32_t continueAsked = 0;
  int32_t ContinueAssembly(View*) override {
    ++continueAsked;
    return kAnswerYes;
  }
};

TEST(NtfsVolumeTest, AbortedWalkContinuesToTheSameTree) {
  NtfsVolumeOver whole(test::kNtfsImage);
  ASSERT_TRUE(whole.volume);
  ASSERT_TRUE(whole.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const SeenTree expected = whole.Walk(false);

  AbortingViews views;
  ContinuingQuestions questions;
  SetVolumeViews(&views);
  SetNtfsQuestions(&questions);
  NtfsVolumeOver parted(test::kNtfsImage);
  ASSERT_TRUE(parted.volume);
  // Batches of four records; aborted after the first, then continued from
  // where it stopped.
  constexpr uint32_t kFourRecordsAndOne = 9;
  parted.volume->device->readAhead.capacity = kFourRecordsAndOne;
  views.pollsBeforeAbort = 1;
  ASSERT_TRUE(parted.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  ASSERT_FALSE(parted.volume->walk.walkComplete);
  ASSERT_GT(parted.volume->walk.recordsDone, 0);
  ASSERT_TRUE(parted.volume->VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(questions.continueAsked, 1);
  EXPECT_TRUE(parted.volume->walk.walkComplete);
  const SeenTree got = parted.Walk(false);
  SetVolumeViews(nullptr);
  SetNtfsQuestions(nullptr);
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [path, item] : expected) {
    const auto it = got.find(path);
    ASSERT_NE(it, got.end()) << path;
    EXPECT_EQ(it->second.state, item.state) << path;
    EXPECT_EQ(it->second.record, item.record) << path;
  }
}

class CountingQuestions : public NtfsVolumeQuestions {
 public:
  std::vector<std::pair<int64_t, int64_t>> runs;
  bool UnreadableRecords(View*, int64_t first, int64_t last, bool) override {
    runs.emplace_back(first, last);
    return true;
  }
};

// A copy of ntfs.img whose records first .. last fail their update
// sequence check.
std::filesystem::path DamagedImage(const test::TempFolder& dir, int64_t first, int64_t last) {
  const std::filesystem::path path = dir.Unpack(test::kNtfsImage.file, "damaged.img");
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  if (path.empty() || !v) return {};
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  for (int64_t n = first; n <= last; ++n) {
    // Overwritten: neither a header nor an attribute is left.
    io.seekp(v->RecordPosition(n));
    const std::vector<char> junk(v->recordSize, '\xff');
    io.write(junk.data(), std::streamsize(junk.size()));
  }
  return io ? path : std::filesystem::path();
}

TEST(NtfsVolumeTest, UnreadableRecordsAreReportedAndTheRestStays) {
  test::TempFolder dir("ntfs-damaged");
  const std::filesystem::path image = DamagedImage(dir, 80, 82);
  ASSERT_FALSE(image.empty());
  CountingQuestions questions;
  SetNtfsQuestions(&questions);
  NtfsVolumeOver over(image, 0);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  SetNtfsQuestions(nullptr);
  ASSERT_EQ(questions.runs.size(), 1u);
  EXPECT_EQ(questions.runs[0], std::make_pair(int64_t(80), int64_t(82)));
  EXPECT_EQ(over.volume->walk.unreadableRecords, 3);
  // What the files were is lost with them: the volume names the records.
  const std::vector<UnreadItem> unread = over.volume->FsVolumeUnreadItems();
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].name, u"MFT #80-82");
  EXPECT_EQ(unread[0].count, 3);
  EXPECT_EQ(unread[0].status, kFsDamaged);
  const SeenTree tree = over.Walk(false);
  EXPECT_FALSE(tree.count("deleted/deleted-file.txt"));
  EXPECT_TRUE(tree.count("deleted/old folder"));
  EXPECT_EQ(tree.at("README.TXT").state, '-');
}

// docs/nested (record 65) cannot be read: the entry in docs' index names
// it, so its folder keeps its name and place and what it holds stays there.
TEST(NtfsVolumeTest, AFolderWhoseRecordIsLostKeepsItsPathFromItsParentsIndex) {
  test::TempFolder dir("ntfs-lost-folder");
  const std::filesystem::path image = DamagedImage(dir, 65, 65);
  ASSERT_FALSE(image.empty());
  CountingQuestions questions;
  SetNtfsQuestions(&questions);
  NtfsVolumeOver over(image, 0);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  SetNtfsQuestions(nullptr);
  const SeenTree tree = over.Walk();
  ASSERT_TRUE(tree.count("docs/nested/deeper/deep-file.bin"));
  EXPECT_TRUE(tree.at("docs/nested").folder);
  EXPECT_EQ(tree.at("docs/nested/deeper/deep-file.bin").record, 67);
  // Its md5 as ntfs.md5.txt gives it.
  EXPECT_EQ(tree.at("docs/nested/deeper/deep-file.bin").md5, "796166dd1404142117717d7ad891df0f");
  EXPECT_EQ(tree.at("docs/report-2024.md").state, '-') << "the rest of the tree stays";
  // Without the merge the folder is known only as the parent of "deeper".
  over.volume->vfsOptions.indxProcessing = 0;
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  EXPECT_FALSE(over.Walk(false).count("docs/nested/deeper/deep-file.bin"));
}

TEST(NtfsVolumeTest, ReservedRecordsRaiseNoMessage) {
  test::TempFolder dir("ntfs-reserved");
  const std::filesystem::path image = DamagedImage(dir, 12, 23);
  ASSERT_FALSE(image.empty());
  CountingQuestions questions;
  SetNtfsQuestions(&questions);
  NtfsVolumeOver over(image, 0);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  SetNtfsQuestions(nullptr);
  EXPECT_TRUE(questions.runs.empty());
  EXPECT_EQ(over.volume->walk.unreadableRecords, 12);
  EXPECT_TRUE(over.volume->FsVolumeUnreadItems().empty()) << "the reserved records hold no files";
}

// Raises $MFT's data size in an image of the fixture by records.
bool GrowMftData(const std::filesystem::path& path, const test::NtfsTestVolume& v, int64_t records) {
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<uint8_t> r(v.recordSize);
  io.seekg(v.RecordPosition(0));
  io.read(reinterpret_cast<char*>(r.data()), std::streamsize(r.size()));
  size_t at = LoadLe16(r.data() + 0x14);
  while (at + 8 < r.size() && LoadLe32(r.data() + at) != kNtfsAttrData) at += LoadLe32(r.data() + at + 4);
  if (at + 0x38 >= r.size()) return false;
  StoreLe64(r.data() + at + 0x30, LoadLe64(r.data() + at + 0x30) + uint64_t(records) * v.recordSize);
  io.seekp(v.RecordPosition(0));
  io.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
  return bool(io);
}

// $MFT's data size is raised by 300 records past its end: the records past
// its runs cannot be read; those of its slack were never written and are
// free. The walk says so once, as one run up to the data's end.
TEST(NtfsVolumeTest, AnMftTailPastItsRunsIsReported) {
  test::TempFolder dir("ntfs-tail");
  const std::filesystem::path path = dir.Unpack(test::kNtfsImage.file, "tail.img");
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(v);
  constexpr int64_t kTail = 300;
  ASSERT_TRUE(GrowMftData(path, *v, kTail));
  CountingQuestions questions;
  SetNtfsQuestions(&questions);
  NtfsVolumeOver over(path, 0);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  SetNtfsQuestions(nullptr);
  ASSERT_EQ(questions.runs.size(), 1u);
  const int64_t mapped = over.reader()->mftRecordCount;
  EXPECT_GT(mapped, v->recordCount) << "the slack is read";
  EXPECT_EQ(questions.runs[0], std::make_pair(mapped, v->recordCount + kTail - 1));
  const std::vector<UnreadItem> unread = over.volume->FsVolumeUnreadItems();
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].count, v->recordCount + kTail - mapped);
  EXPECT_EQ(unread[0].status, kFsNotMapped);
  EXPECT_EQ(over.Walk(false).at("README.TXT").state, '-');
}

// Windows leaves the MFT records it never wrote as zeros, where mkntfs
// formats them: ntfs.img's $MFT made to take in the records of its slack,
// which hold zeros, is such an MFT.
TEST(NtfsVolumeTest, RecordsNeverWrittenAreFreeNotUnreadable) {
  test::TempFolder dir("ntfs-zero-tail");
  const std::filesystem::path path = dir.Unpack(test::kNtfsImage.file, "zero-tail.img");
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(v);
  constexpr int64_t kNeverWritten = 4;  // the MFT's clusters hold 92 records
  ASSERT_TRUE(GrowMftData(path, *v, kNeverWritten));
  {
    std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros(v->recordSize, 0);
    for (int64_t n = v->recordCount; n < v->recordCount + kNeverWritten; ++n) {
      ASSERT_GT(v->RecordPosition(n), 0);
      io.seekp(v->RecordPosition(n));
      io.write(zeros.data(), std::streamsize(zeros.size()));
    }
    ASSERT_TRUE(io);
  }
  CountingQuestions questions;
  SetNtfsQuestions(&questions);
  NtfsVolumeOver over(path, 0);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  SetNtfsQuestions(nullptr);
  EXPECT_EQ(over.reader()->mftRecordCount, v->recordCount + kNeverWritten) << "the records are walked";
  EXPECT_TRUE(questions.runs.empty()) << questions.runs[0].first << "-" << questions.runs[0].second;
  EXPECT_EQ(over.volume->walk.unreadableRecords, 0);
  EXPECT_TRUE(over.volume->FsVolumeUnreadItems().empty());
  EXPECT_EQ(over.Walk(false).at("README.TXT").state, '-');
}

TEST(NtfsVolumeTest, StartLbaWithoutSectorCountIsTheVolumeStart) {
  test::TempFolder dir("ntfs-start");
  const std::filesystem::path image = dir.Unpack(test::kMbrDiskNtfs.file, "disk.img");
  ASSERT_FALSE(image.empty());
  test::ImageDisk disk(image);
  ASSERT_TRUE(disk.device());
  std::vector<uint8_t> boot(512);
  ASSERT_EQ(DevReadWrite(*disk.device(), boot.data(), 512, test::kMbrDiskNtfs.volumeStart, nullptr, kIoNone, 0), kDevOk);
  NtfsParams p;
  NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, test::kMbrDiskNtfs.volumeStart, 0);
  p.totalSectors = 0;  // as a record made from a scan result has it
  NtfsReader reader(disk.device(), p);
  NtfsVolume volume(reader);
  EXPECT_EQ(volume.VfsVolumeStartLba(), test::kMbrDiskNtfs.volumeStart);
}

class EnablingViews : public VolumeViews {
 public:
  EnablingViews() { SetVolumeViews(this); }
  ~EnablingViews() override { SetVolumeViews(nullptr); }
  void EnableCommands(Menu*, uint16_t first, uint16_t last, bool on) override {
    for (uint32_t c = first; c <= last; ++c) enabled[uint16_t(c)] = on;
  }
  bool On(uint16_t command) const { return enabled.count(command) && enabled.at(command); }
  std::map<uint16_t, bool> enabled;
};

// The menus of an open volume: the panels, All Found / Virtual FS and the
// editor's Goto commands; the NTFS tools only while the MFT is loaded.
TEST(NtfsVolumeTest, MenuCommandsOfTheVolume) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.reader()->MftTable());
  for (const bool mft : {true, false}) {
    SCOPED_TRACE(mft ? "MFT loaded" : "no MFT");
    if (!mft) over.reader()->systemTables[kNtfsTableMft].reset();
    EnablingViews views;
    over.volume->VfsEnableCommands(nullptr);
    for (const uint16_t c : {0x1320, 0x1321, 0x1297, 0x1440, 0x1441, 0x1445}) EXPECT_TRUE(views.On(c)) << std::hex << c;
    for (uint16_t c = 0x12C1; c <= 0x12C5; ++c) EXPECT_EQ(views.On(c), mft) << std::hex << c;
  }
}

// The record the panel reads before an assembly or a scan: the volume is
// keyed by its start and cluster size and scanned as NTFS.
TEST(NtfsVolumeTest, TheAssemblyRecordKeysTheVolumeForItsScan) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  VfsAssemblyOptions options;
  over.volume->VolumeGetVfsOptions(options);
  EXPECT_EQ(options.volume, over.volume.get());
  EXPECT_EQ(options.pureResultsAvailable, 1) << "the MFT can be read";
  EXPECT_EQ(options.params, &over.reader()->params);
  EXPECT_EQ(options.firstKey, over.reader()->params.startOffset);
  EXPECT_EQ(options.secondKey, 4096);
  EXPECT_EQ(options.scanKind, 1);
  EXPECT_EQ(options.scanModule, nullptr) << "the device was not scanned";
  EXPECT_EQ(options.foundViewMode, 17);
}

TEST(NtfsVolumeTest, RecoveryTakesTheStreamsBehindTheirFile) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const SeenTree tree = over.Walk(false);
  // The streams are listed beside the file but recovered with it.
  const test::SeenItem& stream = tree.at("with-streams.txt:bigstream");
  EXPECT_TRUE(stream.displayFlags & kDisplayDetached);
  const test::SeenItem& file = tree.at("with-streams.txt");
  RecoveryOptions options;
  FileRef ref;
  ItemFileRecord entry;
  ASSERT_TRUE(over.volume->VolumeReadItemEntry(file.id, 0, &entry, 0, &ref, nullptr));
  options.fileRef = &ref;
  options.selection = kRecoveryAlternateStreams;
  struct Stream {
    std::u16string name;
    int32_t colon;
    int64_t size;
    std::string md5;
  };
  // As the recovery asks, in each form for encrypted files: the file is not
  // encrypted, so the form changes nothing.
  for (const int32_t efsMode : {0, kNtfsEfsPortable}) {
    SCOPED_TRACE(efsMode);
    options.efsMode = efsMode;
    ASSERT_TRUE(over.volume->VolumeReadItemEntry(file.id, 0, &entry, 0, &ref, nullptr));
    std::vector<Stream> got;
    for (bool first = true; over.volume->FsVolumeNextExtraStream(options, first, &entry); first = false) {
      ASSERT_TRUE(over.volume->FsVolumeOpenExtraStream(options));
      got.push_back({entry.name, entry.nameLength, entry.size, test::DataMd5Of(ref)});
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, u"with-streams.txt:Zone.Identifier");
    EXPECT_EQ(got[0].colon, 16);
    EXPECT_EQ(got[0].md5, "fbccf14d504b7b2dbcb5a5bda75bd93b");
    EXPECT_EQ(got[1].name, u"with-streams.txt:bigstream");
    EXPECT_EQ(got[1].size, 3000);
    EXPECT_EQ(got[1].md5, "3ea46f24be871635d5d39b8883ccfac7");
    FileRefClose(ref);
  }
  // Without the NTFS streams choice there is none.
  options.selection = 0;
  ASSERT_TRUE(over.volume->VolumeReadItemEntry(file.id, 0, &entry, 0, &ref, nullptr));
  EXPECT_FALSE(over.volume->NtfsRecoverNextStream(options, true, &entry));
  FileRefClose(ref);
}

// The system files made of indexes and named streams have no data of their
// own: each opens with empty data, as a file with nothing in it, and its
// named streams follow it as any file's do.
TEST(NtfsVolumeTest, SystemFilesWithoutDataOpenEmptyWithTheirStreams) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const SeenTree tree = over.Walk();
  RecoveryOptions options;
  options.selection = kRecoveryAlternateStreams;
  const std::pair<const char*, std::vector<std::u16string>> files[] = {
      {"$MetaData/$Secure", {u"$Secure:$SDS"}},
      {"$MetaData/$Extend/$Quota", {}},
      {"$MetaData/$Extend/$ObjId", {}},
      {"$MetaData/$Extend/$Reparse", {}},
  };
  for (const auto& [path, streams] : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(tree.count(path));
    EXPECT_EQ(tree.at(path).md5, "d41d8cd98f00b204e9800998ecf8427e");
    FileRef ref;
    ItemFileRecord entry;
    ASSERT_TRUE(over.volume->VolumeReadItemEntry(tree.at(path).id, 0, &entry, 0, &ref, nullptr));
    EXPECT_EQ(entry.size, 0);
    options.fileRef = &ref;
    std::vector<std::u16string> got;
    for (bool first = true; over.volume->FsVolumeNextExtraStream(options, first, &entry); first = false) {
      got.push_back(entry.name);
      ASSERT_TRUE(over.volume->FsVolumeOpenExtraStream(options));
      EXPECT_EQ(test::DataMd5Of(ref), "1d748d6235553d44a2c2903812abdc06") << "as icat gives $SDS";
    }
    EXPECT_EQ(got, streams);
    FileRefClose(ref);
  }
}

// The root's record names it "."; a recovery takes it by the tree's name,
// as it takes every file system's root.
TEST(NtfsVolumeTest, TheRootGoesByTheNameTheTreeGivesIt) {
  NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  ItemFileRecord entry;
  ASSERT_TRUE(over.volume->VolumeReadItemEntry(VfsItemId{kVfsRootNode, kVfsNodeItem}, 0, &entry, 0, nullptr, nullptr));
  EXPECT_EQ(std::u16string(entry.name, size_t(entry.nameLength)), u"$Root");
  EXPECT_TRUE(entry.attributes & kVfsAttrFolder);
}

// with-streams.txt (record 83) made an EFS-encrypted file: its stream
// "bigstream" becomes its encrypted unnamed data, "Zone.Identifier" its
// $EFS stream, and its own small data an attribute nobody reads.
std::filesystem::path EncryptedImage(const test::TempFolder& dir) {
  constexpr int64_t kRecord = 83;
  const std::filesystem::path path = dir.Unpack(test::kNtfsImage.file, "efs.img");
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  if (path.empty() || !v) return {};
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<uint8_t> r(v->recordSize);
  io.seekg(v->RecordPosition(kRecord));
  io.read(reinterpret_cast<char*>(r.data()), std::streamsize(r.size()));
  constexpr uint32_t kUnused = 0xF0;
  for (size_t at = LoadLe16(r.data() + 0x14); at + 16 < r.size() && LoadLe32(r.data() + at) != 0xFFFFFFFF;
       at += LoadLe32(r.data() + at + 4)) {
    uint8_t* a = r.data() + at;
    if (LoadLe32(a) != kNtfsAttrData) continue;
    const uint8_t nameLength = a[9];
    if (nameLength == 0) {
      StoreLe32(a, kNtfsAttrData - 0x80 + kUnused);
    } else if (nameLength == 9) {  // bigstream
      a[9] = 0;
      StoreLe16(a + 0x0C, LoadLe16(a + 0x0C) | kNtfsAttrEncrypted);
    } else {  // Zone.Identifier
      StoreLe32(a, kNtfsAttrLoggedUtility);
      a[9] = 4;
      for (size_t i = 0; i < 4; ++i) StoreLe16(a + LoadLe16(a + 10) + 2 * i, kNtfsNameEfs[i]);
    }
  }
  io.seekp(v->RecordPosition(kRecord));
  io.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
  return io ? path : std::filesystem::path();
}

// Recovered in the portable form, an encrypted file is its export (the $EFS
// data behind the export's header, then its clusters), and its $EFS stream
// follows as "name.efk"; kept as separate streams, the file is its data.
TEST(NtfsVolumeTest, EncryptedFilesAreRecoveredInTheChosenForm) {
  test::TempFolder dir("ntfs-efs");
  const std::filesystem::path image = EncryptedImage(dir);
  ASSERT_FALSE(image.empty());
  NtfsVolumeOver over(image, 0);
  ASSERT_TRUE(over.volume);
  ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const test::SeenItem file = over.Walk(false).at("with-streams.txt");
  constexpr int64_t kEfsBytes = 26;
  constexpr char kEfsMd5[] = "fbccf14d504b7b2dbcb5a5bda75bd93b";
  for (const int32_t mode : {kNtfsEfsPortable, 0}) {
    SCOPED_TRACE(mode);
    RecoveryOptions options;
    options.efsMode = mode;
    options.selection = kRecoveryAlternateStreams;
    FileRef ref;
    ItemFileRecord entry;
    ASSERT_TRUE(over.volume->VolumeReadItemEntry(file.id, 0, &entry, 0, &ref, &options));
    const auto* h = static_cast<const NtfsFileHandle*>(ref.handle);
    EXPECT_EQ(h->efsExport, mode == kNtfsEfsPortable);
    if (mode == kNtfsEfsPortable) {
      std::vector<uint8_t> head(size_t(kNtfsEfsHeadBytes + kEfsBytes));
      ASSERT_EQ(FileRefReadData(ref, int32_t(head.size()), head.data(), 0, ReadOptions{}, 0).done, int32_t(head.size()));
      EXPECT_EQ(test::Md5Hex(std::vector<uint8_t>(head.begin() + kNtfsEfsHeadBytes, head.end())), kEfsMd5);
      EXPECT_GT(FileRefGetSize(ref, false), 3000 + kNtfsEfsHeadBytes + kEfsBytes);
    } else {
      EXPECT_EQ(FileRefGetSize(ref, false), 3000);
    }
    options.fileRef = &ref;
    ASSERT_TRUE(over.volume->NtfsRecoverNextStream(options, true, &entry));
    EXPECT_EQ(std::u16string(entry.name), u"with-streams.txt.efk");
    EXPECT_EQ(entry.size, kEfsBytes);
    ASSERT_TRUE(over.volume->FsVolumeOpenExtraStream(options));
    EXPECT_EQ(test::DataMd5Of(ref), kEfsMd5);
    EXPECT_FALSE(over.volume->NtfsRecoverNextStream(options, false, &entry)) << "$EFS ends the streams";
    FileRefClose(ref);
  }
}

// A folder whose record names it not (the root's name is ".", a lost
// folder's record was reused) goes by the tree's name in the panel's rows
// and in the walk: TSK's $OrphanFiles/sing2.dat is not "//sing2.dat".
TEST(NtfsVolumeTest, NamelessFoldersGoByTheTreesName) {
  NtfsVolumeOver over(test::kDfttNtfs);
  ASSERT_TRUE(over.volume);
  NtfsVolume& v = *over.volume;
  ASSERT_TRUE(v.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  const VfsChildArray& top = v.Row(kVfsVolumeNode).children;
  ASSERT_GT(top.Count(), 0);
  for (int32_t i = 0; i < top.Count(); ++i) {
    // Named by the language's texts, which this test has not.
    if (top.At(i) == kVfsAllFoundNode || VfsItemIsVirtual(v, {top.At(i), kVfsNodeItem})) continue;
    VfsEntryRecord r;
    FsStatus status = kFsOk;
    ASSERT_TRUE(v.VolumeReadItemDetails({top.At(i), kVfsNodeItem}, r, status, kVfsReadComplete, true, 0));
    EXPECT_NE(r.name[0], 0) << "node " << top.At(i);
    if (top.At(i) == kVfsRootNode) {
      EXPECT_EQ(std::u16string(r.name), u"$Root");
    }
  }
  std::vector<std::string> paths;
  ASSERT_TRUE(VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { paths.push_back(e.path); }));
  bool orphan = false;
  for (const std::string& path : paths) {
    EXPECT_EQ(path.find("//"), std::string::npos) << path;
    orphan |= path.size() > 10 && path.compare(path.size() - 10, 10, "/sing2.dat") == 0;
  }
  EXPECT_TRUE(orphan) << "the orphan is listed";
}

}  // namespace
}  // namespace zova
