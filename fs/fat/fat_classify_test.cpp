// Directory sectors, FAT sectors and FAT blocks judged from their bytes,
// and the root directory check over a small volume in memory.
#include "fs/fat/fat_classify.h"

#include <gtest/gtest.h>

#include "fs/fat/fat_dir_region.h"
#include "fs/fat/fat_entry_builders.h"
#include "fs/fat/fat_test_support.h"

namespace zova {
namespace {

using test::Append;
using test::NamedEntries;
using test::ShortEntry;

constexpr uint64_t kHighest = 5000;
constexpr size_t kSector = 512;

// Zero padding turns the rest of the sector into end marks, so cases built with it also set
// endMark. Takes at most 16 entries; more would be cut off.
std::vector<uint8_t> Sector(std::vector<uint8_t> entries) {
  entries.resize(kSector, 0);
  return entries;
}

std::vector<uint8_t> DotPair(uint32_t self, uint32_t parent) {
  std::vector<uint8_t> out;
  Append(out, ShortEntry(".          ", kFatAttrDirectory, self, 0));
  Append(out, ShortEntry("..         ", kFatAttrDirectory, parent, 0));
  return out;
}

// Clusters rise by one per file, so neighbours do not share one: GoodFiles(2) takes 10 and 11.
// Names repeat after 100 files.
std::vector<uint8_t> GoodFiles(int n, uint32_t firstCluster = 10) {
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) {
    std::string name = "FILE0000TXT";
    name[7] = char('0' + i % 10);
    name[6] = char('0' + i / 10 % 10);
    Append(out, ShortEntry(name.c_str(), kFatAttrArchive, firstCluster + uint32_t(i), 100));
  }
  return out;
}

TEST(FatDirSector, DotPairMakesADirectory) {
  const FatDirSectorResult r = FatCheckDirSector(Sector(DotPair(7, 0)), kHighest, false);
  EXPECT_TRUE(r.isDirectory);
  EXPECT_TRUE(r.dotPair);
  EXPECT_TRUE(r.endMark);
  // ".." naming cluster 1 is no dot pair; "." must name a cluster.
  EXPECT_FALSE(FatCheckDirSector(Sector(DotPair(7, 1)), kHighest, false).dotPair);
  EXPECT_FALSE(FatCheckDirSector(Sector(DotPair(0, 0)), kHighest, false).dotPair);
}

TEST(FatDirSector, GoodEntriesThenGarbage) {
  std::vector<uint8_t> bytes = GoodFiles(12);
  // Twelve entries fill 384 bytes, which leaves 128 bytes or four entries of garbage after them.
  for (size_t i = bytes.size(); i < kSector; ++i) bytes.push_back(uint8_t(i * 37 + 11));
  const FatDirSectorResult r = FatCheckDirSector(bytes, kHighest, false);
  EXPECT_TRUE(r.isDirectory);
  EXPECT_GT(r.badSigns, 0);
}

TEST(FatDirSector, GarbageAndZerosAreNot) {
  std::vector<uint8_t> garbage(kSector);
  for (size_t i = 0; i < kSector; ++i) garbage[i] = uint8_t(i * 131 + 7);
  EXPECT_FALSE(FatCheckDirSector(garbage, kHighest, false).isDirectory);
  // The lenient test would take a single good entry, so this also shows that no pattern here
  // scores as good.
  EXPECT_FALSE(FatCheckDirSector(garbage, kHighest, true).isDirectory);
  const std::vector<uint8_t> zeros(kSector, 0);
  // End marks are not tallied, so a sector of zeros offers nothing to accept even though endMark
  // is set.
  EXPECT_FALSE(FatCheckDirSector(zeros, kHighest, true).isDirectory);
  EXPECT_TRUE(FatCheckDirSector(zeros, kHighest, true).endMark);
}

// Neither entry names a cluster, so none scores as good, and the strict test has no good entry to
// build on.
TEST(FatDirSector, QuietEntriesPassOnlyTheLenientTest) {
  std::vector<uint8_t> bytes;
  Append(bytes, ShortEntry("FLOPPY144  ", kFatAttrVolume, 0, 0));
  Append(bytes, ShortEntry("EMPTY   TXT", kFatAttrArchive, 0, 0));
  EXPECT_TRUE(FatCheckDirSector(Sector(bytes), kHighest, true).isDirectory);
  EXPECT_FALSE(FatCheckDirSector(Sector(bytes), kHighest, false).isDirectory);
}

TEST(FatDirSector, BadSigns) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int badSigns;
  };
  std::vector<uint8_t> sameCluster = GoodFiles(2);
  // Placed right after the file with cluster 11, since only neighbouring entries are compared.
  Append(sameCluster, ShortEntry("TWIN    TXT", kFatAttrArchive, 11, 100));
  std::vector<uint8_t> afterEnd = GoodFiles(2);
  // Two empty entries stand before the late one, and the gap still counts as one bad sign.
  afterEnd.resize(afterEnd.size() + 64, 0);
  Append(afterEnd, ShortEntry("LATE    TXT", kFatAttrArchive, 40, 100));
  std::vector<uint8_t> twoLabels = GoodFiles(2);
  Append(twoLabels, ShortEntry("LABEL1     ", kFatAttrVolume, 0, 0));
  Append(twoLabels, ShortEntry("LABEL2     ", kFatAttrVolume, 0, 0));
  std::vector<uint8_t> longName = NamedEntries(u"A long file name with spaces.txt",
                                               ShortEntry("alongf~1txt", kFatAttrArchive, 30, 1500));
  const Case cases[] = {
      {"a clean sector", Sector(GoodFiles(3)), 0},
      {"two live entries, one cluster", Sector(sameCluster), 1},
      {"an entry after the end mark", Sector(afterEnd), 1},
      {"a second label", Sector(twoLabels), 1},
      {"a long name vouches for its entry", Sector(longName), 0},
  };
  for (const Case& c : cases) {
    const FatDirSectorResult r = FatCheckDirSector(c.bytes, kHighest, false);
    EXPECT_EQ(r.badSigns, c.badSigns) << c.what;
    EXPECT_TRUE(r.isDirectory) << c.what;
  }
}

std::vector<uint8_t> Words32(std::initializer_list<std::pair<size_t, uint32_t>> values, size_t n = 128) {
  std::vector<uint8_t> out(n * 4, 0);
  for (auto [i, v] : values) StoreLe32(out.data() + 4 * i, v);
  return out;
}

std::vector<uint8_t> Words16(std::initializer_list<std::pair<size_t, uint16_t>> values, size_t n = 256) {
  std::vector<uint8_t> out(n * 2, 0);
  for (auto [i, v] : values) StoreLe16(out.data() + 2 * i, v);
  return out;
}

TEST(FatTableSector, Fat32) {
  EXPECT_FALSE(FatCheckFat32Sector(Words32({})).isTable);
  // Two links are fewer than four, so this passes only because nothing contradicts them and the
  // run ends in 7.
  const FatTableSectorResult chain = FatCheckFat32Sector(Words32({{5, 6}, {6, 7}, {7, 0x0FFFFFFF}}));
  EXPECT_TRUE(chain.isTable);
  EXPECT_EQ(chain.index, 0);
  const FatTableSectorResult first =
      FatCheckFat32Sector(Words32({{0, 0x0FFFFFF8}, {1, 0x0FFFFFFF}, {2, 0x0FFFFFFF}, {3, 4}, {4, 0x0FFFFFFF}}));
  EXPECT_TRUE(first.isTable);
  EXPECT_EQ(first.index, 0);
  // Sector 3 of the table holds clusters 384-511.
  const FatTableSectorResult third = FatCheckFat32Sector(Words32({{9, 394}, {10, 395}, {11, 0x0FFFFFFF}}));
  // Entry 9 holds 394: 394 % 128 = 10 makes it a link, and 393 / 128 = 3 names the sector.
  EXPECT_TRUE(third.isTable);
  EXPECT_EQ(third.index, 3);
  // Each of these has a link but also one fault that rejects the whole sector: the value 1, a link
  // into a free entry, a link into a bad cluster.
  EXPECT_FALSE(FatCheckFat32Sector(Words32({{5, 6}, {6, 7}, {7, 0x0FFFFFFF}, {20, 1}})).isTable);
  EXPECT_FALSE(FatCheckFat32Sector(Words32({{5, 6}, {6, 0}})).isTable);
  EXPECT_FALSE(FatCheckFat32Sector(Words32({{5, 6}, {6, 0x0FFFFFF7}, {20, 21}, {21, 0x0FFFFFFF}})).isTable);
}

// The last case has 256 + 11 = 267 in entry 10: 267 % 256 = 11 makes it a link, but 266 / 256 = 1
// disagrees with the index 0 set by entry 2.
TEST(FatTableSector, Fat16) {
  // With the index preset by entry 0, all four links count as later pointers, and three would do.
  const auto first = Words16({{0, 0xFFF8}, {1, 0xFFFF}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0xFFFF}});
  const FatTableSectorResult r = FatCheckFat16Sector(first);
  EXPECT_TRUE(r.isTable);
  EXPECT_EQ(r.index, 0);
  // Two entries naming one cluster.
  auto crossed = first;
  // Entries 20 and 30 hold 40, not their successors 21 and 31, so they are no links and only the
  // search for repeated values rejects them.
  StoreLe16(crossed.data() + 2 * 20, 40);
  StoreLe16(crossed.data() + 2 * 30, 40);
  EXPECT_FALSE(FatCheckFat16Sector(crossed).isTable);
  // Too few links, or none at all.
  EXPECT_FALSE(FatCheckFat16Sector(Words16({{2, 3}, {3, 4}, {4, 0xFFFF}})).isTable);
  EXPECT_FALSE(FatCheckFat16Sector(Words16({})).isTable);
  // Links that name two sectors of the table.
  EXPECT_FALSE(
      FatCheckFat16Sector(Words16({{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0xFFFF}, {10, 256 + 11}, {11, 0xFFFF}})).isTable);
}

TEST(FatBlock, Scores) {
  const FatBlockScore runs = FatCheckFatBlock(
      Words32({{0, 0x0FFFFFF8}, {1, 0x0FFFFFFF}, {2, 3}, {3, 4}, {4, 5}, {5, 0x0FFFFFFF}, {6, 0x0FFFFFFF}}), true, 0,
      kHighest);
  EXPECT_EQ(runs.score, 5);  // a run of four and one end mark
  EXPECT_EQ(runs.runLength, 4);
  EXPECT_EQ(runs.jumps, 0);

  // Entry 2 leads to 9, neither its successor nor damaged, so it counts as a jump and adds
  // nothing; the score is the end mark alone.
  const FatBlockScore jump = FatCheckFatBlock(Words32({{2, 9}, {9, 0x0FFFFFFF}}), true, 0, kHighest);
  EXPECT_EQ(jump.score, 1);
  EXPECT_EQ(jump.jumps, 1);

  // Each block holds one fault, and good links beside it do not show in the score. The closing
  // entry is skipped together with its run, so 2 -> 3 -> 4 -> 3 is counted once.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } const damaged[] = {
      {"a self-pointer", Words32({{2, 3}, {3, 4}, {4, 0x0FFFFFFF}, {9, 9}})},
      {"a value past the highest cluster", Words32({{2, 6000}})},
      {"the value 1", Words32({{2, 1}})},
      {"a run that points back into itself", Words32({{2, 3}, {3, 4}, {4, 3}})},
      {"a run that ends free", Words32({{2, 3}, {3, 4}, {4, 0}})},
      {"two jumps to one cluster", Words32({{2, 40}, {3, 40}})},
  };
  for (const Case& c : damaged) EXPECT_EQ(FatCheckFatBlock(c.block, true, 0, kHighest).score, -1) << c.what;

  // FAT16 entries, the block starting past cluster 0.
  const FatBlockScore fat16 = FatCheckFatBlock(Words16({{0, 257}, {1, 258}, {2, 0xFFFF}}), false, 256, kHighest);
  EXPECT_EQ(fat16.score, 3);
}

TEST(FatFindWord, FirstOccurrence) {
  const auto words = Words16({{3, 0x1234}, {7, 0x1234}}, 10);
  // The result is an index of 16-bit values, not a byte offset, which would be 6.
  EXPECT_EQ(FatFindWord(words, 0x1234), 3);
  EXPECT_EQ(FatFindWord(words, 0x4321), -1);
}

// A root region at sector 1 and a data area of 1-sector clusters from
// sector 2 (cluster 2) on.
struct TinyVolume {
  test::MemorySource source{std::vector<uint8_t>(64 * kSector, 0)};
  FatDirRegion region{int64_t(kSector), kSector, uint32_t(kSector), int64_t(2 * kSector), 60};

  void Root(const std::vector<uint8_t>& entries) { std::copy(entries.begin(), entries.end(), source.at(kSector)); }
  void Cluster(uint32_t c, const std::vector<uint8_t>& entries) {
    // Sector and cluster numbers match here, as cluster 2 lies at sector 2, so c * kSector is the
    // byte position.
    std::copy(entries.begin(), entries.end(), source.at(int64_t(c) * kSector));
  }
};

TEST(FatDirRegion, ASubdirectoryThatPointsBackConfirmsTheRoot) {
  TinyVolume v;
  std::vector<uint8_t> root;
  Append(root, ShortEntry("LABEL      ", kFatAttrVolume, 0, 0));
  Append(root, ShortEntry("DOCS       ", kFatAttrDirectory, 5, 0));
  v.Root(root);
  // A directory just below the root stores 0 as its parent, so this pair points back to the root.
  v.Cluster(5, DotPair(5, 0));
  const FatDirRegionResult r = FatCheckDirRegion(v.source, v.region, kIoNone);
  EXPECT_EQ(r.verdict, kCopyValid);
  EXPECT_EQ(r.subdirectory, kCopyValid);
}

TEST(FatDirRegion, FaultsLowerTheVerdict) {
  TinyVolume v;
  std::vector<uint8_t> root = GoodFiles(4);
  Append(root, ShortEntry("DOCS       ", kFatAttrDirectory, 5, 0));
  v.Root(root);
  v.Cluster(5, DotPair(5, 9));  // ".." names another directory
  FatDirRegionResult r = FatCheckDirRegion(v.source, v.region, kIoNone);
  EXPECT_EQ(r.verdict, kCopyCorrected);
  EXPECT_EQ(r.subdirectory, kCopyInvalid);

  v.Cluster(5, DotPair(5, 0));
  EXPECT_EQ(FatCheckDirRegion(v.source, v.region, kIoNone).verdict, kCopyValid);
  // The subdirectory is sound again here, so the failing byte in the root's sector alone lowers
  // the verdict.
  v.source.failFrom = int64_t(kSector);
  v.source.failLength = 1;
  EXPECT_EQ(FatCheckDirRegion(v.source, v.region, kIoNone).verdict, kCopyCorrected);

  TinyVolume dotted;
  dotted.Root(DotPair(2, 0));  // a root with a dot pair is a subdirectory
  EXPECT_EQ(FatCheckDirRegion(dotted.source, dotted.region, kIoNone).verdict, kCopyInvalid);

  // An all-zero root counts as absent, not as invalid.
  TinyVolume empty;
  EXPECT_EQ(FatCheckDirRegion(empty.source, empty.region, kIoNone).verdict, kCopyAbsent);
}

}  // namespace
}  // namespace zova
