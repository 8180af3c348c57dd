/*
 * Checks how a seed's alternatives become members of candidate volumes, how those candidates are
 * summarised and when they are reported. The fixture tests plant raw hits at a chosen start, run a
 * whole pass through Pass and then read the fixture's table, whose groups and candidates carry
 * over from one pass to the next. The rule tests call the selection, scaling and growth functions
 * directly with small numbers. The summary tests skip the search and build a table by hand with
 * CandidateTable. In a fixture test the order is items, hits, sorting, seed, pass.
 */
#include "scan/fs_fragment_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "base/mem.h"
#include "scan/fs_fragment_pass.h"
#include "scan/fs_fragment_summary.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/scan_test_support.h"
#include "scan/seed_groups.h"

namespace zova {
namespace {

constexpr int32_t kJpgType = 20;
constexpr uint32_t kCluster = 4096;
constexpr uint32_t kParameter = 1024;
// The range is 64 GiB. Item keys stay below 2^20, so a planted group reaches less than 4 GiB past
// its start, and even the copy planted at 9 GiB ends far inside the range.
constexpr int64_t kDeviceBytes = int64_t(1) << 36;

// A scanner's calculation pass over one scan table: a seed group of key
// items whose raw hits the scan found, run through the search, assigned to
// candidate volumes and summarised, as a file-system scanner does it.
class FsCandidateTest : public ::testing::Test {
 protected:
  FsCandidateTest() {
    state->deviceBytes = kDeviceBytes;
    state->run.rangeEndByte = kDeviceBytes;
    state->run.rangeEndSector = kDeviceBytes / 512;
    // The scanned bytes equal the whole range, so counts are not scaled up for an unscanned share
    // and the tests can expect the planted numbers themselves.
    state->run.scannedBytes = kDeviceBytes;
    state->run.scanPosition = state->run.rangeEndSector;
    state->run.scanFlags = kScanFlagLinear;
    // The count has to reach past index 20, the slot that type() returns and that the hits are
    // stored in.
    state->rawTypes.typeCount = kJpgType + 1;
    type().endType = 1;  // sizes known
    entry = RawExtRegister(*state, kJpgType, "jpg", 0, 0);
    module->calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  }
  RawFileType& type() { return state->rawTypes.types[kJpgType]; }

  // n key items at distinct clusters, lengths 1000 + i.
  void MakeItems(int32_t n, uint32_t seedValue = 1) {
    std::mt19937 rng(seedValue);
    // A repeated key is drawn again, so no two items share a cluster and a planted start gives
    // each item a hit position of its own.
    std::set<uint32_t> used;
    items.clear();
    while (int32_t(items.size()) < n) {
      // Lengths follow the order of drawing, not the order of the keys. After the sort below, an
      // item's length therefore says nothing about its place in the list.
      const uint32_t key = rng() % (1u << 20);
      if (used.insert(key).second) items.push_back(KeyRec{key, 1000 + uint32_t(items.size()), int16_t(entry)});
    }
    std::sort(items.begin(), items.end(), [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
  }
  // Puts a hit where each of the first count items would lie in a volume beginning at start: with
  // start 4096, key 3 lands at 4096 + 3 * 4096 = 16384, with the item's own length. A count above
  // the number of items is cut to it. Hits are appended, so several calls build up several
  // volumes.
  void Plant(int64_t start, size_t count) {
    for (size_t i = 0; i < count && i < items.size(); ++i)
      type().found.push_back({start + int64_t(items[i].key) * kCluster, items[i].value, 0});
  }
  // Noise lengths run from 1000 to 1399 and so overlap the items' lengths, which means that a
  // stray hit can agree with an item in length. The fixed generator seed gives the same noise in
  // each run.
  void Noise(int32_t n) {
    std::mt19937_64 rng(7);
    for (int32_t i = 0; i < n; ++i)
      type().found.push_back({int64_t(rng() % uint64_t(kDeviceBytes)), 1000 + uint32_t(rng() % 400), 0});
  }
  // Plant and Noise append without regard to position, and two planted volumes or added noise
  // leave the list unordered. Tests that plant hits call this after the last of them and before
  // Pass.
  void SortHits() {
    std::sort(type().found.begin(), type().found.end(),
              [](const RawFoundFile& a, const RawFoundFile& b) { return a.position < b.position; });
  }
  // The seed borrows the items' storage, so it has to be taken after MakeItems and used before the
  // items are rebuilt. All items count as primary, which is why total and primary votes come out
  // equal below. No group is set here; a test that wants a second pass to update the first one's
  // group sets groupIndex itself.
  FsFragmentSeed Seed() {
    FsFragmentSeed s;
    s.recordIndex = 0;
    s.clusterValue = kCluster;
    s.parameterValue = kParameter;
    s.keyItems = items.data();
    s.keyItemCount = int32_t(items.size());
    s.primaryKeyItems = int32_t(items.size());
    s.firstNumber = 100;
    s.numberCount = 40;
    s.largestNumber = 160;
    s.largestCluster = 5000;
    return s;
  }
  // One pass: the seed searched to its end and assigned.
  bool Pass(int32_t mode, uint32_t options, FsFragmentSeed seed) {
    // Gives up with false when the pass cannot start or, further down, when no analysis is
    // created, so an ASSERT_TRUE on Pass covers the setup as well as the result.
    if (!ScanCalcPassStart(*module, table, 4, options, mode, params, false)) return false;
    params.report = true;
    params.candidateChanged = [&](ScanModuleBase*, int32_t k) { reported.push_back(k); };
    auto c = FsFragmentAnalysis(params, 0, seed, &table);
    if (!c) return false;
    // The step limit turns a search that never finishes into a failing test instead of a hanging
    // one. The body is empty because each step does its work in the condition.
    for (int32_t i = 0; i < 100000 && FsFragmentAnalysisStep(*c, true); ++i) {
    }
    const bool done = FsFragmentAnalysisFinish(c, table, params);
    ScanCalcPassEnd(table, params);
    // Finish takes the pointer by reference and frees the analysis, so success also requires that
    // c is empty afterwards.
    return done && !c;
  }
  // Gives the index shared by the table's keys and candidates. The tests check that it is not
  // negative before they index with it.
  int32_t Candidate(int64_t start) const { return ScanTableFind(table.keys, kCluster, kParameter, start); }

  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  // Declared after state because its initialiser uses it; members are initialised in the order of
  // declaration.
  ProbeScanModule* module = AddProbe(*state, 1);
  ScanTable table;
  FsFragmentAnalysisParams params;
  int32_t entry = -1;
  std::vector<KeyRec> items;
  std::vector<int32_t> reported;
};

TEST_F(FsCandidateTest, ASeedGroupBecomesACandidateAtItsStart) {
  // The start is 5 GiB plus 1536 bytes, a multiple of the 512-byte sector but not of the 4096-byte
  // cluster, so the volume has to be found off the cluster grid.
  constexpr int64_t kStart = (int64_t(5) << 30) + 512 * 3;
  MakeItems(180);
  Plant(kStart, 150);  // 30 items of the seed found nothing: noise
  Noise(3000);
  SortHits();
  ASSERT_TRUE(Pass(kFsPassComplete, 0, Seed()));
  const int32_t k = Candidate(kStart);
  ASSERT_GE(k, 0);
  const ScanCandidate& c = table.candidates[k];
  ASSERT_EQ(c.memberCount, 1);
  EXPECT_EQ(c.memberGroups[0], 0);
  EXPECT_EQ(c.memberWords[0] & (kMemberBest | kMemberInVolume), kMemberBest | kMemberInVolume);
  const ScanCandidateKey& key = table.keys.keys[k];
  EXPECT_EQ(key.resultWords[0], 150);  // total votes
  EXPECT_EQ(key.resultWords[1], 150);  // primary votes
  EXPECT_EQ(key.resultWords[2], 180);  // item total
  EXPECT_EQ(key.buffers.recordTotal, 150);
  // All 40 numbers of the seed count here, although only 150 of its 180 items were found.
  EXPECT_EQ(c.included, 40);
  EXPECT_EQ(reported, std::vector<int32_t>{k});
  EXPECT_FALSE(c.changed);
  // The pass end left the module calculated over the range.
  EXPECT_EQ(module->calculatedBytes, kDeviceBytes);
  EXPECT_TRUE(state->modules.moduleStates[1] & kModuleCalcComplete);
  EXPECT_EQ(table.candidateSnapshotCount, 0);

  const FsFragmentVolumeStats s = FsFragmentVolumeSummary(state.get(), table, k);
  EXPECT_EQ(s.totalVotes, 150);
  EXPECT_EQ(s.confirmedItems, 150);
  EXPECT_EQ(s.totalAgreement, 833);  // 150 of 180
  EXPECT_EQ(s.primaryAgreement, 833);
  EXPECT_EQ(s.bestTotalQuality, 833);
  EXPECT_EQ(s.largestNumber, 160);
  EXPECT_EQ(s.largestCluster, 5000);
  EXPECT_EQ(s.numbers, 40);
  EXPECT_EQ(s.numberSpan, 40);
  EXPECT_EQ(s.numberCoverage, 250);  // 40 of 160 numbers
  EXPECT_EQ(s.referenceRuns, 1);
}

TEST_F(FsCandidateTest, ACopyIsASecondCandidateBehindTheOriginal) {
  // The volumes lie 6 GiB apart while a group spans less than 4 GiB, so the hits of the two never
  // mix.
  constexpr int64_t kOriginal = int64_t(3) << 30, kCopy = int64_t(9) << 30;
  MakeItems(120, 3);
  Plant(kOriginal, items.size());
  // The copy gets 90 of 120 items, three quarters of the original's votes. That is enough to be an
  // alternative but too little to be near the top.
  Plant(kCopy, 90);
  Noise(2000);
  SortHits();
  ASSERT_TRUE(Pass(kFsPassComplete, 0, Seed()));
  const int32_t original = Candidate(kOriginal), copy = Candidate(kCopy);
  ASSERT_GE(original, 0);
  ASSERT_GE(copy, 0);
  const ScanGroup& g = table.groups[0];
  ASSERT_EQ(g.alternatives.count, 2);
  EXPECT_EQ(g.alternatives.items[0].start, kOriginal);  // the best first
  EXPECT_TRUE(g.alternatives.items[0].flags & kAlternativeCounted);
  EXPECT_FALSE(g.alternatives.items[1].flags & kAlternativeCounted);
  // The copy is far below the top: a member of its volume, not a best one.
  EXPECT_EQ(table.candidates[copy].memberWords[0] & (kMemberBest | kMemberInVolume), kMemberInVolume);
  // Only best members are added to the key's sums, so the copy shows no votes here although its
  // alternative has some.
  EXPECT_EQ(table.keys.keys[copy].resultWords[0], 0);
  EXPECT_EQ(table.keys.keys[original].resultWords[0], 120);
  EXPECT_GT(FsFragmentVolumeSummary(state.get(), table, original).totalAgreement,
            FsFragmentVolumeSummary(state.get(), table, copy).totalAgreement);

  // The copy's files are gone in the next pass: with Keep its member leaves.
  type().found.clear();
  Plant(kOriginal, items.size());
  SortHits();
  FsFragmentSeed seed = Seed();
  // Points the seed at the group made by the first pass, so that this pass updates its members.
  // Without a group the seed would be given a new one and the old member would not be tested.
  seed.groupIndex = 0;
  ASSERT_TRUE(Pass(kFsPassComplete, 0, seed));
  EXPECT_EQ(table.candidates[copy].memberCount, 0);
  EXPECT_EQ(table.candidates[copy].memberWords, nullptr);  // freed at the pass end
  ASSERT_EQ(table.candidates[original].memberCount, 1);
  EXPECT_EQ(table.keys.keys[original].resultWords[0], 120);
  EXPECT_EQ(table.groups[0].alternatives.count, 1);
}

TEST_F(FsCandidateTest, VotesOfAMemberFoundAgainFollowTheFullOption) {
  constexpr int64_t kStart = int64_t(2) << 30;
  MakeItems(100, 5);
  Plant(kStart, items.size());
  SortHits();
  ASSERT_TRUE(Pass(kFsPassComplete, 0, Seed()));
  const int32_t k = Candidate(kStart);
  ASSERT_GE(k, 0);
  EXPECT_EQ(table.keys.keys[k].resultWords[0], 100);
  struct Case {
    uint32_t options;
    int32_t expected;
  } cases[] = {{0, 100}, {kFsOptFull, 90}};
  // The order of the cases matters. The first pass with 90 hits leaves the known 100 votes
  // standing, and the second, with the full option, lowers them to 90. The other way round, 100
  // could not come back from 90 hits.
  for (const Case& cs : cases) {
    type().found.clear();
    Plant(kStart, 90);
    SortHits();
    FsFragmentSeed seed = Seed();
    seed.groupIndex = 0;
    ASSERT_TRUE(Pass(kFsPassContinue, cs.options, seed));  // the known starts again, no Keep
    EXPECT_EQ(table.candidates[k].memberCount, 1);
    EXPECT_EQ(table.groups[0].alternatives.items[0].totalVotes, cs.expected) << cs.options;
    EXPECT_EQ(table.keys.keys[k].resultWords[0], cs.expected) << cs.options;
  }
}

TEST(FsCandidateRules, ScaledNumbersExtrapolationAndPerMille) {
  ScanGroup g;
  g.itemTotal = 100;
  g.primaryTotal = 40;
  g.numberCount = 50;
  EXPECT_EQ(FsFragmentScaledNumbers(g, 50, 0), 25);   // c = 2
  EXPECT_EQ(FsFragmentScaledNumbers(g, 10, 20), 25);  // c = min(10, 2)
  EXPECT_EQ(FsFragmentScaledNumbers(g, 0, 0), 50);    // an outside start without votes
  EXPECT_EQ(FsFragmentScaledNumbers(g, 300, 0), 50);  // c = 0 becomes 1

  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  state->run.rangeEndByte = 1000;
  state->run.rangeEndSector = 2;
  EXPECT_EQ(FsFragmentExtrapolate(state.get(), 7, 0), 7);  // nothing scanned
  state->run.scannedBytes = 250;
  // A quarter of the range has been scanned, so 7 * 1000 / 250 = 28; the next line cuts the same
  // result to its limit of 20.
  EXPECT_EQ(FsFragmentExtrapolate(state.get(), 7, 0), 28);
  EXPECT_EQ(FsFragmentExtrapolate(state.get(), 7, 20), 20);
  state->run.scannedBytes = 1000;
  EXPECT_EQ(FsFragmentExtrapolate(state.get(), 7, 5), 5);  // the whole range, capped
  state->run.rangeEndByte = state->run.rangeStartByte = 4096;  // an empty range
  EXPECT_EQ(FsFragmentExtrapolate(state.get(), 7, 0), 7);
  EXPECT_EQ(FsFragmentExtrapolate(nullptr, 7, 0), 7);
  state->run.rangeStartByte = 0;
  state->run.rangeEndByte = std::numeric_limits<int64_t>::max();
  state->run.rangeEndSector = std::numeric_limits<int64_t>::max() / 512;
  // With one byte scanned of the largest possible range, the scaled count is far beyond 64 bits,
  // so the result has to stop at the largest 32-bit value instead of wrapping.
  state->run.scannedBytes = 1;
  EXPECT_EQ(FsFragmentExtrapolate(state.get(), std::numeric_limits<int32_t>::max(), 0),
            std::numeric_limits<int32_t>::max());

  // The plain case is 50 * 1000 / 100 = 500. A value of 1 against 100000 would round down to 0 and
  // is raised to 1, while 300 against 200 would be 1500 and is cut to 1000. For 90 against 100 the
  // plain ratio would be 900, but the limit of 120 brings it to 700.
  struct Case {
    int32_t reference, value, limit, expected;
  } cases[] = {
      {10, 0, 20, 0},     {10, 5, 0, 0},     {10, 10, 20, 1000},  {100, 50, 1000, 500},
      {100, 90, 120, 700},  // near the limit the value is taken from the limit
      {1000, 0, 5, 0},    {1000, 10, 100000, 10}, {100000, 1, 100000, 1},  // never 0 for a value
      {200, 300, 1000, 1000},  // above the reference: capped
  };
  for (const Case& c : cases)
    EXPECT_EQ(FsFragmentPerMille(c.reference, c.value, c.limit), c.expected)
        << c.reference << " " << c.value << " " << c.limit;

  FsFragmentAlternative x;
  x.totalVotes = 50;
  x.primaryVotes = 50;
  // 50 of the best 100 votes are 500 per mille. A tie run ending at rank 2 leaves that as it is,
  // and one ending at rank 5 halves it to 250.
  EXPECT_EQ(FsFragmentQuality(x, 100, 100, 2, 1000, 1000).total, 500);
  EXPECT_EQ(FsFragmentQuality(x, 100, 100, 5, 1000, 1000).total, 250);  // a tie run to rank 5
  EXPECT_EQ(FsFragmentQuality(x, 100, 100, 5, 1000, 1000).primary, 250);
}

// Holds a seed whose alternatives are filled in directly, without a search. The selection only
// reads the seed, so the list is freed here.
struct AltList {
  FsFragmentSeed seed;
  ~AltList() { ScanAlternativeListFree(seed.alternatives); }
  void Add(int32_t total, int32_t primary, int64_t start) {
    FsFragmentAltAdd(seed.alternatives, nullptr, kCluster, start, 0, nullptr, nullptr, total, primary);
  }
};

TEST(FsCandidateRules, TheNearTopBarRisesWhenFourAlternativesReachIt) {
  // With 100, 95, 92 and 91, all four reach the first bar, which is one too many; the bar rises to
  // 100 and one remains. With four times 100 the raised bar still lets four through, so the answer
  // is 0. A threshold of 60 removes the 50 from the count but leaves the two near the top.
  struct Case {
    std::vector<int32_t> votes;  // total = primary, added in this order
    int32_t threshold;
    int32_t count, nearTop;
  } cases[] = {
      {{}, 0, 0, 0},
      {{100, 95, 50}, 0, 3, 2},
      {{100, 95, 50}, 60, 2, 2},
      {{100, 95, 92, 91}, 0, 4, 1},     // the bar rises to the top's votes
      {{100, 100, 100, 100}, 0, 4, 0},  // still four: none is near the top
      {{100, 100, 100}, 0, 3, 3},
  };
  for (const Case& c : cases) {
    AltList list;
    for (size_t i = 0; i < c.votes.size(); ++i) list.Add(c.votes[i], c.votes[i], int64_t(i) * 4096);
    const FsAlternativeSelection s = FsFragmentSelectAlternatives(list.seed, c.threshold, c.threshold);
    EXPECT_EQ(s.count, c.count) << c.votes.size() << " " << c.threshold;
    EXPECT_EQ(s.nearTop, c.nearTop) << c.votes.size() << " " << c.threshold;
  }
}

TEST(FsCandidateRules, MemberArraysDoubleUpTo512AndThenGrowBy512) {
  ScanCandidate c;
  std::vector<int32_t> rooms;
  for (int32_t n = 0; n <= 1536; ++n) {
    // The argument is the number of members already stored, which is also the index of the next
    // one, so the call has to come before the writes to that index.
    ASSERT_TRUE(FsCandidateMembersGrow(c, n));
    c.memberGroups[n] = n;
    c.memberWords[n] = 0;
    c.memberCount = n + 1;
    if (rooms.empty() || rooms.back() != c.memberCapacity) rooms.push_back(c.memberCapacity);
  }
  // The step from 1024 to 1536 shows the change of rule, since 512 to 1024 would look the same
  // either way. The last value appears because the loop also stores a member at index 1536, when
  // 1536 places are full.
  EXPECT_EQ(rooms, (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1536, 2048}));
  EXPECT_EQ(c.memberGroups[1536], 1536);
  // Shrinking by the rule for fewer members keeps room for all of them.
  ASSERT_TRUE(FsCandidateMembersGrow(c, 256));
  // The argument decides the room, not memberCount: 256 stored members and one more do not fit in
  // 256 places, so the next size is 512.
  EXPECT_EQ(c.memberCapacity, 512);
  MemFreeAndNil(c.memberGroups);
  MemFreeAndNil(c.memberWords);
}

// A table with one key and candidate whose members are given.
struct CandidateTable {
  ScanTable table;
  int32_t k = -1;
  explicit CandidateTable(int32_t groups) {
    // EXPECT is used because the fatal ASSERT macros of GoogleTest return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(ScanTableGrow(table, groups, 0));
    for (int32_t g = 0; g < groups; ++g) ScanGroupOfItem(table, g, nullptr);
    FsFragmentAlternative a;
    k = FsCandidateKeyFor(table, kCluster, kParameter, 4096, 0, a);
    // The candidate array is made as long as the key array, so that k is valid in both; the key
    // therefore has to be created first. MemAlloc runs no constructors, which is why each element
    // is set to an empty candidate in the loop below.
    table.candidates = static_cast<ScanCandidate*>(MemAlloc(sizeof(ScanCandidate) * size_t(table.keys.capacity)));
    for (int32_t i = 0; i < table.keys.capacity; ++i) table.candidates[i] = ScanCandidate{};
    table.candidateCapacity = table.keys.capacity;
  }
  ScanCandidate& C() { return table.candidates[k]; }
  // A best member for group g whose chosen alternative has the reference value.
  void AddMember(int32_t g, uint32_t reference, uint32_t bits = kMemberBest | kMemberInVolume) {
    FsFragmentAlternative a;
    a.start = 4096;
    a.clusterValue = kCluster;
    a.referenceValue = reference;
    a.totalVotes = 10;
    a.primaryVotes = 10;
    const int32_t j = ScanAlternativeAppend(table.groups[g].alternatives, a);
    ScanCandidate& c = C();
    ASSERT_TRUE(FsCandidateMembersGrow(c, c.memberCount));
    c.memberGroups[c.memberCount] = g;
    // The low bits hold the index of the alternative just appended to the group, and the flags lie
    // above them. The first alternative with the default flags gives 0x60000000.
    c.memberWords[c.memberCount] = uint32_t(j) | bits;
    ++c.memberCount;
  }
};

TEST(FsFragmentVolumeSummary, CountsReferenceRunsAndNumberCoverage) {
  CandidateTable t(4);
  const uint32_t refs[] = {7, 7, 9, 7};
  for (int32_t g = 0; g < 4; ++g) {
    ScanGroup& group = t.table.groups[g];
    // The groups cover numbers 0 to 50, 100 to 150, 200 to 250 and 300 to 350. The gaps keep the
    // span of 350 apart from the 200 numbers actually included.
    group.firstNumber = g * 100;
    group.numberCount = 50;
    t.AddMember(g, refs[g]);
  }
  ScanCandidateKey& key = t.table.keys.keys[t.k];
  key.resultWords[0] = 30;  // total votes
  key.resultWords[1] = 10;  // primary votes
  key.resultWords[2] = 60;  // item totals
  key.resultWords[3] = 40;  // primary totals
  t.C().included = 200;
  t.C().summary.largestNumber = 1000;
  t.C().summary.numbersSum = 100;
  const FsFragmentVolumeStats s = FsFragmentVolumeSummary(nullptr, t.table, t.k);
  // A run ends where the reference value changes from one member to the next: 7 7, then 9, then 7
  // makes three, although there are only two different values.
  EXPECT_EQ(s.referenceRuns, 3);
  EXPECT_EQ(s.numberCoverage, 200);  // 200 of 1,000 numbers
  EXPECT_EQ(s.scaledCoverage, 100);
  EXPECT_EQ(s.numberSpan, 350);      // numbers 0 .. 350
  EXPECT_EQ(s.totalAgreement, 500);
  EXPECT_EQ(s.primaryAgreement, 250);
  // The secondary figures are what remains after the primary ones: 30 - 10 = 20 votes against 60 -
  // 40 = 20 items.
  EXPECT_EQ(s.secondaryAgreement, 1000);  // 20 of 20 secondary items
  // A member that is not a best one takes no part.
  t.C().memberWords[2] &= ~kMemberBest;
  EXPECT_EQ(FsFragmentVolumeSummary(nullptr, t.table, t.k).referenceRuns, 1);
  // No such candidate: all zero.
  EXPECT_EQ(FsFragmentVolumeSummary(nullptr, t.table, 5).totalVotes, 0);
  EXPECT_EQ(FsFragmentVolumeSummary(nullptr, t.table, -1).referenceRuns, 0);
}

TEST(FsFragmentVolumeSummary, WithoutBestMembersTheTopMemberFillsIn) {
  CandidateTable t(2);
  ScanGroup& g = t.table.groups[1];
  g.itemTotal = 20;
  g.primaryTotal = 20;
  g.numberCount = 30;
  g.largestNumber = 60;
  g.largestCluster = 777;
  // Group 0 is left without items or numbers, so the figures expected below can only come from
  // member 1, the one that topMember names.
  t.AddMember(0, 0, kMemberInVolume);
  t.AddMember(1, 0, kMemberInVolume);
  FsCandidateSummary& S = t.C().summary;
  S.topNumbers = 15;
  S.topLargestNumber = 60;
  S.topMember = 1;
  S.memberTotalQuality = 400;
  const FsFragmentVolumeStats s = FsFragmentVolumeSummary(nullptr, t.table, t.k);
  EXPECT_EQ(s.totalVotes, 10);
  EXPECT_EQ(s.itemTotals, 20);
  EXPECT_EQ(s.numbers, 30);
  EXPECT_EQ(s.largestNumber, 60);
  EXPECT_EQ(s.largestCluster, 777);
  EXPECT_EQ(s.numberSpan, 30);
  // The member's 10 votes against its group's 20 items give 500 per mille.
  EXPECT_EQ(s.totalAgreement, 500);
  EXPECT_EQ(s.bestQuality, 0);  // the number rule filled the largest number first
  EXPECT_EQ(s.confirmedItems, 10);
  // A top member index beyond the members is ignored.
  S.topMember = 9;
  EXPECT_EQ(FsFragmentVolumeSummary(nullptr, t.table, t.k).totalVotes, 0);
}

TEST_F(FsCandidateTest, ReportsWaitForNumbersUntilThePassEnd) {
  CandidateTable t(1);
  params.report = true;
  params.candidateChanged = [&](ScanModuleBase*, int32_t k) { reported.push_back(k); };
  t.C().changed = true;
  t.table.candidatesChanged = true;
  // The candidate has no included numbers yet, so an unforced report holds it back: its changed
  // mark stays set and the table remembers that a report is due. The forced call at the end
  // delivers it once and clears both.
  FsCandidateReport(t.table, params, false);
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(t.table.reportDeferred);
  EXPECT_TRUE(t.C().changed);
  FsCandidateReport(t.table, params, false);  // nothing changed since
  EXPECT_TRUE(reported.empty());
  FsCandidateReport(t.table, params, true);
  EXPECT_EQ(reported, std::vector<int32_t>{t.k});
  EXPECT_FALSE(t.C().changed);
  EXPECT_FALSE(t.table.reportDeferred);
}

TEST_F(FsCandidateTest, BadSeedsNeverDivideByZero) {
  // A seed without items and an outside start without votes, at the far end
  // of the positions: a member of its volume, never a best one.
  MakeItems(0);
  FsFragmentSeed seed = Seed();
  ASSERT_TRUE(ScanCalcPassStart(*module, table, 4, 0, kFsPassComplete, params, false));
  auto c = FsFragmentAnalysis(params, 0, seed, &table);
  ASSERT_TRUE(c);
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
  // The outside start is added before the first step, and with no items it is the only thing the
  // seed has to assign.
  FsFragmentAltAddOutside(*c, kCluster, 0, 0, 0, kFar);
  while (FsFragmentAnalysisStep(*c, true)) {
  }
  EXPECT_TRUE(FsFragmentAnalysisFinish(c, table, params));
  ScanCalcPassEnd(table, params);
  const int32_t k = ScanTableFind(table.keys, kCluster, kParameter, kFar);
  ASSERT_GE(k, 0);
  ASSERT_EQ(table.candidates[k].memberCount, 1);
  EXPECT_EQ(table.candidates[k].memberWords[0] & (kMemberBest | kMemberInVolume), kMemberInVolume);
  const FsFragmentVolumeStats s = FsFragmentVolumeSummary(state.get(), table, k);
  EXPECT_EQ(s.totalVotes, 0);
  EXPECT_EQ(s.totalAgreement, 0);
  // Without votes the numbers are not scaled down: 40 of the group's 160.
  EXPECT_EQ(s.scaledCoverage, 250);

  // An aborted analysis still assigns, answers false and resets the module.
  ASSERT_TRUE(ScanCalcPassStart(*module, table, 4, 0, kFsPassComplete, params, false));
  c = FsFragmentAnalysis(params, 0, seed, &table);
  ASSERT_TRUE(c);
  // The state and the item count are set to values other than zero first, so that the zeros
  // checked at the end prove a reset by ScanCalcPassEnd.
  state->modules.moduleStates[1] = kModuleCalcComplete;
  module->calcItemCount = 9;
  // The restart comes before any step, and it makes the following Finish count the analysis as
  // aborted and answer false.
  FsFragmentAnalysisRestart(c.get(), params);
  EXPECT_FALSE(FsFragmentAnalysisFinish(c, table, params));
  ScanCalcPassEnd(table, params);
  EXPECT_EQ(module->calcItemCount, 0);
  EXPECT_EQ(state->modules.moduleStates[1], 0u);
}

}  // namespace
}  // namespace zova
