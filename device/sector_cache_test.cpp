#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/change_overlay.h"
#include "device/fake_sector_device.h"
#include "device/overlay_index.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;
constexpr int32_t kCapacity = 1 << 20;

std::vector<uint8_t> Sectors(uint32_t count, uint8_t fill) { return std::vector<uint8_t>(size_t(count) * kSs, fill); }

OverlayLookupRequest Read(uint64_t start, uint32_t count) {
  OverlayLookupRequest r;
  r.start = start;
  r.count = count;
  return r;
}

TEST(OverlayIndexTest, StaysOrderedAndBalancedUnderChurn) {
  OverlayIndex index;
  constexpr int32_t kN = 5000;
  ASSERT_TRUE(index.Reserve(kN));
  std::vector<bool> in(kN, false);
  uint32_t x = 12345;
  for (int step = 0; step < 40000; ++step) {
    x = x * 1103515245 + 12345;
    const int32_t id = int32_t((x >> 8) % kN);
    if (in[size_t(id)]) {
      index.Erase(id);
    } else {
      index.Insert(id, uint64_t(id) * 7);
    }
    in[size_t(id)] = !in[size_t(id)];
  }
  ASSERT_TRUE(index.Valid());
  int32_t count = 0;
  uint64_t last = 0;
  for (int32_t id = index.First(); id >= 0; id = index.Next(id), ++count) {
    EXPECT_TRUE(in[size_t(id)]);
    if (count > 0) {
      EXPECT_GT(index.Key(id), last);
    }
    last = index.Key(id);
  }
  EXPECT_EQ(count, index.Size());
  // Floor and LowerBound agree with a scan.
  for (uint64_t key : {0ull, 1ull, 7ull, 8ull, 20000ull, 34993ull, 40000ull}) {
    int32_t floor = -1, lower = -1;
    for (int32_t id = 0; id < kN; ++id) {
      if (!in[size_t(id)]) continue;
      const uint64_t k = uint64_t(id) * 7;
      if (k <= key && (floor < 0 || k > index.Key(floor))) floor = id;
      if (k >= key && (lower < 0 || k < index.Key(lower))) lower = id;
    }
    EXPECT_EQ(index.Floor(key), floor) << key;
    EXPECT_EQ(index.LowerBound(key), lower) << key;
  }
}

struct SizeCase {
  uint32_t sectorSize;
  uint64_t cacheSectors;
  int32_t blocks;
  uint32_t perBlock;
};

TEST(SectorCacheTest, BlocksFollowTheSectorSize) {
  const SizeCase cases[] = {
      {512, 2048, 256, 8},   // the default 1 MiB
      {4096, 256, 256, 1},   {8192, 128, 128, 1}, {520, 700, 100, 7},
      {512, 3, 2, 8},        // a tiny device still gets two blocks
      {512, 0, 0, 8},        // no cache
  };
  for (const SizeCase& c : cases) {
    ChangeOverlay o;
    o.OverlayInit(c.sectorSize, c.cacheSectors, kCapacity);
    EXPECT_EQ(o.BlockCount(), c.blocks) << c.sectorSize << " " << c.cacheSectors;
    EXPECT_EQ(o.SectorsPerBlock(), c.perBlock) << c.sectorSize;
  }
}

TEST(SectorCacheTest, LookupReportsHeldRunsAndTheGapsBeforeThem) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 2048, kCapacity);
  const std::vector<uint8_t> data = Sectors(4, 0x5A);
  ASSERT_TRUE(o.OverlayStoreRead(8, 4, 0, 0, kDevOk, 0, data.data()));

  OverlayHit h = o.OverlayLookup(Read(0, 20));
  EXPECT_EQ(h.entry, -1);
  EXPECT_EQ(h.count, 8u);
  h = o.OverlayLookup(Read(8, 20));
  ASSERT_GE(h.entry, 0);
  EXPECT_EQ(h.offset, 0u);
  EXPECT_EQ(h.count, 4u);
  h = o.OverlayLookup(Read(10, 1));
  EXPECT_EQ(h.offset, 2u);
  EXPECT_EQ(h.count, 1u);
  h = o.OverlayLookup(Read(12, 8));
  EXPECT_EQ(h.entry, -1);
  EXPECT_EQ(h.count, 8u);
  EXPECT_EQ(o.OverlayLookup(Read(0, 0)).count, 0u);

  std::vector<uint8_t> out(kSs);
  EXPECT_EQ(o.OverlayCopy(o.OverlayLookup(Read(9, 1)).entry, kSs, out.data(), false, kSs), kDevOk);
  EXPECT_EQ(out, Sectors(1, 0x5A));
  EXPECT_TRUE(o.CheckInvariants());
}

TEST(SectorCacheTest, StatusOfTheLastSectorLeavesTheOthersGood) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 2048, kCapacity);
  const std::vector<uint8_t> data = Sectors(4, 1);
  ASSERT_TRUE(o.OverlayStoreRead(100, 4, 0, 0, 0x10, kRunFlagged, data.data()));

  OverlayLookupRequest strict = Read(100, 4);
  strict.acceptStatus = false;
  OverlayHit h = o.OverlayLookup(strict);
  ASSERT_GE(h.entry, 0);
  EXPECT_EQ(h.count, 3u);  // up to the bad sector
  strict.start = 103;
  strict.count = 1;
  EXPECT_EQ(o.OverlayLookup(strict).entry, -1);

  OverlayLookupRequest any = Read(100, 4);
  any.acceptFlagged = true;
  h = o.OverlayLookup(any);
  ASSERT_EQ(h.count, 4u);
  std::vector<uint8_t> out(4 * kSs);
  EXPECT_EQ(o.OverlayCopy(h.entry, 0, out.data(), false, 3 * kSs), kDevOk);
  EXPECT_EQ(o.OverlayCopy(h.entry, 0, out.data(), false, 4 * kSs), 0x10);
  EXPECT_EQ(o.OverlayCopy(h.entry, 5 * kSs, out.data(), false, kSs), kDevErrInternal);  // outside the run

  // A status for every sector refuses them all.
  ASSERT_TRUE(o.OverlayStoreRead(200, 4, 0, 0, 0x10, kRunFlagged | kRunStatusAll, data.data()));
  strict.start = 200;
  strict.count = 4;
  EXPECT_EQ(o.OverlayLookup(strict).entry, -1);
  EXPECT_EQ(o.OverlayLookup(strict).count, 4u);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST(SectorCacheTest, LeastRecentlyUsedBlockIsEvictedWithAllItsRuns) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 2048, kCapacity);
  FakeSectorDevice disk(kSs, 4096);
  std::vector<uint8_t> out(8 * kSs);
  for (uint64_t s = 0; s < 2048; s += 8) ReadThrough(o, disk, s, 8, out.data());
  EXPECT_EQ(disk.reads, 256);
  for (uint64_t s = 0; s < 2048; s += 64) EXPECT_GE(o.EntryAt(s), 0);

  // Reading the oldest block again only moves the head; the next new block
  // then takes the second oldest.
  ReadThrough(o, disk, 0, 8, out.data());
  EXPECT_EQ(disk.reads, 256);
  ReadThrough(o, disk, 2048, 8, out.data());
  EXPECT_GE(o.EntryAt(0), 0);
  for (uint64_t s = 8; s < 16; ++s) EXPECT_EQ(o.EntryAt(s), -1) << s;
  EXPECT_GE(o.EntryAt(16), 0);

  // A block holding several runs loses all of them at once.
  ChangeOverlay small;
  small.OverlayInit(kSs, 16, kCapacity);  // two blocks
  ReadThrough(small, disk, 0, 2, out.data());
  ReadThrough(small, disk, 10, 3, out.data());
  ReadThrough(small, disk, 20, 3, out.data());  // fills the first block (2 + 3 + 3)
  ReadThrough(small, disk, 30, 8, out.data());  // second block
  ReadThrough(small, disk, 40, 8, out.data());  // evicts the first
  for (uint64_t s : {0, 10, 20}) EXPECT_EQ(small.EntryAt(s), -1) << s;
  EXPECT_GE(small.EntryAt(30), 0);
  EXPECT_GE(small.EntryAt(40), 0);
  EXPECT_TRUE(small.CheckInvariants());
  EXPECT_TRUE(o.CheckInvariants());
}

TEST(SectorCacheTest, EqualDataLeavesTheStampAlone) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 2048, kCapacity);
  std::vector<uint8_t> data = Sectors(8, 7);
  ASSERT_TRUE(o.OverlayStoreRead(0, 8, 0, 0, kDevOk, 0, data.data()));
  const uint64_t seq = o.AccessSequence();
  ASSERT_TRUE(o.OverlayStoreRead(2, 3, 0, 0, kDevOk, 0, data.data()));
  EXPECT_EQ(o.AccessSequence(), seq);
  data[kSs] = 8;
  ASSERT_TRUE(o.OverlayStoreRead(2, 3, 0, 0, kDevOk, 0, data.data()));
  EXPECT_GT(o.AccessSequence(), seq);
  std::vector<uint8_t> out(kSs);
  o.OverlayCopy(o.EntryAt(3), 3 * kSs, out.data(), false, kSs);
  EXPECT_EQ(out[0], 8);
  // Equal data and status: the run was not cut.
  EXPECT_EQ(o.Entry(o.EntryAt(3)).count, 8u);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST(SectorCacheTest, DifferentStatusCutsTheRunAndKeepsTheRest) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 2048, kCapacity);
  const std::vector<uint8_t> data = Sectors(8, 7);
  ASSERT_TRUE(o.OverlayStoreRead(0, 8, 0, 0, kDevOk, 0, data.data()));
  const std::vector<uint8_t> bad = Sectors(1, 0xEE);
  ASSERT_TRUE(o.OverlayStoreRead(3, 1, 0, 0, 0x10, kRunFlagged, bad.data()));
  EXPECT_EQ(o.Entry(o.EntryAt(0)).count, 3u);
  EXPECT_EQ(o.Entry(o.EntryAt(3)).status, 0x10);
  EXPECT_EQ(o.Entry(o.EntryAt(4)).start, 4u);
  std::vector<uint8_t> out(8 * kSs);
  OverlayLookupRequest all = Read(0, 8);
  all.acceptFlagged = true;
  for (uint64_t s = 0; s < 8;) {
    all.start = s;
    all.count = uint32_t(8 - s);
    const OverlayHit h = o.OverlayLookup(all);
    ASSERT_GE(h.entry, 0);
    o.OverlayCopy(h.entry, h.offset * kSs, out.data() + s * kSs, false, h.count * kSs);
    s += h.count;
  }
  for (uint64_t s = 0; s < 8; ++s) EXPECT_EQ(out[s * kSs], s == 3 ? 0xEE : 7) << s;
  EXPECT_TRUE(o.CheckInvariants());
}

TEST(SectorCacheTest, WithoutBlocksOnlyChangesAreHeld) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 0, kCapacity);
  const std::vector<uint8_t> data = Sectors(2, 3);
  EXPECT_FALSE(o.OverlayStoreRead(0, 2, 0, 0, kDevOk, 0, data.data()));
  EXPECT_EQ(o.EntryAt(0), -1);
  EXPECT_TRUE(o.OverlayStoreRead(0, 2, 513, 0, kDevOk, 0, data.data()));  // captured as a change
  EXPECT_GE(o.EntryAt(1), 0);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST(SectorCacheTest, RemoveRangeTrimsAndSplits) {
  ChangeOverlay o;
  o.OverlayInit(kSs, 2048, kCapacity);
  const std::vector<uint8_t> data = Sectors(8, 1);
  ASSERT_TRUE(o.OverlayStoreRead(0, 8, 0, 0, kDevOk, 0, data.data()));
  ASSERT_TRUE(o.OverlayStoreRead(8, 8, 600, 0, kDevOk, 0, data.data()));  // a change
  ASSERT_TRUE(o.OverlayRemoveRange(6, 4));
  EXPECT_EQ(o.Entry(o.EntryAt(0)).count, 6u);
  for (uint64_t s = 6; s < 10; ++s) EXPECT_EQ(o.EntryAt(s), -1);
  EXPECT_EQ(o.Entry(o.EntryAt(10)).start, 10u);
  EXPECT_EQ(o.Counters().changedSectors, 6u);
  ASSERT_TRUE(o.OverlayRemoveRange(2, 1));
  EXPECT_EQ(o.EntryAt(2), -1);
  EXPECT_GE(o.EntryAt(3), 0);
  EXPECT_TRUE(o.CheckInvariants());
  EXPECT_TRUE(o.OverlayClear());
  EXPECT_EQ(o.EntryAt(0), -1);
  EXPECT_EQ(o.Counters().changedSectors, 0u);
  EXPECT_FALSE(o.OverlayClear());
  EXPECT_TRUE(o.CheckInvariants());
}

// With 128-byte sectors a block holds 32 sectors but at most 16 runs: a
// run cut in a full block moves its rest to another block.
TEST(SectorCacheTest, CuttingARunInAFullBlockMovesTheRest) {
  constexpr uint32_t kSmall = 128;
  FakeSectorDevice disk(kSmall, 1024);
  for (const bool toChange : {false, true}) {
    ChangeOverlay o;
    o.OverlayInit(kSmall, 256, kCapacity);
    std::vector<uint8_t> out(3 * kSmall);
    ReadThrough(o, disk, 0, 3, out.data());
    for (uint64_t s = 10; s < 160; s += 10) ReadThrough(o, disk, s, 1, out.data());  // 16 runs in one block
    const int reads = disk.reads;
    if (toChange) {
      // The middle sector becomes a change of a set.
      ReadThroughOptions capture;
      capture.setId = 900;
      ReadThrough(o, disk, 1, 1, out.data(), capture);
      EXPECT_TRUE(o.Entry(o.EntryAt(1)).IsChange());
    } else {
      // The middle sector gets a status of its own.
      ASSERT_TRUE(o.OverlayStoreRead(1, 1, 0, 0, 0x10, kRunFlagged, disk.at(1)));
      EXPECT_EQ(o.Entry(o.EntryAt(1)).status, 0x10);
    }
    ASSERT_TRUE(o.CheckInvariants());
    OverlayLookupRequest all = Read(2, 1);
    all.acceptFlagged = true;
    ASSERT_GE(o.OverlayLookup(all).entry, 0);  // the rest is still cached
    for (uint64_t s : {0, 2, 10, 80, 150}) {
      ReadThrough(o, disk, s, 1, out.data());
      EXPECT_EQ(std::memcmp(out.data(), disk.at(s), kSmall), 0) << s;
    }
    EXPECT_EQ(disk.reads, reads) << toChange;
    EXPECT_TRUE(o.CheckInvariants());
  }
}

// Random reads through a small cache always give the device's bytes.
TEST(SectorCacheTest, RandomReadsAlwaysMatchTheDevice) {
  for (uint32_t ss : {128u, 512u, 2048u, 4096u}) {
    ChangeOverlay o;
    o.OverlayInit(ss, 64, kCapacity);
    FakeSectorDevice disk(ss, 512);
    uint32_t x = 99;
    std::vector<uint8_t> out;
    for (int step = 0; step < 3000; ++step) {
      x = x * 1664525 + 1013904223;
      const uint64_t start = (x >> 8) % 500;
      const uint32_t count = 1 + (x >> 20) % 12;
      out.assign(size_t(count) * ss, 0);
      ReadThrough(o, disk, start, count, out.data());
      ASSERT_EQ(std::memcmp(out.data(), disk.at(start), out.size()), 0) << ss << " " << step;
      if (step % 100 == 0) {
        ASSERT_TRUE(o.CheckInvariants()) << step;
      }
    }
    EXPECT_TRUE(o.CheckInvariants());
  }
}

}  // namespace
}  // namespace zova
