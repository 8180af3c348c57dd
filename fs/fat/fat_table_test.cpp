// FAT entries, their run codes, the block cache and the chain walks: small
// tables in memory for the faults, and the real images against the FAT
// contents that fsstat lists.
#include "fs/fat/fat_table.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/endian.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_cache.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_runs.h"
#include "fs/fat/fat_test_support.h"

namespace zova {
namespace {

using test::MemoryFat;
using test::MemorySource;

TEST(FatTable, NormalisedValues) {
  struct Case {
    uint32_t raw, type, expected;
  } const cases[] = {
      {0xFF7, kFatType12, kFatBadValue},       {0xFFF, kFatType12, kFatChainEnd},
      {0xFEF, kFatType12, 0xFEF},              {0xFFF8, kFatType16, 0xFFFFFFF8},
      {0xFFEF, kFatType16, 0xFFEF},            {0x0FFFFFF7, kFatType32, kFatBadValue},
      {0xFFFFFFFF, kFatType32, kFatChainEnd},  {0xF0000005, kFatType32, 5},
      {0x0FFFFFEF, kFatType32, 0x0FFFFFEF},    {0x0FFFFFF8, kFatTypeExfat, 0x0FFFFFF8},
      {0xFFFFFFFF, kFatTypeExfat, kFatChainEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(FatNormalizeEntry(c.raw, c.type), c.expected) << std::hex << c.raw;
}

TEST(FatTable, Fat12Packing) {
  const uint8_t bytes[] = {0x23, 0x61, 0x45, 0xFF, 0x0F};  // 123h, 456h, FFFh and half an entry
  EXPECT_EQ(FatTableEntry(bytes, kFatType12, 0), 0x123u);
  EXPECT_EQ(FatTableEntry(bytes, kFatType12, 1), 0x456u);
  EXPECT_EQ(FatTableEntry(bytes, kFatType12, 2), kFatChainEnd);
  EXPECT_EQ(FatTableEntry(bytes, kFatType12, 3), 0u);  // past the bytes
  EXPECT_EQ(FatEntryBytes(kFatType12, 3), 5u);
  EXPECT_EQ(FatBytesPerBlock(kFatType12), 9216u);
  EXPECT_EQ(FatBytesPerBlock(kFatType32), 32768u);
}

std::vector<uint8_t> Codes(const std::vector<uint32_t>& values, uint64_t first) {
  std::vector<uint8_t> codes(FatRunCodeCapacity(values.size()));
  codes.resize(FatRunEncode(values, first, codes.data()));
  return codes;
}

std::vector<FatRun> Decode(const std::vector<uint8_t>& codes) {
  std::vector<FatRun> runs;
  for (size_t at = 0; at < codes.size();) {
    FatRun r;
    at += FatRunDecode(codes.data() + at, r);
    runs.push_back(r);
  }
  return runs;
}

TEST(FatRuns, AChainIsOneRun) {
  std::vector<uint32_t> values(8192);
  for (uint32_t i = 0; i < values.size(); ++i) values[i] = 8192 + i + 1;
  values.back() = kFatChainEnd;
  std::vector<uint8_t> codes = Codes(values, 8192);
  EXPECT_EQ(codes.size(), 3u);
  std::vector<FatRun> runs = Decode(codes);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].kind, kFatRunChain);
  EXPECT_EQ(runs[0].length, 8192u);

  values.back() = 0xFFFFFFF8;  // an end mark kept as its value
  runs = Decode(Codes(values, 8192));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].kind, kFatRunValue);
  EXPECT_EQ(runs[0].value, 0xFFFFFFF8u);

  EXPECT_TRUE(Codes(std::vector<uint32_t>(100, 0), 0).empty()) << "a free block is not stored";
}

TEST(FatRuns, MixedBlockRoundTrips) {
  // free, bad, a chain ending in a jump, a chain into a free entry, ends.
  const std::vector<uint32_t> values = {0,  0, kFatBadValue, kFatBadValue, kFatBadValue, 6, 7, 40, 9, 0,
                                        kFatChainEnd, kFatChainEnd, 5};
  std::vector<FatRun> runs = Decode(Codes(values, 0));
  const FatRun expected[] = {{kFatRunFree, 0, 2},         {kFatRunBad, kFatBadValue, 3}, {kFatRunValue, 40, 3},
                             {kFatRunValue, 9, 1},        {kFatRunFree, 0, 1},          {kFatRunChain, kFatChainEnd, 1},
                             {kFatRunChain, kFatChainEnd, 1}, {kFatRunValue, 5, 1}};
  ASSERT_EQ(runs.size(), std::size(expected));
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].kind, expected[i].kind) << i;
    EXPECT_EQ(runs[i].value, expected[i].value) << i;
    EXPECT_EQ(runs[i].length, expected[i].length) << i;
  }
  // Lengths in all four forms.
  for (uint32_t n : {1u, 2u, 3u, 256u, 257u, 8000u}) {
    std::vector<uint32_t> v(n, kFatBadValue);
    v.push_back(0);
    runs = Decode(Codes(v, 0));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].length, n);
  }
}

TEST(FatCache, WalksAcrossBlocks) {
  MemoryFat fat(20000);
  fat.Chain(8000, 8400);
  FatTableCache cache(fat.source, fat.p);
  const FatWalk w = cache.ChainNextRun(8000, 0, FatWalkMode::kChain, true);
  EXPECT_EQ(w.clusters, 401u);
  EXPECT_EQ(w.value, kFatWalkEnd);
  EXPECT_LE(cache.CodeBytes(), 32u) << "a contiguous chain costs a few bytes per block";

  // The count caps a walk inside a run; the value is the next cluster.
  const FatWalk part = cache.ChainWalk(8000, 10, FatWalkMode::kChain, true);
  EXPECT_EQ(part.clusters, 10u);
  EXPECT_EQ(part.value, 8010u);

  const FatWalk free = cache.ChainNextRun(100, 0, FatWalkMode::kAutomatic, true);
  EXPECT_EQ(free.clusters, 7900u);
  EXPECT_EQ(free.value, kFatWalkFree);
  EXPECT_EQ(cache.ChainNextRun(100, 0, FatWalkMode::kChain, true).clusters, 0u);
  EXPECT_EQ(cache.ChainNextRun(30000, 0, FatWalkMode::kChain, true).value, kFatWalkInvalid);
}

TEST(FatCache, UncachedLookupsReadQuietlyAndKeepNothing) {
  MemoryFat fat(20000);
  fat.Chain(10, 20);
  FatTableCache cache(fat.source, fat.p);
  EXPECT_EQ(cache.ChainWalk(10, 100, FatWalkMode::kChain, false).clusters, 11u);
  EXPECT_EQ(fat.source.lastFlags, kFatQuickReadFlags);
  EXPECT_EQ(cache.CodeBytes(), 0u);
  // Editing the table is seen once the cache is emptied.
  cache.ChainWalk(10, 100, FatWalkMode::kChain, true);
  fat.Chain(10, 30);
  EXPECT_EQ(cache.ChainWalk(10, 100, FatWalkMode::kChain, true).clusters, 11u);
  cache.Free();
  EXPECT_EQ(cache.ChainWalk(10, 100, FatWalkMode::kChain, true).clusters, 21u);
}

TEST(FatCache, BadRuns) {
  MemoryFat fat(1000);
  for (uint32_t c = 50; c < 55; ++c) fat.Set(c, 0x0FFFFFF7);
  FatTableCache cache(fat.source, fat.p);
  const FatWalk w = cache.ChainNextRun(50, 0, FatWalkMode::kAutomatic, true);
  EXPECT_EQ(w.clusters, 5u);
  EXPECT_EQ(w.value, kFatWalkBad);
  EXPECT_EQ(cache.ChainNextRun(50, 0, FatWalkMode::kChain, true).clusters, 0u);
}

FatChain Follow(MemoryFat& fat, uint64_t first, bool directory = false, uint64_t count = 0) {
  FatTableCache cache(fat.source, fat.p);
  return FatChainToExtents(cache, first, directory, count, true);
}

std::string Runs(const FatChain& c) {
  std::string s;
  for (const FatClusterRun& r : c.runs) s += std::to_string(r.first) + "+" + std::to_string(r.count) + " ";
  return s;
}

TEST(FatChain, DamagedChainsEndWithNotMapped) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    uint32_t first;
    std::string runs;
    FsStatus status;
  } const cases[] = {
      {"a clean chain with a jump", {{10, 11}, {11, 300}, {300, 0x0FFFFFFF}}, 10, "10+2 300+1 ", kFsOk},
      {"a loop back", {{10, 11}, {11, 12}, {12, 10}}, 10, "10+3 ", kFsNotMapped},
      {"a self-pointer", {{20, 20}}, 20, "20+1 ", kFsNotMapped},
      {"a loop ahead of itself", {{10, 20}, {20, 15}, {15, 20}}, 10, "10+1 20+1 15+1 ", kFsNotMapped},
      {"a value past the highest cluster", {{30, 31}, {31, 5000}}, 30, "30+2 ", kFsNotMapped},
      {"the value 1", {{30, 1}}, 30, "30+1 ", kFsNotMapped},
      {"the lowest end mark", {{40, 41}, {41, 0x0FFFFFF8}}, 40, "40+2 ", kFsOk},
      {"an end mark with a jump", {{40, 60}, {60, 0x0FFFFFFE}}, 40, "40+1 60+1 ", kFsOk},
      {"a bad cluster in the chain", {{40, 41}, {41, 0x0FFFFFF7}}, 40, "40+2 ", kFsNotMapped},
  };
  for (const Case& c : cases) {
    MemoryFat fat(1000);
    for (auto [cluster, value] : c.entries) fat.Set(cluster, value);
    const FatChain chain = Follow(fat, c.first);
    EXPECT_EQ(Runs(chain), c.runs) << c.what;
    EXPECT_EQ(chain.status, c.status) << c.what;
  }
  MemoryFat fat(1000);
  EXPECT_EQ(Follow(fat, 1).status, kFsNotMapped);
  EXPECT_TRUE(Follow(fat, 1002).runs.empty());
}

TEST(FatChain, ARunBackIntoAHeldRangeIsALoop) {
  // The first step stops at its count inside 8-11; the chain comes back to 5
  // and runs on into 8.
  MemoryFat fat(1000);
  fat.Chain(5, 11, 20);
  fat.Set(20, 5);
  const FatChain chain = Follow(fat, 8, false, 2);
  EXPECT_EQ(Runs(chain), "8+4 20+1 5+3 ");
  EXPECT_EQ(chain.status, kFsNotMapped);
}

TEST(FatChain, FreeClustersEndFilesButNotDirectories) {
  MemoryFat fat(1000);
  fat.Set(40, 41);  // 41 is free
  EXPECT_EQ(Follow(fat, 40, true).status, kFsNotMapped);
  EXPECT_EQ(Runs(Follow(fat, 40, true)), "40+2 ");
  // A deleted file's first cluster is free: its clusters follow on from it.
  fat.Set(503, 0x0FFFFFFF);
  const FatChain deleted = Follow(fat, 500, false, 10);
  EXPECT_EQ(Runs(deleted), "500+3 ");
  EXPECT_EQ(deleted.status, kFsOk);
}

TEST(FatChain, WithoutATableEverythingIsContiguous) {
  MemoryFat fat(1000);
  fat.p.fatUse = kFatUseNone;
  fat.Chain(100, 103, 500);
  const FatChain c = Follow(fat, 100, false, 10);
  EXPECT_EQ(Runs(c), "100+10 ");
  EXPECT_EQ(c.status, kFsOk);
}

TEST(FatChain, AllOnesSectorsEndEveryChain) {
  MemoryFat fat(1000);
  uint8_t* table = fat.source.at(32 * 512);
  std::fill(table, table + 4 * 1002, 0xFF);
  const FatChain c = Follow(fat, 600);
  EXPECT_EQ(Runs(c), "600+1 ");
  EXPECT_EQ(c.status, kFsOk);
}

TEST(FatChain, Fat16Table) {
  MemoryFat fat(30000, kFatType16);
  fat.Chain(100, 9000);
  const FatChain c = Follow(fat, 100, true);
  EXPECT_EQ(Runs(c), "100+8901 ");
  EXPECT_EQ(c.status, kFsOk);
}

TEST(FatCache, FreeRunByLowWord) {
  MemoryFat fat(200000);
  fat.Set(0x1234, 0x0FFFFFFF);
  fat.Set(0x11236, 0x0FFFFFFF);
  FatTableCache cache(fat.source, fat.p);
  EXPECT_EQ(cache.FindFreeByLowWord(0x1234, 512), 0x11234);
  EXPECT_EQ(cache.FindFreeByLowWord(0x1234, 3 * 512), 0x21234) << "three free clusters needed";
  EXPECT_EQ(cache.FindFreeByLowWord(0x1235, 0), 0x1235);
  EXPECT_EQ(cache.FindFreeByLowWord(0x0001, 512), 0x10001) << "clusters 0 and 1 are no data clusters";
  for (uint32_t c = 0x1234; c <= 200001; c += 0x10000) fat.Set(c, 0x0FFFFFFF);
  cache.Free();
  EXPECT_EQ(cache.FindFreeByLowWord(0x1234, 512), -1);
}

struct RealTable {
  const char* image;
  const char* fsstat;
  int64_t sector;
};

// Every run of fsstat's FAT contents: a chain walk from its first cluster
// covers the run and ends where fsstat says.
TEST(FatRealImages, ChainWalksAgreeWithFsstatFatContents) {
  const RealTable tables[] = {
      {"local/fat12.img.xz", "local/fat12.fsstat.txt", 0},
      {"local/fat16.img.xz", "local/fat16.fsstat.txt", 0},
      {"local/fat32.img.xz", "local/fat32.fsstat.txt", 0},
      {"local/mbr-disk.img.xz", "local/mbr-disk.fsstat.txt", 2048},
      {"local/gpt-disk.img.xz", "local/gpt-disk.fsstat.txt", 2048},
  };
  const std::regex row(R"((\d+)-(\d+) \((\d+)\) -> (EOF|\d+))");
  for (const RealTable& t : tables) {
    SCOPED_TRACE(t.image);
    MemorySource source(test::LoadImage(t.image));
    ASSERT_GT(source.bytes().size(), size_t(t.sector + 1) * 512);
    const FatParams p = FatParamsFromBoot(source.at(t.sector * 512), kCopyAbsent, kCopyValid, 0, t.sector * 512);
    FatTableCache cache(source, p);
    const std::string text = test::ListingSectionAt(t.fsstat, t.sector).text;
    const std::string contents = text.substr(text.find("FAT CONTENTS"));
    auto clusterOf = [&](int64_t sector) { return uint64_t(sector - p.dataStartSector) / p.sectorsPerCluster + 2; };
    int rows = 0;
    for (std::sregex_iterator it(contents.begin(), contents.end(), row), end; it != end; ++it, ++rows) {
      const std::smatch& m = *it;
      const FatWalk w = cache.ChainNextRun(clusterOf(std::stoll(m[1])), 0, FatWalkMode::kChain, true);
      EXPECT_EQ(w.clusters, uint64_t(std::stoll(m[3])) / p.sectorsPerCluster) << m[0];
      EXPECT_EQ(w.value, m[4] == "EOF" ? kFatWalkEnd : clusterOf(std::stoll(m[4]))) << m[0];
    }
    EXPECT_GT(rows, 10);
  }
}

}  // namespace
}  // namespace zova
