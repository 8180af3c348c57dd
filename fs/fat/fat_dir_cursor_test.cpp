// The directory cursor on small volumes written entry by entry: the dot-pair
// check, sectors skipped inside a cluster, reading past the end mark, long
// names and their checksums, exFAT sets, damaged chains, and the look-up of
// an entry by its cluster.
#include "fs/fat/fat_dir_cursor.h"

#include <gtest/gtest.h>

#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_entry_builders.h"
#include "fs/fat/fat_image_test_support.h"

namespace zova {
namespace {

using test::Append;
using test::EntryBytes;
using test::FatImage;
using test::LfnEntry;
using test::MemoryFat;
using test::NamedEntries;
using test::ShortEntry;
using test::TempFolder;

constexpr uint32_t kRoot = 2;
constexpr uint32_t kDir = 10;
constexpr uint32_t kSectorsPerCluster = 4;

// A FAT32 (or exFAT) volume of 200 four-sector clusters, its root at
// cluster 2, written to a file when it is opened.
class Crafted {
 public:
  explicit Crafted(uint32_t type = kFatType32) : fat(200, type, kSectorsPerCluster) {
    fat.p.rootCluster = kRoot;
    fat.Chain(kRoot, kRoot);
    fat.WithData();
  }
  void Put(uint32_t cluster, size_t offset, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), fat.source.at(fat.ClusterAt(cluster) + int64_t(offset)));
  }
  void Put(uint32_t cluster, size_t offset, const EntryBytes& e) { Put(cluster, offset, {e.begin(), e.end()}); }
  void DotPair(uint32_t cluster, uint32_t parent) {
    Put(cluster, 0, ShortEntry(".          ", kFatAttrDirectory, cluster, 0));
    Put(cluster, 32, ShortEntry("..         ", kFatAttrDirectory, parent, 0));
  }
  FatImage& Open() {
    folder_.WriteBytes("volume.img", fat.source.bytes());
    image_ = std::make_unique<FatImage>(folder_ / "volume.img", fat.p);
    return *image_;
  }

  MemoryFat fat;

 private:
  TempFolder folder_{"zova-fat"};
  std::unique_ptr<FatImage> image_;
};

struct Listing {
  bool opened = false;
  FsStatus status = kFsOk;
  std::vector<std::string> entries;  // "name score", "*name score" when deleted
  std::vector<int64_t> positions;
};

Listing List(FatImage& image, uint32_t cluster, const FatDirCursorOptions& options = {}) {
  FatObject o;
  o.firstCluster = cluster;
  o.directory = true;
  ExtentList list;
  image.reader().FatBuildExtents(o, list);
  FatDirCursor cursor;
  Listing l;
  l.opened = cursor.Open(image.reader(), list, options);
  if (l.opened) {
    do {
      if (!cursor.realEntry) continue;
      char16_t name[kFatLongNameMax + 1];
      const int n = FatEntryWideName(cursor.record.entry, cursor.longName, cursor.longNameLength, false,
                                     kFatLongNameMax, name);
      l.entries.push_back((cursor.deleted ? "*" : "") + test::Utf8(name, n) + " " + std::to_string(cursor.score));
      l.positions.push_back(cursor.entryPosition);
    } while (cursor.Advance());
  }
  l.status = cursor.status;
  return l;
}

FatDirCursorOptions WithParent(int64_t parent) {
  FatDirCursorOptions o;
  o.expectedParent = parent;
  return o;
}

TEST(FatDirCursor, ASubdirectoryMustPointBackToItsParent) {
  Crafted v;
  v.fat.Chain(kDir, kDir);
  v.DotPair(kDir, 0);
  v.Put(kDir, 64, ShortEntry("FILE    TXT", kFatAttrArchive, 20, 100));
  v.fat.Chain(20, 20);
  FatImage& image = v.Open();
  Listing l = List(image, kDir, WithParent(0));
  EXPECT_TRUE(l.opened);
  EXPECT_EQ(l.entries, std::vector<std::string>{"FILE.TXT 2"});

  l = List(image, kDir, WithParent(5));
  EXPECT_FALSE(l.opened);
  EXPECT_EQ(l.status, kFsNotMapped);
}

TEST(FatDirCursor, AGarbageSectorAtAClusterStartIsSkipped) {
  Crafted v;
  v.fat.Chain(kDir, kDir + 1);
  v.DotPair(kDir, 0);
  v.Put(kDir, 64, ShortEntry("FIRST   TXT", kFatAttrArchive, 20, 100));
  v.fat.Chain(20, 20);
  for (uint32_t i = 2; i < kSectorsPerCluster * 16; ++i)
    v.Put(kDir, i * 32, ShortEntry("FILLER  BIN", kFatAttrArchive, 20, 100));
  // The second cluster: garbage, then a sector of entries.
  std::vector<uint8_t> garbage(512);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7 + 1);
  v.Put(kDir + 1, 0, garbage);
  v.Put(kDir + 1, 512, ShortEntry("SECOND  TXT", kFatAttrArchive, 20, 100));
  Listing l = List(v.Open(), kDir, WithParent(0));
  ASSERT_FALSE(l.entries.empty());
  EXPECT_EQ(l.entries.back(), "SECOND.TXT 2");
  EXPECT_EQ(l.positions.back(), 2048 + 512);
  EXPECT_EQ(l.status, kFsOk);
}

TEST(FatDirCursor, PastTheEndMarkOnRequest) {
  Crafted v;
  v.fat.Chain(kDir, kDir + 1);
  v.DotPair(kDir, 0);
  v.Put(kDir, 64, ShortEntry("LIVE    TXT", kFatAttrArchive, 20, 100));
  v.Put(kDir, 128, ShortEntry("\xE5" "FTER   TXT", kFatAttrArchive, 21, 100));  // after a 00h entry at 96
  v.Put(kDir + 1, 0, ShortEntry("\xE5" "ECOND  TXT", kFatAttrArchive, 22, 100));
  v.fat.Chain(20, 20);
  FatImage& image = v.Open();
  EXPECT_EQ(List(image, kDir, WithParent(0)).entries, std::vector<std::string>{"LIVE.TXT 2"});

  FatDirCursorOptions past = WithParent(0);
  past.pastEndMark = true;
  EXPECT_EQ(List(image, kDir, past).entries,
            (std::vector<std::string>{"LIVE.TXT 2", "*_FTER.TXT 2", "*_ECOND.TXT 2"}));
  past.firstClusterOnly = true;
  EXPECT_EQ(List(image, kDir, past).entries, (std::vector<std::string>{"LIVE.TXT 2", "*_FTER.TXT 2"}));
}

TEST(FatDirCursor, LongNamesAndTheirChecksums) {
  Crafted v;
  v.fat.Chain(kDir, kDir);
  v.DotPair(kDir, 0);
  std::vector<uint8_t> entries;
  // A deleted entry after its deleted long-name entries: the checksum
  // matches with the long name's first character in place of E5h.
  std::vector<uint8_t> deleted = NamedEntries(u"report of may.txt", ShortEntry("REPORT~1TXT", kFatAttrArchive, 30, 10));
  for (size_t at = 0; at < deleted.size(); at += 32) deleted[at] = kFatNameDeleted;
  entries.insert(entries.end(), deleted.begin(), deleted.end());
  // Long-name entries of another name in front of an unrelated entry.
  std::vector<uint8_t> foreign = NamedEntries(u"not mine.txt", ShortEntry("OTHER   TXT", kFatAttrArchive, 31, 10));
  foreign[13] ^= 0x5A;  // the checksum no longer matches
  entries.insert(entries.end(), foreign.begin(), foreign.end());
  // Twenty long-name parts: the name keeps its first 247 characters.
  std::u16string longest;
  for (int i = 0; i < 260; ++i) longest += char16_t(u'a' + i % 26);
  const std::vector<uint8_t> twenty = NamedEntries(longest, ShortEntry("LONGEST TXT", kFatAttrArchive, 32, 10));
  entries.insert(entries.end(), twenty.begin(), twenty.end());
  // The same twenty parts with a checksum of another name: the short name.
  std::vector<uint8_t> wrong = NamedEntries(longest, ShortEntry("WRONGSUMTXT", kFatAttrArchive, 33, 10));
  for (size_t at = 0; at + 32 < wrong.size(); at += 32) wrong[at + 13] ^= 0x01;
  entries.insert(entries.end(), wrong.begin(), wrong.end());
  // A deleted name of two whole parts (no NUL ends it) behind a deleted
  // long-name entry left from another name: the checksums keep them apart.
  Append(entries, LfnEntry(kFatNameDeleted, 0x11, u"left over"));
  std::vector<uint8_t> whole =
      NamedEntries(u"abcdefghijklmnopqrstuvwxyz", ShortEntry("ABCDEF~1   ", kFatAttrArchive, 34, 10));
  for (size_t at = 0; at < whole.size(); at += 32) whole[at] = kFatNameDeleted;
  entries.insert(entries.end(), whole.begin(), whole.end());
  v.Put(kDir, 64, entries);
  v.fat.Chain(31, 33);
  Listing l = List(v.Open(), kDir, WithParent(0));
  ASSERT_EQ(l.entries.size(), 5u);
  EXPECT_EQ(l.entries[0], "*report of may.txt 2");
  EXPECT_EQ(l.entries[1], "OTHER.TXT 2");
  std::string cut;
  for (int i = 0; i < 247; ++i) cut += char('a' + i % 26);
  EXPECT_EQ(l.entries[2], cut + " 2");
  EXPECT_EQ(l.entries[3], "WRONGSUM.TXT 2");
  EXPECT_EQ(l.entries[4], "*abcdefghijklmnopqrstuvwxyz 2");
}

TEST(FatDirCursor, ADirectoryChainThatLoopsEnds) {
  Crafted v;
  v.fat.Chain(kDir, kDir + 1, kDir);  // 10 -> 11 -> 10
  v.DotPair(kDir, 0);
  for (uint32_t i = 2; i < kSectorsPerCluster * 16; ++i)
    v.Put(kDir, i * 32, ShortEntry("FILLER  BIN", kFatAttrArchive, 20, 100));
  for (uint32_t i = 0; i < kSectorsPerCluster * 16; ++i)
    v.Put(kDir + 1, i * 32, ShortEntry("MORE    BIN", kFatAttrArchive, 20, 100));
  v.fat.Chain(20, 20);
  const Listing l = List(v.Open(), kDir, WithParent(0));
  EXPECT_EQ(l.entries.size(), size_t(kSectorsPerCluster * 16 * 2 - 2));
}

TEST(FatDirCursor, FindsAnEntryByItsCluster) {
  Crafted v;
  v.fat.Chain(kDir, kDir);
  v.DotPair(kDir, 0);
  const uint32_t high = 0x10000 + 40;  // a cluster past the low word's range
  v.Put(kDir, 64, ShortEntry("\xE5" "OST    TXT", kFatAttrArchive, 40, 10));  // lost its high word
  v.Put(kDir, 96, ShortEntry("LIVE    TXT", kFatAttrArchive, 50, 10));
  v.fat.Chain(50, 50);
  FatImage& image = v.Open();
  FatObject o;
  o.firstCluster = kDir;
  o.directory = true;
  ExtentList list;
  image.reader().FatBuildExtents(o, list);
  EXPECT_EQ(FatFindEntryByCluster(image.reader(), 50, list, nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(FatFindEntryByCluster(image.reader(), high, list, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(FatFindEntryByCluster(image.reader(), 77, list, nullptr, nullptr, nullptr), -1);
}

// exFAT entries: a file set of `names` name entries.
std::vector<uint8_t> ExfatSet(const std::u16string& name, uint32_t cluster, uint64_t size, int names) {
  std::vector<uint8_t> set(size_t(2 + names) * 32);
  set[0] = kExfatTypeFile;
  set[1] = uint8_t(1 + names);
  StoreLe16(set.data() + 4, kFatAttrArchive);
  uint8_t* s = set.data() + 32;
  s[0] = kExfatTypeStream;
  s[1] = 0x03;  // allocation possible, no FAT chain
  s[3] = uint8_t(name.size());
  StoreLe64(s + 8, size);
  StoreLe32(s + 20, cluster);
  StoreLe64(s + 24, size);
  for (int k = 0; k < names; ++k) {
    uint8_t* n = set.data() + 64 + 32 * k;
    n[0] = kExfatTypeName;
    for (int i = 0; i < 15 && size_t(k * 15 + i) < name.size(); ++i) StoreLe16(n + 2 + 2 * i, name[size_t(k * 15 + i)]);
  }
  StoreLe16(set.data() + 2, ExfatEntrySetChecksum(set, 2 + names));
  return set;
}

TEST(FatDirCursor, ExfatSetsBecomeOneEntry) {
  Crafted v(kFatTypeExfat);
  v.fat.Chain(kDir, kDir);
  std::u16string big;
  for (int i = 0; i < 17 * 15; ++i) big += char16_t(u'A' + i % 26);
  std::vector<uint8_t> entries = ExfatSet(u"small.txt", 20, 100, 1);
  const std::vector<uint8_t> full = ExfatSet(big, 21, 100, 17);  // the longest set: 19 entries
  entries.insert(entries.end(), full.begin(), full.end());
  // A twentieth entry of the same kind closes the set and starts none.
  std::vector<uint8_t> stray(32);
  stray[0] = kExfatTypeName;
  StoreLe16(stray.data() + 2, u'Z');
  entries.insert(entries.end(), stray.begin(), stray.end());
  const std::vector<uint8_t> last = ExfatSet(u"last.txt", 22, 100, 1);
  entries.insert(entries.end(), last.begin(), last.end());
  v.Put(kDir, 0, entries);
  const Listing l = List(v.Open(), kDir);
  ASSERT_EQ(l.entries.size(), 3u);
  EXPECT_EQ(l.entries[0], "small.txt 1");
  EXPECT_EQ(l.entries[1], test::Utf8(big.data(), int(big.size())) + " 1");
  EXPECT_EQ(l.entries[2], "last.txt 1");
  EXPECT_EQ(l.positions[2], int64_t(3 + 19 + 1) * 32);
}

}  // namespace
}  // namespace zova
