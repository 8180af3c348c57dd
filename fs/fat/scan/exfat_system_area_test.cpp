#include "fs/fat/scan/exfat_system_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/endian.h"

namespace zova {
namespace {

constexpr int64_t kMib = 1 << 20;
constexpr int64_t kFat = kMib, kHeap = 2 * kMib;
constexpr uint32_t kEnd = 0xFFFFFFFF;
constexpr size_t kUpcaseBytes = 5836;

// A volume's system area as a format lays it out: the FAT at 1 MiB, the
// heap at 2 MiB, the bitmap from cluster 2, the up-case table after it,
// the root after that and a file of three clusters behind the root. What
// no structure holds is random.
struct Layout {
  std::vector<uint8_t> disk;
  ExfatRootFacts facts;
  int64_t rootPosition = 0;
  uint32_t root = 0;

  explicit Layout(uint32_t cluster) : disk(size_t(6 * kMib)) {
    std::mt19937 random(cluster);
    std::generate(disk.begin(), disk.end(), [&] { return uint8_t(random()); });
    std::fill(disk.begin() + kFat, disk.begin() + kHeap, 0);
    const uint64_t clusters = uint64_t(4 * kMib) / cluster;
    facts.bitmapCluster = 2;
    facts.bitmapBytes = (clusters + 7) / 8;
    const uint32_t bitmapRun = uint32_t((facts.bitmapBytes + cluster - 1) / cluster);
    facts.upcaseCluster = 2 + bitmapRun;
    facts.upcaseBytes = kUpcaseBytes;
    const uint32_t upcaseRun = uint32_t((kUpcaseBytes + cluster - 1) / cluster);
    root = facts.upcaseCluster + upcaseRun;
    Chain(facts.bitmapCluster, bitmapRun);
    Chain(facts.upcaseCluster, upcaseRun);
    Chain(root, 1);
    Chain(root + 1, 3);
    uint8_t* bitmap = At(facts.bitmapCluster, cluster);
    std::memset(bitmap, 0, size_t(facts.bitmapBytes));
    for (uint32_t c = 2; c < root + 4; ++c) bitmap[(c - 2) / 8] |= uint8_t(1 << ((c - 2) % 8));
    facts.upcaseChecksum = ExfatUpcaseChecksum({At(facts.upcaseCluster, cluster), kUpcaseBytes});
    rootPosition = At(root, cluster) - disk.data();
  }
  uint8_t* At(uint32_t c, uint32_t cluster) { return disk.data() + kHeap + int64_t(c - 2) * cluster; }
  void Chain(uint32_t first, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) StoreLe32(disk.data() + kFat + 4 * (first + i), i + 1 == n ? kEnd : first + i + 1);
  }
  bool Place(ExfatHeapPlace& out) const {
    const ExfatDeviceRead read = [this](int64_t at, std::span<uint8_t> into) {
      if (at < 0 || at + int64_t(into.size()) > int64_t(disk.size())) return false;
      std::memcpy(into.data(), disk.data() + at, into.size());
      return true;
    };
    return ExfatHeapFromRoot(facts, rootPosition, kFat,
                             {disk.data() + kFat, size_t(rootPosition - kFat)}, read, out);
  }
};

TEST(ExfatSystemArea, TheRootsStructuresPlaceTheHeapAtEveryClusterSize) {
  for (const uint32_t cluster : {512u, 4096u, 32768u, 65536u, 262144u}) {
    SCOPED_TRACE(cluster);
    Layout l(cluster);
    ExfatHeapPlace place;
    ASSERT_TRUE(l.Place(place));
    EXPECT_EQ(place.heap, kHeap);
    EXPECT_EQ(place.clusterSize, cluster);
    EXPECT_EQ(place.rootCluster, l.root);
    // All the bitmap's bytes but the last, and of the last up to the last
    // cluster in use (the file's), else one.
    const int64_t whole = 8 * int64_t(l.facts.bitmapBytes - 1), last = l.root + 3 - 2;
    EXPECT_EQ(place.clusters, last >= whole ? last + 1 : whole + 1) << "bitmap of " << l.facts.bitmapBytes;
  }
}

TEST(ExfatSystemArea, WhatDisagreesPlacesNoHeap) {
  Layout l(32768);
  ExfatHeapPlace place;
  ++l.facts.upcaseChecksum;
  EXPECT_FALSE(l.Place(place)) << "a table of another checksum";
  --l.facts.upcaseChecksum;
  StoreLe32(l.disk.data() + kFat + 4 * l.root, 0);
  EXPECT_FALSE(l.Place(place)) << "a root the FAT does not chain";
  StoreLe32(l.disk.data() + kFat + 4 * l.root, kEnd);
  StoreLe32(l.disk.data() + kFat + 4 * l.facts.upcaseCluster, l.facts.upcaseCluster + 1);
  EXPECT_FALSE(l.Place(place)) << "an up-case table the FAT chains on";
  StoreLe32(l.disk.data() + kFat + 4 * l.facts.upcaseCluster, kEnd);
  l.At(2, 32768)[0] = 0;
  EXPECT_FALSE(l.Place(place)) << "a bitmap that marks its clusters free";
}

TEST(ExfatSystemArea, TheLargerOfTwoAgreeingClusterSizesIsTaken) {
  // Half the cluster size puts the up-case table where it is too (the
  // root two clusters on, on the file's first cluster); a bitmap read
  // there of all ones agrees as well.
  Layout l(32768);
  std::memset(l.At(2, 32768) + 16384, 0xFF, 16);
  ExfatHeapPlace place;
  ASSERT_TRUE(l.Place(place));
  EXPECT_EQ(place.clusterSize, 32768u);
  EXPECT_EQ(place.heap, kHeap);
}

TEST(ExfatSystemArea, TheStartIsOnAMibOrATrackAtTheUsualFatOffset) {
  struct Case {
    int64_t fat, track, start;
  };
  const Case cases[] = {
      {2048 + 2048, 63, 2048},  // mkfs.exfat's 1 MiB at a MiB
      {6144 + 2048, 0, 6144},
      {2048 + 128, 63, 2048},   // a FAT at 128 sectors
      {2048 + 24, 0, 2048},     // just behind the boot regions
      {63 + 2048, 63, 63},      // an image made alone, put on a track
      {63 + 128, 63, 63},
      {2048, 0, 0},             // a volume at the disk's start
      {777 + 2048, 0, -1},      // on neither
      {777 + 2048, 63, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ExfatStartBeforeFat(c.fat, 2048, c.track, 131072), c.start) << c.fat;
  EXPECT_EQ(ExfatStartBeforeFat(256 + 256, 256, 0, 16384), 256) << "4 KiB sectors";
}

}  // namespace
}  // namespace zova
