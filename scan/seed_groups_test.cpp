/*
 * Checks the chunked key sets, candidate keys and seed groups through their public functions, on
 * small tables built in memory. The buffer list tests look at chunk sizes and at the order across
 * chunks, the key tests at the sorted index and the memory charged, and the group tests at totals,
 * refusals and option bits. BufferList and GroupTable supply a fresh state to each test or case,
 * because a record that heads a seeded group is refused a second time.
 */
#include "scan/seed_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scan/scan_track.h"

namespace zova {
namespace {

// The defaults give a record with neither flag bit set and a raw signature's type index.
KeyRec Rec(uint32_t key, uint32_t value = 1, int16_t type = 3) { return KeyRec{key, value, type}; }

// Shows where a split fell, which recordTotal alone would hide.
std::vector<int32_t> ChunkSizes(const ScanKeyBufferList& list) {
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < list.chunkCount; ++i) sizes.push_back(list.chunks[i].count);
  return sizes;
}

// Every chunk in order, inside and across chunk borders.
bool Ordered(const ScanKeyBufferList& list) {
  const KeyRec* last = nullptr;
  int64_t total = 0;
  for (int32_t c = 0; c < list.chunkCount; ++c) {
    // An empty chunk fails as well as one above the bound, so a split must leave records on both
    // sides.
    if (list.chunks[c].count == 0 || list.chunks[c].count > kKeyBufferChunkRecords) return false;
    for (int32_t i = 0; i < list.chunks[c].count; ++i) {
      const KeyRec& r = list.chunks[c].records[i];
      // Equal neighbours pass, since records that differ only in the no-length bit compare as
      // equal.
      if (last && KeyRecCompare(*last, r) > 0) return false;
      last = &r;
      ++total;
    }
  }
  // Catches records lost or doubled by a split, which could still be in order.
  return total == list.recordTotal;
}

// Frees the list also when an ASSERT leaves the test early.
struct BufferList {
  ScanKeyBufferList list;
  ~BufferList() { ScanKeyBufferListFree(list); }
};

TEST(KeyBufferList, EqualRecordsAreAddedOnceAnywhere) {
  BufferList b;
  for (uint32_t k : {10u, 20u, 30u}) EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(k)), BufferAdd::kAdded);
  EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(10)), BufferAdd::kPresent);  // the first record of the chunk
  EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(20)), BufferAdd::kPresent);
  // Equal in order but another no-length bit: a record of its own.
  EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(20, 1 | kKeyRecNoLength)), BufferAdd::kAdded);
  EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(20, 1 | kKeyRecNoLength)), BufferAdd::kPresent);
  // R-flagged records sort after all others.
  EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(1, 5 | kKeyRecRFlag)), BufferAdd::kAdded);
  EXPECT_EQ(b.list.recordTotal, 5);
  EXPECT_TRUE(Ordered(b.list));
  // Key 1 is the smallest key but stands last, at position 4, because of its R flag.
  EXPECT_EQ(b.list.chunks[0].records[4].key, 1u);
}

TEST(KeyBufferList, FullChunksSplitInHalves) {
  struct Case {
    uint32_t key;                   // keys 0, 2, 4 ... 8190 are present
    std::vector<int32_t> sizes;
  } cases[] = {
      {6001, {2047, 2050}},  // behind the middle: the new chunk takes it
      {1001, {2050, 2047}},  // before the middle: the old chunk keeps it
      {9001, {4096, 1}},     // behind the end: a chunk of its own
  };
  for (const Case& c : cases) {
    BufferList b;
    // Ascending keys fill one chunk to exactly 4096 records; a split comes only with the next
    // insert.
    for (uint32_t k = 0; k < 2 * kKeyBufferChunkRecords; k += 2) ScanKeyBufferListAdd(b.list, Rec(k));
    ASSERT_EQ(ChunkSizes(b.list), std::vector<int32_t>{4096}) << c.key;
    // Key 6001 has 3001 keys below it, so 2049 records move and the new chunk grows to 2050. Key
    // 1001 has 501 below it, so 2049 stay and the old chunk grows to 2050.
    EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(c.key)), BufferAdd::kAdded);
    EXPECT_EQ(ChunkSizes(b.list), c.sizes) << c.key;
    EXPECT_TRUE(Ordered(b.list)) << c.key;
  }
}

TEST(KeyBufferList, DescendingInsertsKeepChunksBounded) {
  BufferList b;
  constexpr uint32_t kRecords = 20000;
  // Each record lands at position 0 of the first chunk, which must split again and again: first at
  // the 4097th insert, then after every 2047 more.
  for (uint32_t k = kRecords; k > 0; --k) ASSERT_EQ(ScanKeyBufferListAdd(b.list, Rec(k)), BufferAdd::kAdded);
  EXPECT_EQ(b.list.recordTotal, int32_t(kRecords));
  // Follows from the bound alone: four chunks hold at most 4 * 4096 = 16384 of the 20000 records.
  EXPECT_GT(b.list.chunkCount, 4);
  EXPECT_TRUE(Ordered(b.list));
  for (uint32_t k = 1; k <= kRecords; k += 997) EXPECT_EQ(ScanKeyBufferListAdd(b.list, Rec(k)), BufferAdd::kPresent);
  // A record below all others finds the first chunk, one above all others finds none.
  EXPECT_EQ(ScanKeyBufferListFind(b.list.chunks, b.list.chunkCount, Rec(0)), 0);
  EXPECT_EQ(ScanKeyBufferListFind(b.list.chunks, b.list.chunkCount, Rec(kRecords + 1)), b.list.chunkCount);
}

TEST(CandidateKey, FourFieldsNameAKeyAndRecordsCollect) {
  ScanTable t;
  std::vector<KeyRec> recs = {Rec(1), Rec(2), Rec(3)};
  FsFragmentAlternative alt;
  alt.confirmed = recs.data();
  alt.checkCount = 2;
  const int32_t k = FsCandidateKeyFor(t, 4096, 512, 1 << 20, 0, alt);
  ASSERT_EQ(k, 0);
  EXPECT_EQ(t.keys.capacity, 4096);
  // One step of keys, one chunk and two records: 245760 + 24 + 32 = 245816.
  EXPECT_EQ(t.memoryCounter, 245760 + 24 + 2 * 16);
  EXPECT_EQ(t.keys.keys[k].resultByte, 1);
  alt.checkCount = 3;
  // The first two records are already present, so the same key gains just the third.
  EXPECT_EQ(FsCandidateKeyFor(t, 4096, 512, 1 << 20, 0, alt), k);
  EXPECT_EQ(t.keys.keys[k].buffers.recordTotal, 3);
  EXPECT_EQ(t.keys.count, 1);
  // Only the fourth word differs: a key of its own, sorted in front.
  EXPECT_EQ(FsCandidateKeyFor(t, 4096, 512, 1 << 20, -1, alt), 1);
  EXPECT_EQ(t.keys.count, 2);
  // The second key has number 1 but sorts first, while key 0 keeps its number.
  EXPECT_EQ(t.keys.index[0], 1);
  // The search names no fourth word and is expected to give the key that sorts first.
  EXPECT_EQ(ScanTableFind(t.keys, 4096, 512, 1 << 20), 1);
  EXPECT_EQ(t.keys.keys[1].buffers.recordTotal, 3);
}

TEST(CandidateKey, KeysGrowInSteps) {
  ScanTable t;
  FsFragmentAlternative alt;
  // Starts run down from 4096 to 0, so each new key goes to the front of the index, yet the
  // returned numbers count up. The 4097th key needs the second step.
  for (int32_t i = 0; i < 4097; ++i) ASSERT_EQ(FsCandidateKeyFor(t, 512, 0, 4096 - i, 0, alt), i);
  EXPECT_EQ(t.keys.capacity, 8192);
  // Two steps and nothing else: without confirmed records no chunk or record is charged.
  EXPECT_EQ(t.memoryCounter, 2 * 245760);
  EXPECT_EQ(t.keys.keys[t.keys.index[0]].start, 0);
  // The first key made has the highest start and ends up last.
  EXPECT_EQ(t.keys.keys[t.keys.index[4096]].start, 4096);
}

struct GroupTable {
  ScanTable t;
  // One file-system structure (type -1) and two raw signatures, the last R-flagged: three items,
  // two of them primary.
  std::vector<KeyRec> recs = {Rec(5, 1, -1), Rec(6, 1, 4), Rec(7, 1 | kKeyRecRFlag, 4)};
  GroupTable() {
    // Ten items make 0 to 9 the valid record indexes.
    EXPECT_TRUE(ScanTableGrow(t, 10, 0));
    t.optionWord = kCalcOptFsStructures | kCalcOptRawSignatures;
  }
  FsFragmentSeed Seed(int32_t record) {
    FsFragmentSeed s;
    s.recordIndex = record;
    // The seed points into recs, so the GroupTable must outlive it.
    s.keyItems = recs.data();
    s.keyItemCount = int32_t(recs.size());
    s.primaryKeyItems = 2;
    s.pairs = {{record, 0}};
    s.pairTotal = 1;
    s.primaryPairs = 1;
    s.numberCount = 3;
    s.largestNumber = 40;
    s.largestCluster = 900;
    return s;
  }
};

TEST(SeedGroup, RecordsJoinOneGroupAndItemsCountOnce) {
  GroupTable g;
  FsFragmentSeed first = g.Seed(2);
  const int32_t group = ScanGroupAddRecord(g.t, -1, first);
  ASSERT_EQ(group, 0);
  const ScanGroup& sg = g.t.groups[0];
  EXPECT_TRUE(ScanGroupHasTotals(g.t, 0));
  // Recounted while merging: all three records are new to the list, and the R-flagged one is not
  // primary.
  EXPECT_EQ(sg.itemTotal, 3);
  EXPECT_EQ(sg.primaryTotal, 2);
  EXPECT_EQ(sg.recordCount, 1);
  // The head's number count is 3, not 6, although it arrives both with the totals and with the
  // seed.
  EXPECT_EQ(sg.numberCount, 3);
  EXPECT_EQ(first.primaryKeyItems, 0);
  EXPECT_TRUE(first.pairs.empty());
  // One maximum is lower and one higher than the first seed's, so that both outcomes of the merge
  // show.
  FsFragmentSeed second = g.Seed(7);
  second.largestNumber = 10;
  second.largestCluster = 2000;
  EXPECT_EQ(ScanGroupAddRecord(g.t, group, second), group);
  EXPECT_EQ(sg.recordCount, 2);
  EXPECT_EQ(sg.furtherRecords[0], 7);
  // Record 7 had no group, so its item word now names group 0.
  EXPECT_EQ(g.t.itemWords[7] & kScanItemGroupMask, 0u);
  EXPECT_EQ(sg.itemTotal, 3);  // the same key records again
  EXPECT_EQ(sg.numberCount, 6);
  EXPECT_EQ(sg.largestNumber, 40);
  EXPECT_EQ(sg.largestCluster, 2000);
}

TEST(SeedGroup, RefusedSeedsChangeNothing) {
  GroupTable g;
  FsFragmentSeed first = g.Seed(2);
  ASSERT_EQ(ScanGroupAddRecord(g.t, -1, first), 0);
  const int32_t items = g.t.groups[0].itemTotal;
  // Group 0 is refused by its own number, -1 through the item word of record 2.
  for (int32_t group : {0, -1}) {
    FsFragmentSeed again = g.Seed(2);
    EXPECT_EQ(ScanGroupAddRecord(g.t, group, again), -1);
    // The pairs are still there, so the refusal came before the seed was consumed.
    EXPECT_EQ(again.pairs.size(), 1u);
  }
  // Just below, just above and far below the valid range.
  for (int32_t record : {-1, 10, INT32_MIN}) {
    FsFragmentSeed outside = g.Seed(record);
    EXPECT_EQ(ScanGroupAddRecord(g.t, -1, outside), -1) << record;
  }
  FsFragmentSeed stray = g.Seed(3);
  EXPECT_EQ(ScanGroupAddRecord(g.t, 5, stray), -1);  // no such group
  EXPECT_EQ(g.t.groupCount, 1);
  EXPECT_EQ(g.t.groups[0].itemTotal, items);
  EXPECT_FALSE(ScanGroupHasTotals(g.t, 1));
  EXPECT_FALSE(ScanGroupHasTotals(g.t, -1));
}

TEST(SeedGroup, TableOptionsChooseWhichRecordsMerge) {
  struct Case {
    uint32_t options;
    int32_t items, primary;
  } cases[] = {{0, 0, 0},
               {kCalcOptFsStructures, 1, 1},
               {kCalcOptRawSignatures, 2, 1},
               {kCalcOptFsStructures | kCalcOptRawSignatures, 3, 2}};
  for (const Case& c : cases) {
    // A new table each time, as record 4 would otherwise already head a seeded group.
    GroupTable g;
    g.t.optionWord = c.options;
    FsFragmentSeed s = g.Seed(4);
    // The group is made even when the options let no key record in.
    ASSERT_EQ(ScanGroupAddRecord(g.t, -1, s), 0);
    EXPECT_EQ(g.t.groups[0].keyRecCount, c.items) << c.options;
    // The seed announces three key items, but the total holds only those merged.
    EXPECT_EQ(g.t.groups[0].itemTotal, c.items) << c.options;
    EXPECT_EQ(g.t.groups[0].primaryTotal, c.primary) << c.options;
  }
}

}  // namespace
}  // namespace zova
