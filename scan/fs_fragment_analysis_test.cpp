#include "scan/fs_fragment_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "base/mem.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

constexpr int32_t kJpgType = 20;
constexpr uint32_t kCluster = 4096;
constexpr int64_t kDeviceBytes = int64_t(1) << 34;

// A scan state with one raw type whose found files are the hits, and a
// seed of key items of that type: what a file-system scanner hands over.
class FsFragmentTest : public ::testing::Test {
 protected:
  FsFragmentTest() {
    state->deviceBytes = kDeviceBytes;
    state->run.rangeStartByte = 0;
    state->run.rangeEndByte = kDeviceBytes;
    state->run.scannedBytes = kDeviceBytes;
    state->rawTypes.typeCount = kJpgType + 1;
    type().endType = 1;  // sizes known
    entry = RawExtRegister(*state, kJpgType, "jpg", 0, 0);
  }
  RawFileType& type() { return state->rawTypes.types[kJpgType]; }

  // n key items at distinct clusters below 2^20, lengths 1000 + i.
  void MakeItems(int32_t n, uint32_t seedValue = 1) {
    std::mt19937 rng(seedValue);
    std::set<uint32_t> used;
    items.clear();
    while (int32_t(items.size()) < n) {
      const uint32_t key = rng() % (1u << 20);
      if (used.insert(key).second) items.push_back(KeyRec{key, 1000 + uint32_t(items.size()), int16_t(entry)});
    }
    std::sort(items.begin(), items.end(), [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
  }
  // Hits of the first count items at start + key * cluster.
  void Plant(int64_t start, size_t count) {
    for (size_t i = 0; i < count && i < items.size(); ++i)
      type().found.push_back({start + int64_t(items[i].key) * kCluster, items[i].value, 0});
  }
  void Noise(int32_t n, uint32_t seedValue = 7) {
    std::mt19937_64 rng(seedValue);
    for (int32_t i = 0; i < n; ++i)
      type().found.push_back({int64_t(rng() % uint64_t(kDeviceBytes)), 1000 + uint32_t(rng() % 400), 0});
  }
  void SortHits() {
    std::sort(type().found.begin(), type().found.end(),
              [](const RawFoundFile& a, const RawFoundFile& b) { return a.position < b.position; });
  }
  FsFragmentSeed Seed() {
    FsFragmentSeed s;
    s.recordIndex = 0;
    s.clusterValue = kCluster;
    s.keyItems = items.data();
    s.keyItemCount = int32_t(items.size());
    s.primaryKeyItems = int32_t(items.size());
    return s;
  }
  // Steps to the end; false when it did not end within the limit.
  static bool RunToEnd(FsFragmentContext& c, int32_t limit = 100000) {
    for (int32_t i = 0; i < limit; ++i)
      if (!FsFragmentAnalysisStep(c, true)) return true;
    return false;
  }

  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  int32_t entry = -1;
  std::vector<KeyRec> items;
  FsFragmentAnalysisParams params;
};

TEST_F(FsFragmentTest, FindsThePlantedStartAmongNoise) {
  constexpr int64_t kStart = (int64_t(1) << 20) + 512 * 37;
  MakeItems(200);
  Plant(kStart, items.size());
  Noise(5000);
  SortHits();
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  ASSERT_TRUE(RunToEnd(*c));
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  ASSERT_GE(alts.count, 1);
  const FsFragmentAlternative& best = FsFragmentAltAt(alts, 0);
  EXPECT_EQ(best.start, kStart);
  EXPECT_EQ(best.clusterValue, kCluster);
  EXPECT_EQ(best.totalVotes, 200);
  EXPECT_EQ(best.primaryVotes, 200);
  EXPECT_EQ(best.checkCount, 200);
  EXPECT_EQ(best.unrefutedPrimary, 200);
  for (int32_t i = 1; i < alts.count; ++i) EXPECT_LT(FsFragmentAltAt(alts, i).totalVotes, 200);
  EXPECT_EQ(FsFragmentAnalysisState(*c).bestTotal, 200);
  // Ties among the top ranges must not keep a pass, and so the search,
  // going past its unit limit.
  EXPECT_LE(FsFragmentAnalysisState(*c).units, 1024);
}

TEST_F(FsFragmentTest, ACopiedVolumeIsASecondAlternativeBehindTheOriginal) {
  constexpr int64_t kOriginal = int64_t(3) << 30, kCopy = int64_t(9) << 30;
  MakeItems(120, 3);
  Plant(kOriginal, items.size());
  Plant(kCopy, 90);  // the copy lost a quarter of its files
  Noise(2000);
  SortHits();
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  ASSERT_TRUE(RunToEnd(*c));
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  ASSERT_GE(alts.count, 2);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).start, kOriginal);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).totalVotes, 120);
  EXPECT_EQ(FsFragmentAltAt(alts, 1).start, kCopy);
  EXPECT_EQ(FsFragmentAltAt(alts, 1).totalVotes, 90);
}

TEST_F(FsFragmentTest, LengthsMustFitTheFoundFiles) {
  struct Case {
    uint32_t hitLength;  // the found file's length word
    bool required;
    uint32_t tolerance;
    int32_t alternatives;
  } cases[] = {
      {0, false, 0, 1},                  // no length: nothing to refute
      {0, true, 0, 0},                   // the type needs one
      {kKeyRecNoLength | 5, true, 0, 0},
      {1, false, 0, 0},                  // other lengths refute
      {1, false, 0xFFFFFFFFu, 0},        // a tolerance beyond 32 bits fails
  };
  for (const Case& k : cases) {
    type().found.clear();
    type().lengthRequired = k.required;
    type().lengthTolerance = k.tolerance;
    items = {KeyRec{10, 3000, int16_t(entry)}, KeyRec{20, 3000, int16_t(entry)}};
    for (const KeyRec& r : items) type().found.push_back({8192 + int64_t(r.key) * kCluster, k.hitLength, 0});
    FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
    auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
    ASSERT_TRUE(c);
    ASSERT_TRUE(RunToEnd(*c));
    const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
    EXPECT_EQ(alts.count, k.alternatives) << k.hitLength << " " << k.required;
    if (alts.count > 0) {
      EXPECT_EQ(FsFragmentAltAt(alts, 0).start, 8192);
    }
  }
}

TEST_F(FsFragmentTest, PairsVoteThroughTheScannersCheck) {
  // Five records of two sub-items each; the second of each is R-flagged.
  constexpr int64_t kStart = 7 * 4096;
  FsFragmentSeed seed = Seed();
  seed.keyItems = nullptr;
  seed.keyItemCount = 0;
  seed.primaryKeyItems = 0;
  ScanTable table;
  ASSERT_TRUE(ScanTableGrow(table, 5, 0));
  const int32_t g = ScanGroupOfItem(table, 0, nullptr);
  ScanGroup& group = table.groups[g];
  group.furtherRecords = static_cast<int32_t*>(MemAlloc(4 * sizeof(int32_t)));
  for (int32_t i = 0; i < 4; ++i) group.furtherRecords[i] = i + 1;
  group.recordCount = 5;
  seed.groupIndex = g;
  seed.items.subItemCount = [](int32_t) { return 2; };
  seed.items.fetch = [](int32_t record, int32_t j, uint32_t& value, KeyRec& key) {
    value = j == 1 ? kKeyRecRFlag : 0;
    key = KeyRec{uint32_t(record * 2 + j), value, -1};
    return true;
  };
  int32_t checks = 0;
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, kFsOptLong);
  params.check = [&](const FsFragmentSeed&, int32_t, int32_t, FsFragmentWindow& running, FsFragmentWindow range) {
    ++checks;
    FsFragmentCheckAnswer a;
    if (!range.Holds(kStart)) return a;
    a.item = {kStart, kStart + 1};
    a.starts = 1;
    a.inside = running.Empty() || running.Holds(kStart);
    if (a.inside) running = a.item;
    return a;
  };
  auto c = FsFragmentAnalysis(params, 0, seed, &table);
  ASSERT_TRUE(c);
  const FsFragmentSeed& copy = FsFragmentAnalysisSeed(*c);
  ASSERT_EQ(copy.pairs.size(), 10u);
  EXPECT_EQ(copy.primaryPairs, 5);
  EXPECT_EQ(copy.pairs[5].subItem, 1);  // R-flagged sub-items behind
  ASSERT_TRUE(RunToEnd(*c));
  const ScanSortedAlternatives& alts = copy.alternatives;
  ASSERT_EQ(alts.count, 1);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).start, kStart);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).totalVotes, 10);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).primaryVotes, 5);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).checkCount, 10);
  EXPECT_GE(checks, 10);
}

// A seed searched with one cluster value and then another keeps what the
// first found and finds what only the second places.
TEST_F(FsFragmentTest, TheNextSizeSearchesAgainKeepingTheStartsFound) {
  constexpr int64_t kBase = int64_t(3) << 20;
  constexpr uint32_t kRight = 8192, kWrong = 4096;
  items.clear();
  for (uint32_t k = 1; k <= 10; ++k) items.push_back(KeyRec{k * 7, 0, -1});
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, kFsOptLong);
  // Found structures lie at kBase + key x 8192: only that cluster value
  // puts every item on one start.
  params.check = [&](const FsFragmentSeed& seed, int32_t, int32_t i, FsFragmentWindow& running,
                     FsFragmentWindow range) {
    FsFragmentCheckAnswer a;
    const int64_t key = seed.keyItems[i].key;
    const int64_t start = kBase + key * kRight - key * int64_t(seed.clusterValue);
    if (!range.Holds(start)) return a;
    a.item = {start, start + 1};
    a.starts = 1;
    a.inside = running.Empty() || running.Holds(start);
    if (a.inside) running = a.item;
    return a;
  };
  FsFragmentSeed seed = Seed();
  seed.clusterValue = kWrong;
  auto c = FsFragmentAnalysis(params, 0, seed, nullptr);
  ASSERT_TRUE(c);
  ASSERT_TRUE(RunToEnd(*c));
  EXPECT_EQ(FsFragmentAnalysisSeed(*c).alternatives.count, 0);
  FsFragmentAnalysisNextSize(*c, kRight, nullptr);
  ASSERT_TRUE(RunToEnd(*c));
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  ASSERT_EQ(alts.count, 1);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).start, kBase);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).clusterValue, kRight);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).totalVotes, 10);
  // A third size finds nothing more and keeps the start.
  FsFragmentAnalysisNextSize(*c, kWrong * 4, nullptr);
  ASSERT_TRUE(RunToEnd(*c));
  ASSERT_EQ(FsFragmentAnalysisSeed(*c).alternatives.count, 1);
  EXPECT_EQ(FsFragmentAltAt(FsFragmentAnalysisSeed(*c).alternatives, 0).start, kBase);
}

TEST_F(FsFragmentTest, ContinuingPassesSearchOnlyKnownStarts) {
  constexpr int64_t kKnown = int64_t(5) << 30;
  MakeItems(50, 11);
  Plant(kKnown, items.size());
  Plant(int64_t(2) << 30, items.size());  // a start the group does not know
  SortHits();
  ScanTable table;
  ASSERT_TRUE(ScanTableGrow(table, 1, 0));
  const int32_t g = ScanGroupOfItem(table, 0, nullptr);
  FsFragmentAlternative known;
  known.start = kKnown;
  known.clusterValue = kCluster;
  known.totalVotes = 50;
  known.primaryVotes = 50;
  ASSERT_GE(ScanAlternativeAppend(table.groups[g].alternatives, known), 0);
  FsFragmentSeed seed = Seed();
  seed.groupIndex = g;
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassPartial, 0);
  auto c = FsFragmentAnalysis(params, 0, seed, &table);
  ASSERT_TRUE(c);
  ASSERT_EQ(FsFragmentAnalysisRanges(*c).size(), 1u);
  ASSERT_TRUE(RunToEnd(*c));
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  ASSERT_EQ(alts.count, 1);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).start, kKnown);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).totalVotes, 50);
  // Without known starts a continuing pass has nothing to do.
  ScanTable empty;
  ASSERT_TRUE(ScanTableGrow(empty, 1, 0));
  seed.groupIndex = ScanGroupOfItem(empty, 0, nullptr);
  auto d = FsFragmentAnalysis(params, 0, seed, &empty);
  ASSERT_TRUE(d);
  EXPECT_FALSE(FsFragmentAnalysisStep(*d, false));
  EXPECT_EQ(FsFragmentAnalysisSeed(*d).alternatives.count, 0);
}

TEST_F(FsFragmentTest, RequestsEndTheSeedOrThePass) {
  MakeItems(300, 5);
  Plant(int64_t(1) << 30, items.size());
  Noise(20000);
  SortHits();
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, kFsOptLong);
  // Next fragment: the seed ends at its next step and the request is cleared.
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  ASSERT_TRUE(FsFragmentAnalysisStep(*c, false));
  state->run.calcNextFragment = true;
  EXPECT_FALSE(FsFragmentAnalysisStep(*c, false));
  EXPECT_FALSE(state->run.calcNextFragment);
  // The next seed starts normally.
  ASSERT_TRUE(FsFragmentAnalysisReset(*c, Seed(), 1, nullptr));
  EXPECT_TRUE(FsFragmentAnalysisStep(*c, false));
  // Abort: this analysis ends and no new one is made.
  FsFragmentAnalysisRestart(c.get(), params);
  EXPECT_FALSE(FsFragmentAnalysisStep(*c, false));
  EXPECT_TRUE(FsFragmentAnalysisState(*c).aborted);
  EXPECT_FALSE(FsFragmentAnalysis(params, 2, Seed(), nullptr));
}

TEST_F(FsFragmentTest, DegenerateSeedsAndRangesEndInBoundedTime) {
  // No items: ends at the first finish test.
  items.clear();
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  EXPECT_FALSE(FsFragmentAnalysisStep(*c, false));
  EXPECT_EQ(FsFragmentAnalysisState(*c).units, 1);
  // An empty scan range: no share, no division.
  state->run.rangeEndByte = state->run.rangeStartByte;
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  EXPECT_EQ(params.scannedShare, 0);
  EXPECT_FALSE(params.early);
  // Items at the far end of the key space and hits at the last position.
  items = {KeyRec{0xFFFFFFFFu, 1, int16_t(entry)}, KeyRec{0xFFFFFFFEu, 1, int16_t(entry)}};
  type().found = {{0, 1, 0}, {INT64_MAX - 1, 1, 0}, {INT64_MAX, 1, 0}};
  FsFragmentSeed far = Seed();
  far.clusterValue = 0xFFFFFFFFu;
  auto d = FsFragmentAnalysis(params, 0, far, nullptr);
  ASSERT_TRUE(d);
  EXPECT_TRUE(RunToEnd(*d));
  EXPECT_EQ(FsFragmentAnalysisSeed(*d).alternatives.count, 0);
  EXPECT_FALSE(FsFragmentRangeInsert(*d, 1, 1, INT64_MAX));
}

TEST_F(FsFragmentTest, AMillionIdenticalItemsConverge) {
  items.assign(1000000, KeyRec{64, 1000, int16_t(entry)});
  type().found = {{(int64_t(1) << 31) + 64 * kCluster, 1000, 0}};
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  ASSERT_TRUE(RunToEnd(*c, 1000));
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  ASSERT_EQ(alts.count, 1);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).start, int64_t(1) << 31);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).totalVotes, 1000000);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).checkCount, 1);  // one distinct record
}

TEST_F(FsFragmentTest, KnownStartsAreVotedOnAgain) {
  constexpr int64_t kFirst = int64_t(1) << 30, kSecond = int64_t(3) << 30, kGone = int64_t(5) << 30;
  MakeItems(100, 9);
  Plant(kFirst, items.size());
  Plant(kSecond, 60);
  SortHits();
  ScanTable table;
  ASSERT_TRUE(ScanTableGrow(table, 1, 0));
  const int32_t g = ScanGroupOfItem(table, 0, nullptr);
  for (int64_t start : {kGone, kSecond, kFirst}) {
    FsFragmentAlternative known;
    known.start = start;
    known.clusterValue = kCluster;
    ASSERT_GE(ScanAlternativeAppend(table.groups[g].alternatives, known), 0);
  }
  FsFragmentSeed seed = Seed();
  seed.groupIndex = g;
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, kFsOptRecheck);
  auto c = FsFragmentAnalysis(params, 0, seed, &table);
  ASSERT_TRUE(c);
  FsFragmentRangesClear(*c);  // the search itself finds nothing
  FsFragmentAnalysisBegin(*c);
  EXPECT_FALSE(FsFragmentAnalysisStep(*c, false));
  FsFragmentRecheckGroup(*c, table);
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  ASSERT_EQ(alts.count, 2);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).start, kFirst);
  EXPECT_EQ(FsFragmentAltAt(alts, 0).totalVotes, 100);
  EXPECT_EQ(FsFragmentAltAt(alts, 1).start, kSecond);
  EXPECT_EQ(FsFragmentAltAt(alts, 1).totalVotes, 60);
  // Now that both came back only the lost one is missing, and it stays so.
  EXPECT_EQ(FsFragmentGroupAltsMissing(table, FsFragmentAnalysisSeed(*c)), 1);
  FsFragmentRecheckGroup(*c, table);
  EXPECT_EQ(alts.count, 2);
}

TEST_F(FsFragmentTest, OutsideStartsMergeAndRaiseTheSeed) {
  MakeItems(4);
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  EXPECT_EQ(FsFragmentAltAddOutside(*c, kCluster, 3, 2, 5, 8192), 0);
  EXPECT_EQ(FsFragmentAltAddOutside(*c, kCluster, 3, 9, 6, 4096), 1);
  const FsFragmentSeed& seed = FsFragmentAnalysisSeed(*c);
  EXPECT_EQ(seed.alternatives.items[0].flags & kAlternativeOutside, kAlternativeOutside);
  EXPECT_EQ(seed.pairTotal, 6);
  EXPECT_EQ(seed.primaryPairs, 9);
  EXPECT_EQ(FsFragmentAnalysisState(*c).bestTotal, 6);
  EXPECT_EQ(FsFragmentAnalysisState(*c).bestPrimary, 9);
}

TEST_F(FsFragmentTest, AnInsertedStartIsHeldByOneRangeOnly) {
  // A known start with the votes of the whole window: the window gives it
  // up although it stays in front, so no evaluation can list it twice.
  constexpr int64_t kStart = 3 * 4096;
  MakeItems(6);
  Plant(kStart, items.size());
  SortHits();
  FsFragmentParamsInit(params, nullptr, state.get(), kFsPassComplete, 0);
  auto c = FsFragmentAnalysis(params, 0, Seed(), nullptr);
  ASSERT_TRUE(c);
  ASSERT_TRUE(FsFragmentRangeInsert(*c, 6, 6, kStart));
  int32_t holding = 0;
  for (const FsFragmentRange& r : FsFragmentAnalysisRanges(*c)) holding += r.first <= kStart && kStart < r.end;
  EXPECT_EQ(holding, 1);
  FsFragmentAnalysisBegin(*c);
  ASSERT_TRUE(RunToEnd(*c));
  const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
  int32_t listed = 0;
  for (int32_t i = 0; i < alts.count; ++i) listed += alts.items[i].start == kStart;
  EXPECT_EQ(listed, 1);
}

TEST(FsFragmentAlternatives, MergingKeepsTheLargerVotes) {
  ScanSortedAlternatives list;
  for (int64_t s : {0, 1, 2}) ASSERT_EQ(FsFragmentAltMerge(list, 512, 0, int32_t(5 - s), 10, s), int32_t(s));
  // Smaller votes: unchanged.
  EXPECT_EQ(FsFragmentAltMerge(list, 512, 0, 1, 3, 1), 1);
  EXPECT_EQ(list.items[1].primaryVotes, 4);
  EXPECT_EQ(list.items[1].totalVotes, 10);
  // A larger total only: the primary votes stay, the total is taken.
  EXPECT_EQ(FsFragmentAltMerge(list, 512, 0, 0, 20, 2), 2);
  EXPECT_EQ(list.items[2].primaryVotes, 3);
  EXPECT_EQ(list.items[2].totalVotes, 20);
  // More primary votes move it up, in front of equals.
  EXPECT_EQ(FsFragmentAltMerge(list, 512, 0, 5, 10, 2), 2);
  EXPECT_EQ(std::vector<int32_t>(list.index, list.index + 3), (std::vector<int32_t>{2, 0, 1}));
  // Another reference value is another start.
  EXPECT_EQ(FsFragmentAltMerge(list, 512, 1, 1, 1, 2), 3);
  EXPECT_EQ(list.items[3].flags, kAlternativeOutside);
  ScanAlternativeListFree(list);
}

TEST(FsFragmentSplit, WideWindowsSplitAtSectorMultiples) {
  struct Case {
    int64_t first, end, mid;
  } cases[] = {
      {0, 10000001, 5000192},  // 5,000,001 rounded up
      {-3000, 10, -1536},      // -1,495 rounded away from zero
      {-1000, 10, -495},       // less than 512 after first: kept
      {0, 2, 1},
      {-2, 0, -1},
      {-(int64_t(1) << 62), int64_t(1) << 62, 0},
      {0, 1030, 1024},
      {0, 1024, 512},
  };
  for (const Case& c : cases) EXPECT_EQ(FsFragmentSplitPoint({c.first, c.end}), c.mid) << c.first << " " << c.end;
}

// Alternatives with the given (total, primary) votes, in insertion order.
struct AltSeed {
  FsFragmentSeed seed;
  explicit AltSeed(std::initializer_list<std::pair<int32_t, int32_t>> votes, int32_t items = 10) {
    seed.keyItemCount = items;
    seed.primaryKeyItems = items;
    int64_t start = 0;
    for (const auto& [t, p] : votes)
      FsFragmentAltAdd(seed.alternatives, nullptr, 512, start++, 0, nullptr, nullptr, t, p);
  }
  ~AltSeed() { ScanAlternativeListFree(seed.alternatives); }
};

TEST(FsFragmentThresholds, RankedAlternativesRaiseTheBar) {
  struct Case {
    std::initializer_list<std::pair<int32_t, int32_t>> alts;
    int32_t items;
    bool reduced, mode;
    int32_t t, p, f, g;
    int32_t total, primary;
    bool topBelow;
  } cases[] = {
      {{}, 10, false, false, 0, 0, 0, 0, 2, 0, false},
      {{}, 1, false, false, 0, 0, 0, 0, 1, 0, false},                    // capped at all items
      {{{10, 10}, {3, 3}}, 10, false, false, 10, 10, 0, 0, 3, 3, false},  // rank 2 = count: the last
      {{{10, 10}, {5, 5}, {3, 3}}, 10, false, false, 8, 8, 0, 0, 4, 3, false},
      {{{10, 10}, {5, 5}, {3, 3}}, 10, false, false, 0, 0, 0, 0, 2, 0, false},  // rank 5: beyond
      {{{5, 5}, {5, 5}, {5, 5}}, 10, false, false, 8, 8, 0, 0, 6, 5, true},
      {{}, 10, false, true, 0, 0, 3, 7, 7, 3, false},                   // early: the pass floors
      {{}, 10, false, true, 6, 6, 3, 7, 3, 3, false},                   // ... but no more than half the best
  };
  for (const Case& c : cases) {
    AltSeed s(c.alts, c.items);
    const FsFragmentThresholdsOut out = FsFragmentThresholds(s.seed, c.reduced, c.mode, c.t, c.p, 2, c.f, c.g);
    EXPECT_EQ(out.total, c.total) << c.alts.size() << " " << c.t;
    EXPECT_EQ(out.primary, c.primary) << c.alts.size() << " " << c.t;
    EXPECT_EQ(out.topBelow, c.topBelow) << c.alts.size() << " " << c.t;
  }
}

TEST(FsFragmentAlternatives, SortedByVotesNewerFirstAmongEquals) {
  AltSeed s({{5, 2}, {7, 1}, {5, 2}, {9, 2}, {1, 0}});
  const ScanSortedAlternatives& a = s.seed.alternatives;
  std::vector<int32_t> order(a.index, a.index + a.count);
  EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 0, 1, 4}));
  EXPECT_EQ(FsFragmentAltPosition(a, 5, 2), 1);
  EXPECT_EQ(FsFragmentAltPosition(a, 100, 3), 0);
  EXPECT_EQ(FsFragmentAltPosition(a, 0, 0), 5);
}

}  // namespace
}  // namespace zova
