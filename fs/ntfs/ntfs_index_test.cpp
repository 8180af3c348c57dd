#include "fs/ntfs/ntfs_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "base/utf.h"
#include "fs/ntfs/ntfs_test_index.h"

namespace zova {
namespace {

using test::BytesIndexSource;
using test::SynEntry;

// The names an fls listing shows in directory `dir` ("" the root), allocated
// entries only; a stream stands for the file that holds it.
std::set<std::u16string> ListedNames(const test::NtfsFixture& fixture, const std::string& dir) {
  std::string listing = fixture.listing;
  listing.replace(listing.find(".md5.txt"), 8, ".fls.txt");
  std::ifstream in(test::FixturePath(listing));
  std::set<std::u16string> names;
  bool inVolume = fixture.listingSector < 0;
  for (std::string line; std::getline(in, line);) {
    const std::string marker = "# partition at sector ";
    if (line.rfind(marker, 0) == 0) inVolume = std::stoll(line.substr(marker.size())) == fixture.listingSector;
    const size_t tab = line.find('\t');
    if (!inVolume || line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    if (line.rfind("V/V", 0) == 0 || line.find(" * ") != std::string::npos) continue;
    std::string path = line.substr(tab + 1);
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    if (parent != dir) continue;
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find(':'));
    std::u16string wide(name.size(), u'\0');
    wide.resize(size_t(Utf8ToWideN(name.c_str(), wide.data(), int(name.size()), int(name.size()))));
    names.insert(wide);
  }
  return names;
}

TEST(NtfsIndexWalk, RootDirectoriesOfTheImagesMatchTheListings) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    BytesIndexSource s;
    ASSERT_TRUE(test::LoadDirectory(*v, 5, s)) << fixture.file;
    FsStatus status = kFsNotMapped;
    const std::vector<std::u16string> walked = test::WalkNames(s, false, status, true);
    EXPECT_EQ(status, kFsOk) << fixture.file;
    for (size_t i = 1; i < walked.size(); ++i)
      EXPECT_LT(NtfsNameCompareUpcase(s.upcase, walked[i - 1], walked[i]), 0) << fixture.file << " index order";
    std::set<std::u16string> names(walked.begin(), walked.end());
    EXPECT_EQ(names.erase(u"."), 1u) << "the root names itself";
    EXPECT_EQ(names, ListedNames(fixture, "")) << fixture.file;

    const std::vector<std::u16string> linear = test::WalkNames(s, true, status, true);
    EXPECT_EQ(status, kFsOk);
    EXPECT_EQ(std::multiset<std::u16string>(linear.begin(), linear.end()),
              std::multiset<std::u16string>(walked.begin(), walked.end()))
        << fixture.file << ": every block is in the tree";
  }
}

TEST(NtfsIndexWalk, SearchFindsEveryNameOfTheRoot) {
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  BytesIndexSource s;
  ASSERT_TRUE(test::LoadDirectory(*v, 5, s));
  FsStatus status = kFsOk;
  const std::vector<std::u16string> walked = test::WalkNames(s, false, status);
  ASSERT_GT(walked.size(), 10u);
  for (const std::u16string& name : walked) {
    NtfsIndexCursor c;
    ASSERT_TRUE(NtfsIndexOpenDir(c, s, ReadOptions{}, status, name)) << status;
    while (c.comparison > 0) ASSERT_TRUE(NtfsIndexNext(c, status));
    EXPECT_EQ(c.comparison, 0);
    EXPECT_EQ(test::EntryName(c.entry), name);
    EXPECT_GE(c.position, int64_t(s.recordSize)) << "the root holds no names here";
    NtfsIndexClose(c);
  }
  std::u16string upper = u"README.TXT", lower = u"readme.txt";
  NtfsIndexCursor c;
  ASSERT_TRUE(NtfsIndexOpenDir(c, s, ReadOptions{}, status, lower));
  while (c.comparison > 0) ASSERT_TRUE(NtfsIndexNext(c, status));
  EXPECT_EQ(c.comparison, 0) << "collation through $UpCase";
  EXPECT_EQ(test::EntryName(c.entry), upper);
  NtfsIndexClose(c);
}

TEST(NtfsIndexWalk, LeafRootOfExtend) {
  for (const test::NtfsFixture& fixture : {test::kNtfsImage, test::kDfttNtfs}) {
    const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr);
    BytesIndexSource s;
    ASSERT_TRUE(test::LoadDirectory(*v, 11, s));
    EXPECT_TRUE(s.allocation.empty());
    FsStatus status = kFsNotMapped;
    const std::vector<std::u16string> walked = test::WalkNames(s, false, status);
    EXPECT_EQ(status, kFsOk);
    EXPECT_EQ(std::set<std::u16string>(walked.begin(), walked.end()), ListedNames(fixture, "$Extend")) << fixture.file;
    EXPECT_EQ(s.reads, 0);
  }
}

// A two-level index: block 0 holds a, b; the root m; block 1 x, y.
BytesIndexSource TwoLevels() {
  BytesIndexSource s;
  s.root = test::SynRoot({{u"m", 0}, {u"", 1}});
  s.allocation = test::SynBlock(0, {{u"a"}, {u"b"}, {u""}});
  const std::vector<uint8_t> b1 = test::SynBlock(1, {{u"x"}, {u"y"}, {u""}});
  s.allocation.insert(s.allocation.end(), b1.begin(), b1.end());
  return s;
}

TEST(NtfsIndexWalk, TreeOrder) {
  FsStatus status = kFsNotMapped;
  BytesIndexSource leaf;
  leaf.root = test::SynRoot({{u"a"}, {u"b"}, {u"c"}, {u""}});
  EXPECT_EQ(test::WalkNames(leaf, false, status), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(status, kFsOk);

  BytesIndexSource empty;
  empty.root = test::SynRoot({{u""}});
  NtfsIndexCursor c;
  EXPECT_FALSE(NtfsIndexOpenDir(c, empty, ReadOptions{}, status));
  EXPECT_EQ(status, kFsOk);

  BytesIndexSource two = TwoLevels();
  EXPECT_EQ(test::WalkNames(two, false, status), (std::vector<std::u16string>{u"a", u"b", u"m", u"x", u"y"}));
  EXPECT_EQ(status, kFsOk);

  ASSERT_TRUE(NtfsIndexOpenDir(c, two, ReadOptions{}, status));
  EXPECT_EQ(test::EntryName(c.entry), u"a");
  EXPECT_EQ(c.levels.size(), 1u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NtfsIndexNext(c, status));
  EXPECT_EQ(test::EntryName(c.entry), u"x");
  EXPECT_EQ(c.position, 1024 + 4096 + int64_t(c.offset));
  NtfsIndexRewind(c);
  EXPECT_EQ(c.vcn, -1);
  EXPECT_TRUE(c.levels.empty());
  EXPECT_EQ(test::EntryName(c.entry), u"m");
  NtfsIndexClose(c);
}

TEST(NtfsIndexWalk, Searches) {
  BytesIndexSource s = TwoLevels();
  s.upcase.resize(128);
  for (char16_t u = 0; u < 128; ++u) s.upcase[u] = u >= 'a' && u <= 'z' ? char16_t(u - 32) : u;
  struct Case {
    std::u16string name;
    int comparison;
    std::u16string at;  // the entry the search stops on; "" the last entry of a node
    int64_t vcn;
  };
  const Case cases[] = {
      {u"m", 0, u"m", -1}, {u"M", 0, u"m", -1}, {u"b", 0, u"b", 0}, {u"0", -1, u"a", 0},
      {u"n", -1, u"x", 1}, {u"zz", -1, u"", 1}, {u"c", -1, u"", 0},
  };
  for (const Case& c : cases) {
    s.reads = 0;
    NtfsIndexCursor cur;
    FsStatus status = kFsNotMapped;
    ASSERT_TRUE(NtfsIndexOpenDir(cur, s, ReadOptions{}, status, c.name)) << status;
    // The caller steps on past entries the name sorts after.
    while (cur.comparison > 0) ASSERT_TRUE(NtfsIndexNext(cur, status));
    EXPECT_EQ(cur.comparison, c.comparison);
    EXPECT_EQ(cur.notLast ? test::EntryName(cur.entry) : u"", c.at);
    EXPECT_EQ(cur.vcn, c.vcn);
    if (c.vcn < 0) {
      EXPECT_EQ(s.reads, 0) << "found in the root without descending";
    }
    NtfsIndexClose(cur);
  }
}

TEST(NtfsIndexWalk, DamagedTrees) {
  struct Case {
    const char* what;
    BytesIndexSource source;
    FsStatus status;
  };
  std::vector<Case> cases;
  {
    BytesIndexSource s;
    s.root = test::SynRoot({{u"", 0}});
    s.allocation = test::SynBlock(0, {{u"a", 0}, {u"", 0}});
    cases.push_back({"a sub-node back to a block on the path", s, kFsNotMapped});
  }
  {
    BytesIndexSource s = TwoLevels();
    s.allocation[600] ^= 0xFF;
    s.allocation.resize(4096);
    s.allocation.resize(8192, 0);
    cases.push_back({"a block that fails its check", s, kFsNotMapped});
  }
  {
    BytesIndexSource s = TwoLevels();
    s.failingBlocks = {0};
    cases.push_back({"a block that cannot be read", s, kFsIoError});
  }
  {
    BytesIndexSource s = TwoLevels();
    s.allocation.resize(4096);
    cases.push_back({"a sub-node outside the allocation", s, kFsNotMapped});
  }
  {
    BytesIndexSource s = TwoLevels();
    s.root = test::SynRoot({{u"m", 0}, {u"", 1}}, 2048);
    cases.push_back({"block size other than the volume's", s, kFsNotMapped});
  }
  {
    BytesIndexSource s = TwoLevels();
    s.blockSize = 3072;
    s.root = test::SynRoot({{u"m", 0}, {u"", 1}}, 3072);
    cases.push_back({"block size no power of two", s, kFsNotMapped});
  }
  {
    BytesIndexSource s = TwoLevels();
    s.root = test::SynRoot({{u"m", 0}, {u"", 1}}, 4096, 0);
    cases.push_back({"no VCNs per block", s, kFsNotMapped});
  }
  {
    BytesIndexSource s;
    cases.push_back({"no root", s, kFsNotMapped});
  }
  for (Case& c : cases) {
    FsStatus status = kFsOk;
    test::WalkNames(c.source, false, status);
    EXPECT_EQ(status, c.status) << c.what;
  }
}

TEST(NtfsIndexWalk, DeepChainsEndAtTheDepthLimit) {
  for (int depth : {10, 40}) {
    BytesIndexSource s;
    s.root = test::SynRoot({{u"", 0}});
    for (int i = 0; i < depth; ++i) {
      const std::vector<uint8_t> b =
          i + 1 < depth ? test::SynBlock(i, {{u"", i + 1}}) : test::SynBlock(i, {{u"a"}, {u""}});
      s.allocation.insert(s.allocation.end(), b.begin(), b.end());
    }
    FsStatus status = kFsOk;
    const std::vector<std::u16string> names = test::WalkNames(s, false, status);
    if (depth == 10) {
      EXPECT_EQ(names, std::vector<std::u16string>{u"a"});
      EXPECT_EQ(status, kFsOk);
    } else {
      EXPECT_TRUE(names.empty());
      EXPECT_EQ(status, kFsNotMapped);
    }
  }
}

TEST(NtfsIndexWalk, SearchNeedsTheEntryToHoldItsName) {
  BytesIndexSource s;
  s.root = test::SynRoot({{u"abcdef"}, {u""}});
  // The key says it is 70 bytes long while the name wants 66 + 12.
  StoreLe16(s.root.data() + 32 + kNtfsEntryKeyLengthAt, 70);
  FsStatus status = kFsOk;
  NtfsIndexCursor c;
  EXPECT_FALSE(NtfsIndexOpenDir(c, s, ReadOptions{}, status, u"abc"));
  EXPECT_EQ(status, kFsNotMapped);
}

TEST(NtfsIndexWalk, LinearWalkSkipsBlocksThatFail) {
  BytesIndexSource s;
  s.root = test::SynRoot({{u"r"}, {u""}});
  const char16_t* names[] = {u"a", u"b", u"c", u"d"};
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> b = test::SynBlock(i, {{names[i]}, {u""}});
    s.allocation.insert(s.allocation.end(), b.begin(), b.end());
  }
  s.allocation[2 * 4096 + 1] ^= 0xFF;  // block 2 is no INDX block any more
  s.failingBlocks = {1};
  s.chunk = 8192;  // two blocks per read
  FsStatus status = kFsNotMapped;
  EXPECT_EQ(test::WalkNames(s, true, status), (std::vector<std::u16string>{u"r", u"a", u"d"}));
  EXPECT_EQ(status, kFsOk);

  s.root.clear();
  EXPECT_EQ(test::WalkNames(s, true, status), (std::vector<std::u16string>{u"a", u"d"})) << "no root: blocks only";
  EXPECT_EQ(status, kFsOk);
}

}  // namespace
}  // namespace zova
