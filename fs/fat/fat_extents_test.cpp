// The run lists of objects: chains, contiguous data without a FAT, deleted
// files read from their first cluster with the clusters that another file
// took marked, runs cut at the end of the volume, and the directory size
// probe.
#include "fs/fat/fat_extents.h"

#include <gtest/gtest.h>

#include "fs/fat/fat_test_support.h"

namespace zova {
namespace {

using test::MemoryFat;

FatDataArea AreaOf(const MemoryFat& fat, bool exfat = false) {
  FatDataArea a;
  a.position = fat.ClusterAt(2);
  a.clusterBytes = fat.ClusterBytes();
  a.highestCluster = fat.p.clusterCount + 1;
  a.exfat = exfat;
  a.fixedRoot = fat.p.fatType == kFatType16;
  return a;
}

// The runs as "first+count" for clusters, "hole+count" for holes, "!" for
// runs flagged not mapped.
std::string Runs(const ExtentList& list) {
  std::string out;
  for (const ExtentEntry& e : list.items) {
    if (!out.empty()) out += " ";
    out += e.devPos < 0 ? "hole" : std::to_string(e.devPos);
    out += "+" + std::to_string(e.Length());
    if (e.Flags() & kExtentUnmapped) out += "!";
  }
  return out;
}

struct Built {
  FatExtents result;
  std::string runs;
};

Built Build(MemoryFat& fat, const FatObject& o, bool exfat = false) {
  FatTableCache cache(fat.source, fat.p);
  ExtentList list;
  Built b;
  b.result = FatBuildExtents(cache, fat.source, AreaOf(fat, exfat), o, list);
  b.runs = Runs(list);
  return b;
}

FatObject File(uint64_t first, uint64_t clusters, bool deleted = false) {
  FatObject o;
  o.firstCluster = first;
  o.size = clusters * 512 - 100;
  o.deleted = deleted;
  return o;
}

TEST(FatExtents, LiveFilesFollowTheirChain) {
  MemoryFat fat(200);
  fat.Chain(10, 12, 50);
  fat.Chain(50, 51);
  const Built b = Build(fat, File(10, 5));
  EXPECT_EQ(b.runs, "10+3 50+2");
  EXPECT_EQ(b.result.status, kFsOk);
  EXPECT_EQ(b.result.overwritten, 0u);
}

TEST(FatExtents, WithoutAFatInUseEverythingIsContiguous) {
  MemoryFat fat(200);
  fat.Chain(100, 101, 150);
  fat.p.fatUse = kFatUseNone;
  EXPECT_EQ(Build(fat, File(100, 10)).runs, "100+10");
}

TEST(FatExtents, DeletedFilesReadOnFromTheirFirstCluster) {
  MemoryFat fat(200);
  // Another file took cluster 103 after the deletion.
  fat.Chain(103, 103);
  Built b = Build(fat, File(100, 10, true));
  EXPECT_EQ(b.runs, "100+3 103+1! 104+6");
  EXPECT_EQ(b.result.overwritten, 1u);

  // Its first clusters now belong to a file whose chain goes elsewhere: the
  // deleted file does not follow that chain.
  fat.Chain(100, 101, 150);
  fat.Chain(150, 151);
  b = Build(fat, File(100, 3, true));
  EXPECT_EQ(b.runs, "100+2! 102+1");
  EXPECT_EQ(b.result.overwritten, 2u);
  EXPECT_EQ(Build(fat, File(100, 3)).runs, "100+2 150+2") << "the live file does";
}

TEST(FatExtents, RunsStopAtTheHighestCluster) {
  MemoryFat fat(200);  // clusters 2..201
  FatObject o = File(195, 10);
  o.noFatChain = true;
  Built b = Build(fat, o, true);
  EXPECT_EQ(b.runs, "195+7 hole+3!");
  EXPECT_EQ(b.result.status, kFsOk);

  o.firstCluster = 300;
  b = Build(fat, o, true);
  EXPECT_EQ(b.runs, "hole+10!");
  EXPECT_EQ(b.result.status, kFsNotMapped);

  // A deleted FAT file near the end.
  b = Build(fat, File(199, 5, true));
  EXPECT_EQ(b.runs, "199+3 hole+2!");
}

TEST(FatExtents, DamagedChainsGoOnContiguouslyAsNotMapped) {
  MemoryFat fat(200);
  fat.Chain(10, 11, 10);  // 10 -> 11 -> 10
  Built b = Build(fat, File(10, 5));
  EXPECT_EQ(b.runs, "10+2 12+3!");
  EXPECT_EQ(b.result.status, kFsNotMapped);

  fat.Set(20, 20);  // points to itself
  b = Build(fat, File(20, 2));
  EXPECT_EQ(b.result.status, kFsNotMapped);
  EXPECT_EQ(b.runs, "20+1 21+1!");

  fat.Set(30, 0x0FFFFFF0);  // past the highest cluster
  b = Build(fat, File(30, 1));
  EXPECT_EQ(b.result.status, kFsNotMapped);
  EXPECT_EQ(b.runs, "30+1");
}

TEST(FatExtents, AllOnesFatSectorsEndEveryChain) {
  MemoryFat fat(2000);
  std::fill_n(fat.source.at(int64_t(fat.p.reservedSectors) * 512), 512 * 3, uint8_t(0xFF));
  const Built b = Build(fat, File(100, 4));
  EXPECT_EQ(b.runs, "100+4");
  FatObject dir;
  dir.firstCluster = 100;
  dir.directory = true;
  EXPECT_EQ(Build(fat, dir).runs, "100+1");
}

TEST(FatExtents, FixedRootAndClusterOne) {
  MemoryFat fat(200, kFatType16);
  FatObject root;
  root.directory = true;
  Built b = Build(fat, root);
  EXPECT_TRUE(b.result.built);
  EXPECT_EQ(b.runs, "0+1");
  root.firstCluster = 1;
  EXPECT_FALSE(Build(fat, root).result.built);
}

TEST(FatExtents, ADirectoryThatSeemsToGoOnIsTakenAs2MiB) {
  MemoryFat fat(5000);
  fat.WithData();
  FatObject dir;
  dir.firstCluster = 100;  // free: the chain covers nothing
  dir.directory = true;
  Built b = Build(fat, dir);
  EXPECT_EQ(b.runs, "100+1");
  EXPECT_EQ(b.result.status, kFsNotMapped);

  fat.source.at(fat.ClusterAt(100))[512 - 32] = 'A';  // its last entry slot in use
  b = Build(fat, dir);
  EXPECT_EQ(b.runs, "100+1 101+4095!");

  // A deleted directory is probed the same way.
  dir.deleted = true;
  b = Build(fat, dir);
  EXPECT_EQ(b.runs, "100+4096");
}

TEST(FatExtents, ADirectoryChainRunningIntoAFreeClusterIsDamaged) {
  MemoryFat fat(200);
  fat.Set(40, 41);  // 41 is free: the chain ends on it
  FatObject dir;
  dir.firstCluster = 40;
  dir.directory = true;
  const Built b = Build(fat, dir);
  EXPECT_EQ(b.runs, "40+2");
  EXPECT_EQ(b.result.status, kFsNotMapped);
}

}  // namespace
}  // namespace zova
