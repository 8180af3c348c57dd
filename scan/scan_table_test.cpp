#include "scan/scan_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mem.h"

namespace zova {
namespace {

// Builds a key part from (cluster, parameter, start, fourth) tuples, with the
// index sorted the way the analysis keeps it.
struct KeySet {
  ScanTable table;
  void Add(uint32_t cluster, uint32_t parameter, int64_t start, int32_t fourth) {
    ScanCandidateKeys& k = table.keys;
    int32_t at = ScanKeyLowerBound(k, cluster, parameter, fourth, start);
    ASSERT_TRUE(MemRealloc(reinterpret_cast<void*&>(k.keys), sizeof(ScanCandidateKey) * (k.count + 1)));
    ASSERT_TRUE(MemRealloc(reinterpret_cast<void*&>(k.index), sizeof(int32_t) * (k.count + 1)));
    k.keys[k.count] = ScanCandidateKey{};
    k.keys[k.count].clusterValue = cluster;
    k.keys[k.count].parameterValue = parameter;
    k.keys[k.count].start = start;
    k.keys[k.count].fourthWord = fourth;
    std::memmove(k.index + at + 1, k.index + at, sizeof(int32_t) * (k.count - at));
    k.index[at] = k.count;
    ++k.count;
    k.capacity = k.count;
  }
};

TEST(ScanTable, FindAnswersEveryFourthWordIncludingNegative) {
  KeySet s;
  EXPECT_EQ(ScanTableFind(s.table.keys, 4096, 512, 0), -1);
  s.Add(4096, 512, 1000, -7);   // key 0: found only because the search starts below 0
  s.Add(4096, 512, 2000, 3);    // key 1
  s.Add(512, 512, 1000, 0);     // key 2
  s.Add(4096, 1024, 1000, 0);   // key 3
  EXPECT_EQ(ScanTableFind(s.table.keys, 4096, 512, 1000), 0);
  EXPECT_EQ(ScanTableFind(s.table.keys, 4096, 512, 2000), 1);
  EXPECT_EQ(ScanTableFind(s.table.keys, 512, 512, 1000), 2);
  EXPECT_EQ(ScanTableFind(s.table.keys, 4096, 1024, 1000), 3);
  EXPECT_EQ(ScanTableFind(s.table.keys, 4096, 512, 1500), -1);
  EXPECT_EQ(ScanTableFind(s.table.keys, 8192, 512, 1000), -1);
  // Key order: parameter first, then cluster, start, fourth word.
  EXPECT_EQ(s.table.keys.index[0], 2);
  EXPECT_EQ(s.table.keys.index[3], 3);
}

TEST(ScanTable, GrowNeverShrinksAndCountsMemory) {
  ScanTable t;
  t.defaultMark = 5;
  ASSERT_TRUE(ScanTableGrow(t, 20, 5));
  EXPECT_EQ(t.itemCount, 20);
  EXPECT_EQ(t.recordCount, 25);
  EXPECT_EQ(t.memoryCounter, 20 * 4 + 25 * 32);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(t.itemWords[i], kScanNoGroup);
  EXPECT_EQ(t.records[24].position, 0);
  t.defaultMark = 5;
  ASSERT_TRUE(ScanTableGrow(t, 10, 0));
  EXPECT_EQ(t.itemCount, 20);
  EXPECT_EQ(t.recordCount, 25);
  EXPECT_EQ(t.defaultMark, 0);
  EXPECT_EQ(t.memoryCounter, 20 * 4 + 25 * 32);
  EXPECT_FALSE(ScanTableGrow(t, -1, 0));
  EXPECT_FALSE(ScanTableGrow(t, INT32_MAX, 1));
  EXPECT_EQ(t.itemCount, 20);
}

TEST(ScanTable, GroupsAreMadeOnceAndGrowInSteps) {
  ScanTable t;
  ASSERT_TRUE(ScanTableGrow(t, 1100, 0));
  EXPECT_FALSE(ScanTableHasItem(t, 3));
  EXPECT_FALSE(ScanTableHasItem(t, -1));
  EXPECT_FALSE(ScanTableHasItem(t, 1100));
  ScanSeedTotals seed{3, 4, 2, 1, 7, 8, 9, 10};
  EXPECT_EQ(ScanGroupOfItem(t, 3, &seed), 0);
  EXPECT_EQ(ScanGroupOfItem(t, 3, nullptr), 0);
  EXPECT_TRUE(ScanTableHasItem(t, 3));
  const ScanGroup& g = t.groups[0];
  EXPECT_EQ(g.firstRecord, 3);
  EXPECT_EQ(g.itemTotal, 7);
  EXPECT_EQ(g.primaryTotal, 3);
  EXPECT_EQ(g.numberCount, 7);
  EXPECT_EQ(g.largestCluster, 10);
  EXPECT_TRUE(g.totalsSet);
  int64_t before = t.memoryCounter;
  for (int i = 4; i < 4 + 1023; ++i) ASSERT_EQ(ScanGroupOfItem(t, i, nullptr), i - 3);
  EXPECT_EQ(t.memoryCounter, before);  // 1,024 groups fit the first step
  EXPECT_EQ(ScanGroupOfItem(t, 1050, nullptr), 1024);
  EXPECT_EQ(t.memoryCounter, before + 73728);
  EXPECT_EQ(ScanGroupOfItem(t, 1100, nullptr), -1);  // beyond the items
  EXPECT_EQ(ScanGroupOfItem(t, -1, nullptr), -1);
}

TEST(ScanTable, EntrySetRefKeepsFortyEightBits) {
  struct Case {
    int64_t number;
    uint32_t low;
    uint16_t high;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0x123456789ABC, 0x56789ABC, 0x1234},
      {(int64_t(1) << 48) - 1, 0xFFFFFFFF, 0xFFFF},
      {int64_t(1) << 48, 0xFFFFFFFF, 0xFFFF},
      {-5, 0xFFFFFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    ScanRecord r;
    ScanTableEntrySetRef(r, c.number);
    EXPECT_EQ(r.numberLow, c.low) << c.number;
    EXPECT_EQ(r.numberHigh, c.high) << c.number;
  }
}

TEST(ScanTable, BufferSizeAndRatio) {
  const std::pair<int32_t, int64_t> sizes[] = {{0, 0},         {1, 384},        {31, 384},        {32, 384},
                                               {33, 408},      {16383, 196608}, {16384, 196608}, {16385, 393216}};
  for (auto [n, bytes] : sizes) EXPECT_EQ(ScanTableBufferSize(n), bytes) << n;
  EXPECT_EQ(ScanRatio256(1000, -1), -1);
  EXPECT_EQ(ScanRatio256(1000, 999), 255);
  EXPECT_EQ(ScanRatio256(256, 1), 1);
  EXPECT_EQ(ScanRatio256(3, -3), -256);
  EXPECT_EQ(ScanRatio256(int64_t(1) << 40, int64_t(1) << 60), int64_t(1) << 28);  // no overflow on the way
  EXPECT_EQ(ScanRatio256(0, 5), 0);
}

TEST(ScanTable, AlternativesGrowGeometrically) {
  ScanAlternativeList list;
  FsFragmentAlternative a;
  a.flags = 0x80;
  KeyRec foreign;
  a.confirmed = &foreign;  // the caller's: not taken over
  int reallocs = 0, lastCapacity = 0;
  for (int i = 0; i < 100000; ++i) {
    a.start = i;
    ASSERT_EQ(ScanAlternativeAppend(list, a), i);
    if (list.capacity != lastCapacity) ++reallocs, lastCapacity = list.capacity;
  }
  EXPECT_LE(reallocs, 20);
  EXPECT_EQ(list.items[99999].start, 99999);
  EXPECT_EQ(list.items[5].flags, kAlternativeKept);
  EXPECT_EQ(list.items[5].confirmed, nullptr);
  ScanGroupAlternativesFree(list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
}

KeyRec Rec(uint32_t key, uint32_t value, int16_t type) { return KeyRec{key, value, type}; }

TEST(KeyRecList, OrderPutsRFlagLastThenKeyTypeValue) {
  KeyRec* a = nullptr;
  int32_t n = 0;
  const KeyRec in[] = {Rec(5, kKeyRecRFlag | 1, 0), Rec(9, 1, 0), Rec(5, 2, 0), Rec(5, 1, 3), Rec(5, 1, -1),
                       Rec(5, 1, 0)};
  for (const KeyRec& r : in) ASSERT_GE(KeyRecListAddUnique(a, n, r), 0);
  const KeyRec want[] = {Rec(5, 1, -1), Rec(5, 1, 0), Rec(5, 2, 0), Rec(5, 1, 3), Rec(9, 1, 0),
                         Rec(5, kKeyRecRFlag | 1, 0)};
  ASSERT_EQ(n, 6);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(KeyRecSame(a[i], want[i])) << i;
  EXPECT_EQ(KeyRecListAddUnique(a, n, Rec(5, 2, 0)), kKeyRecPresent);
  EXPECT_EQ(n, 6);
  MemFreeAndNil(a);
}

TEST(KeyRecList, FindOrAddComparesTheWholeRunOfEqualOrder) {
  KeyRec* a = nullptr;
  int32_t n = 0;
  // Bit 30 takes no part in the order: the three records form one run.
  ASSERT_EQ(KeyRecListFindOrAdd(a, n, 0, Rec(7, 10, 1)), 0);
  ASSERT_EQ(KeyRecListFindOrAdd(a, n, 0, Rec(7, 10 | kKeyRecNoLength, 1)), 0);
  EXPECT_EQ(n, 2);
  // Adding either one again finds it, wherever it stands in the run.
  for (int round = 0; round < 3; ++round) {
    EXPECT_GE(KeyRecListFindOrAdd(a, n, 0, Rec(7, 10, 1)), 0);
    EXPECT_GE(KeyRecListFindOrAdd(a, n, 0, Rec(7, 10 | kKeyRecNoLength, 1)), 0);
  }
  EXPECT_EQ(n, 2);
  EXPECT_EQ(KeyRecListAddUnique(a, n, Rec(7, 10 | kKeyRecNoLength, 1)), kKeyRecPresent);
  MemFreeAndNil(a);
}

TEST(KeyRecList, InsertGrowsThroughTheStepsAndKeepsOrder) {
  KeyRec* a = nullptr;
  int32_t n = 0;
  // Descending keys: every insert goes to the front and moves the tail.
  for (uint32_t k = 40000; k > 0; --k) ASSERT_EQ(KeyRecListFindOrAdd(a, n, 0, Rec(k, 0, 0)), 0);
  ASSERT_EQ(n, 40000);
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(a[i].key, uint32_t(i + 1));
  EXPECT_EQ(KeyRecInsertAt(a, n, -1, Rec(0, 0, 0)), kKeyRecNoMemory);
  EXPECT_EQ(KeyRecInsertAt(a, n, n + 1, Rec(0, 0, 0)), kKeyRecNoMemory);
  EXPECT_EQ(KeyRecLowerBound(a, n, 0, Rec(20000, 0, 0)), 19999);
  EXPECT_EQ(KeyRecLowerBound(a, n, 0, Rec(50000, 0, 0)), n);
  MemFreeAndNil(a);
}

TEST(KeyRecList, TwinIsANeighbourWithTheSameKeyAndRFlag) {
  const KeyRec a[] = {Rec(1, 0, 0), Rec(2, 5, 0), Rec(2, 6, 1), Rec(3, 0, 0), Rec(3, kKeyRecRFlag, 0)};
  EXPECT_FALSE(KeyRecHasTwin(a, 5, 0));
  EXPECT_TRUE(KeyRecHasTwin(a, 5, 1));
  EXPECT_TRUE(KeyRecHasTwin(a, 5, 2));
  EXPECT_FALSE(KeyRecHasTwin(a, 5, 3));
  EXPECT_FALSE(KeyRecHasTwin(a, 5, 4));
  EXPECT_FALSE(KeyRecHasTwin(a, 5, 5));
}

// A table with groups, alternatives, candidates and keys, for the free and
// clear operations.
void FillTable(ScanTable& t) {
  ASSERT_TRUE(ScanTableGrow(t, 4, 2));
  for (int item = 0; item < 3; ++item) {
    int32_t g = ScanGroupOfItem(t, item, nullptr);
    ASSERT_GE(g, 0);
    ScanGroup& group = t.groups[g];
    ASSERT_EQ(KeyRecListFindOrAdd(group.keyRecs, group.keyRecCount, 0, Rec(item, 1, 0)), 0);
    for (int64_t start : {int64_t(4096), int64_t(8192)}) {
      FsFragmentAlternative a;
      a.start = start;
      a.clusterValue = 4096;
      a.totalVotes = 10;
      a.primaryVotes = 5;
      a.unrefutedPrimary = 2;
      int32_t i = ScanAlternativeAppend(group.alternatives, a);
      ASSERT_GE(i, 0);
      FsFragmentAlternative& stored = group.alternatives.items[i];
      ASSERT_EQ(KeyRecListFindOrAdd(stored.confirmed, stored.checkCount, 0, Rec(1, 1, 1)), 0);
    }
  }
  KeySet s;
  s.Add(4096, 512, 4096, 0);
  s.Add(4096, 512, 8192, 0);
  std::swap(t.keys, s.table.keys);
  for (int k = 0; k < 2; ++k) {
    ScanCandidateKey& key = t.keys.keys[k];
    key.resultWords[0] = 11;
    key.resultByte = 1;
    key.buffers.chunkCount = 1;
    key.buffers.chunks = static_cast<KeyRecChunk*>(MemAllocZero(sizeof(KeyRecChunk)));
    key.buffers.chunks[0].records = static_cast<KeyRec*>(MemAllocZero(sizeof(KeyRec)));
    key.buffers.chunks[0].count = 1;
    key.buffers.recordTotal = 1;
  }
  t.candidateCapacity = 4;
  t.candidates = static_cast<ScanCandidate*>(MemAllocZero(sizeof(ScanCandidate) * 4));
  for (int c = 0; c < 2; ++c) {
    t.candidates[c].memberCount = 1;
    t.candidates[c].memberGroups = static_cast<int32_t*>(MemAllocZero(4));
    t.candidates[c].memberWords = static_cast<uint32_t*>(MemAllocZero(4));
  }
  t.groupSnapshotCount = 3;
  t.groupSnapshots = static_cast<ScanGroupSnapshot*>(MemAllocZero(sizeof(ScanGroupSnapshot) * 3));
}

TEST(ScanTable, FreeWithKeepKeysLeavesTheKeysAndZeroesCandidates) {
  ScanTable t;
  FillTable(t);
  EXPECT_EQ(ScanTableBlockCount(t), 6);
  ScanTableFree(t, true);
  EXPECT_EQ(t.groupCount, 0);
  EXPECT_EQ(t.itemCount, 0);
  EXPECT_EQ(t.recordCount, 0);
  EXPECT_EQ(t.groupSnapshots, nullptr);
  EXPECT_EQ(t.keys.count, 2);
  EXPECT_EQ(t.keys.keys[1].start, 8192);
  EXPECT_EQ(t.keys.keys[1].resultWords[0], 0);
  EXPECT_EQ(t.keys.keys[1].resultByte, 0);
  EXPECT_EQ(t.keys.keys[1].buffers.chunks, nullptr);
  EXPECT_EQ(ScanTableFind(t.keys, 4096, 512, 8192), 1);
  EXPECT_EQ(t.candidateCapacity, 4);
  EXPECT_EQ(t.candidates[0].memberGroups, nullptr);
  EXPECT_EQ(t.candidates[0].memberCount, 0);
  ScanTableFree(t, false);
  EXPECT_EQ(t.keys.count, 0);
  EXPECT_EQ(t.keys.keys, nullptr);
  EXPECT_EQ(t.candidates, nullptr);
}

TEST(ScanTable, ClearCandidateForgetsOneStart) {
  ScanTable t;
  FillTable(t);
  ScanTableClearCandidate(t, 0, 1, 8192);
  EXPECT_EQ(t.groupSnapshots, nullptr);
  for (int g = 0; g < 3; ++g) {
    const FsFragmentAlternative& kept = t.groups[g].alternatives.items[0];
    const FsFragmentAlternative& cleared = t.groups[g].alternatives.items[1];
    EXPECT_EQ(kept.checkCount, 1);
    EXPECT_EQ(kept.totalVotes, 10);
    EXPECT_EQ(cleared.checkCount, 0);
    EXPECT_EQ(cleared.confirmed, nullptr);
    EXPECT_EQ(cleared.totalVotes + cleared.primaryVotes + cleared.unrefutedPrimary, 0);
    EXPECT_EQ(cleared.start, 8192);
  }
  EXPECT_EQ(t.candidates[1].memberGroups, nullptr);
  EXPECT_EQ(t.candidates[1].memberCount, 0);
  EXPECT_NE(t.candidates[0].memberGroups, nullptr);
  EXPECT_EQ(t.keys.keys[1].resultWords[0], 0);
  EXPECT_EQ(t.keys.keys[1].resultByte, 1);
  EXPECT_EQ(t.keys.keys[1].buffers.recordTotal, 0);
  EXPECT_EQ(t.keys.keys[0].resultWords[0], 11);
  // A cluster value that matches nothing clears no alternative; a candidate
  // number out of range is ignored.
  ScanTableClearCandidate(t, 512, 7, 4096);
  EXPECT_EQ(t.groups[0].alternatives.items[0].checkCount, 1);
}

TEST(ScanTable, MemoryUseRecountsOnlyAfterFourMiB) {
  ScanTable t;
  ASSERT_TRUE(ScanTableGrow(t, 100, 0));
  int64_t quick = ScanTableMemoryUse(t, false);
  EXPECT_EQ(quick, 100 * 4 + 100 * 32);
  EXPECT_EQ(ScanTableMemoryUse(t, true), 0);
  ASSERT_TRUE(ScanTableGrow(t, 200, 0));
  EXPECT_EQ(ScanTableMemoryUse(t, true), 100 * 36);
  EXPECT_EQ(ScanTableMemoryUse(t, false), 200 * 36);
  // Past 4 MiB of growth: the full recount replaces the estimate.
  ASSERT_TRUE(ScanTableGrow(t, 200000, 0));
  int64_t full = ScanTableMemoryUse(t, false);
  EXPECT_EQ(full, 36 * 200000);
  EXPECT_EQ(t.memoryCounter, 0);
  EXPECT_EQ(t.memoryEstimate, full);
  EXPECT_EQ(ScanTableMemoryUse(t, true), 0);
}

}  // namespace
}  // namespace zova
