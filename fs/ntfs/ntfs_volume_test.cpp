// The NTFS volume against The Sleuth Kit's and libyal's listings of the
// fixture images: the assembled tree (deleted files and folders, streams,
// lost folders), the plain view read from the $I30 indexes, an aborted and
// continued walk, unreadable MFT records, and recovery's extra streams.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "recovery/recovery_options.h"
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
  // Every file with data we show is one fls lists.
  for (const auto& [path, item] : tree) {
    const bool hasData = !item.folder && item.md5 != "-";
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
  int32_t ContinueAssembly(void*) override {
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
  bool UnreadableRecords(void*, int64_t first, int64_t last, bool) override {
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
}

TEST(NtfsVolumeTest, StartLbaWithoutSectorCountIsTheVolumeStart) {
  test::TempFolder dir("ntfs-start");
  const std::filesystem::path image = dir.Unpack(test::kMbrDiskNtfs.file, "disk.img");
  ASSERT_FALSE(image.empty());
  test::ImageDisk disk(image);
  ASSERT_TRUE(disk.device());
  std::vector<uint8_t> boot(512);
  ASSERT_EQ(DevReadWrite(*disk.device(), boot.data(), 512, test::kMbrDiskNtfs.volumeStart, nullptr, 0, 0), kDevOk);
  NtfsParams p;
  NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, test::kMbrDiskNtfs.volumeStart, 0);
  p.totalSectors = 0;  // as a record made from a scan result has it
  NtfsReader reader(disk.device(), p);
  NtfsVolume volume(reader);
  EXPECT_EQ(volume.VfsVolumeStartLba(), test::kMbrDiskNtfs.volumeStart);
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
  std::vector<Stream> got;
  for (bool first = true; over.volume->NtfsRecoverNextStream(options, first, &entry); first = false) {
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
  // Without the NTFS streams choice there is none.
  options.selection = 0;
  ASSERT_TRUE(over.volume->VolumeReadItemEntry(file.id, 0, &entry, 0, &ref, nullptr));
  EXPECT_FALSE(over.volume->NtfsRecoverNextStream(options, true, &entry));
  FileRefClose(ref);
}

}  // namespace
}  // namespace zova
