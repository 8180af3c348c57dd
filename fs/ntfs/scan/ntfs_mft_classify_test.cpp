/*
 * Builds small fragment tables in memory and checks how fragments are sorted into Correct,
 * Related, Extraneous and Unknown against a candidate volume. Fragments are made with hand-written
 * start votes, gathered into an indexed table and marked or listed by the functions under test.
 * The results are then read back from the checked and disabled flags, the reference lists and the
 * summaries. No device is opened. Calls within a test share one table, so later expectations often
 * depend on the marks and masks left by earlier calls.
 */
#include "fs/ntfs/scan/ntfs_mft_classify.h"

#include <gtest/gtest.h>

#include <vector>

namespace zova {
namespace {

constexpr uint32_t kFile = 1024;
constexpr uint32_t kClus = 4096;

// One vote row of a fragment: a volume start and the number of votes for it.
struct Row {
  int64_t key;
  int32_t votes;
};

MftFragment Frag(int64_t position, int32_t first, int32_t count, std::vector<Row> starts = {}) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = kFile;
  // A fragment without rows gets no vote table at all, which is what makes it Unknown rather than
  // Extraneous below.
  if (!starts.empty()) {
    f.starts = StartVoteTableCreate(8);
    int32_t source = 100;
    for (const Row& r : starts) f.starts->rows[size_t(f.starts->count++)] = StartVote{r.key, 0, source++, r.votes, 0, 0};
    // The rows were written straight into the table, so the fragment has to be told before
    // anything reads its starts.
    MftFragStartsChanged(f);
  }
  return f;
}

// The fold pushes from left to right, so a fragment's index is its place among the arguments. The
// position index is built last, when all fragments are in.
template <class... F>
MftFragTable Table(F&&... frags) {
  MftFragTable t;
  FragTableInit(t);
  (t.frags.push_back(std::move(frags)), ...);
  MftFragRebuildPosIndex(t);
  return t;
}

NtfsVolCandidate Candidate(int64_t start) {
  NtfsVolCandidate c;
  c.fileSize = kFile;
  c.clusterSize = kClus;
  c.start = start;
  // The start's offset within a cluster, 0 for kStart (0x100000 % 4096), or -1 when the start is
  // unknown.
  c.coffs = start >= 0 ? int32_t(start % kClus) : -1;
  return c;
}

std::vector<bool> Checked(const MftFragTable& t) {
  std::vector<bool> v;
  for (const MftFragment& f : t.frags) v.push_back(f.checked);
  return v;
}

constexpr int64_t kStart = 0x100000;
constexpr int64_t kOther = 0x900000;

// A Correct fragment that also votes for another start pulls in the
// Extraneous fragments of that start (Related); a fragment of a start of
// its own stays out, and so does one whose cluster size contradicts.
TEST(MftFragClassifyAllTest, RelatedFragmentsShareAStartWithTheCorrectOnes) {
  MftFragTable t = Table(
      Frag(kStart + 0x4000, 0, 64, {{kStart, 5}, {kOther, 2}}),  // Correct
      Frag(kStart + 0x20000, 200, 50, {{kOther, 4}}),            // Related through kOther
      Frag(kStart + 0x40000, 300, 10, {{0x500000, 3}}),          // Extraneous
      Frag(kStart + 0x50000, 400, 10),                           // Unknown
      Frag(kStart + 0x60000, 500, 10, {{kStart, 3}})             // Correct, but CLUS differs
  );
  t.frags[4].clusterSize = 8192;
  // Everything begins checked, so that each mark missing afterwards was taken away by the call.
  for (MftFragment& f : t.frags) f.checked = true;
  const NtfsVolCandidate c = Candidate(kStart);
  FragIndexList list = FragIndexListAlloc(t);
  MftFragSummary sum;
  MftFragClassifyArgs a;
  a.list = &list;
  a.summary = &sum;
  a.filter = &t.filter;  // the default mask: The best, Related, Correct, Unknown
  a.candidate = &c;
  a.unmark = a.mark = true;
  EXPECT_TRUE(MftFragClassifyAll(t, a));
  EXPECT_EQ(Checked(t), (std::vector<bool>{true, true, false, true, false}));
  EXPECT_TRUE(t.frags[4].disabled);
  EXPECT_EQ(list.refs, (std::vector<int32_t>{0, 1, 3}));  // by file number
  // Only fragment 0's votes for kStart count: neither its 2 for kOther nor the 3 of fragment 4,
  // which the cluster size rules out.
  EXPECT_EQ(sum.votes, 5);
  EXPECT_EQ(sum.correctCount, 1);
  EXPECT_EQ(sum.correctEnd, 64);
  EXPECT_EQ(sum.acceptedCount, 3);
  EXPECT_EQ(sum.acceptedRecords, 64 + 50 + 10);
  // The last accepted fragment is 3, records 400 to 409. Fragment 4 would end at 510 but is not
  // accepted.
  EXPECT_EQ(sum.recordEnd, 410);
  // Nothing changes the second time.
  EXPECT_FALSE(MftFragClassifyAll(t, a));
  // Without Related in the mask the Extraneous fragment is out again.
  t.filter.statusMask = kNtfsFragCorrect | kNtfsFragUnknown;
  EXPECT_TRUE(MftFragClassifyAll(t, a));
  EXPECT_EQ(Checked(t), (std::vector<bool>{true, false, false, true, false}));
}

TEST(MftFragClassifyAllTest, UnknownStartDisablesSureFragments) {
  MftFragTable t = Table(Frag(0x4000, 0, 16, {{kStart, 3}}), Frag(0x8000, 16, 16));
  for (MftFragment& f : t.frags) f.checked = true;
  // A candidate is given but its start is not known, which differs from passing no candidate at
  // all.
  const NtfsVolCandidate c = Candidate(-1);
  EXPECT_TRUE(MftFragClassifyRange(t, &c, false, kFragDefaultMask));
  EXPECT_EQ(Checked(t), (std::vector<bool>{false, true}));
  EXPECT_TRUE(t.frags[0].disabled);
  // Marking by range checks exactly the fragments of the mask.
  EXPECT_TRUE(MftFragClassifyRange(t, &c, true, kNtfsFragCorrect));
  // No fragment is Correct without a known start, so fragment 1 loses the mark it had kept.
  EXPECT_EQ(Checked(t), (std::vector<bool>{false, false}));
  EXPECT_TRUE(MftFragClassifyRange(t, &c, true, kNtfsFragUnknown));
  EXPECT_EQ(Checked(t), (std::vector<bool>{false, true}));
}

// The list's orders, equal items in table order.
TEST(MftFragClassifyAllTest, IndexListOrders) {
  MftFragTable t = Table(
      Frag(0x9000, -1, 100),                   // 0
      Frag(0x5000, 50, 100, {{kOther, 2}}),    // 1
      Frag(0x1000, 50, 120, {{kStart, 9}}),    // 2
      Frag(0x3000, 10, 5, {{kStart, 3}}),      // 3
      Frag(0x7000, -1, 5)                      // 4
  );
  t.frags[0].dirRefs.resize(3);
  // Negative references name pseudo fragments; -1 in the lists below is this one.
  t.pseudo.push_back({0x2000, 2, kFile});
  struct Case {
    int32_t sort;
    std::vector<int32_t> refs;
  };
  // By number, 3 (record 10) leads, 2 and 1 (both record 50) follow with the longer first, and
  // unnumbered ones come behind. By volume position, 3 and 2 share kStart and go by record number,
  // not by position; 1 has the higher start kOther, and those without a start follow. By quality
  // the votes run 9, 3, 2. Only the position order moves the pseudo fragment from the end, to
  // 0x2000.
  const std::vector<Case> cases = {
      {kFragSortNumber, {3, 2, 1, 0, 4, -1}},
      {kFragSortLength, {2, 1, 0, 3, 4, -1}},
      {kFragSortPosition, {2, -1, 3, 1, 4, 0}},
      {kFragSortVolumePosition, {3, 2, 1, 0, 4, -1}},
      {kFragSortQuality, {2, 3, 1, 0, 4, -1}},
      {kFragSortTable, {0, 1, 2, 3, 4, -1}},
  };
  for (const Case& k : cases) {
    FragIndexList list;
    list.refs = {0, 1, 2, 3, 4, -1};
    FragIndexListSort(t, list, k.sort);
    EXPECT_EQ(list.refs, k.refs) << "sort " << k.sort;
  }
  // Pseudo fragments enter a list whose mask asks for Small ones; without
  // a candidate no fragment is Correct.
  t.filter.statusMask = kNtfsFragCorrect | kNtfsFragSmall;
  FragIndexList list;
  MftFragClassifyMarks(t, &list, nullptr, t.filter, nullptr, false, nullptr);
  EXPECT_EQ(list.refs, (std::vector<int32_t>{-1}));
  t.filter.statusMask = kNtfsFragUnknown;
  MftFragClassifyMarks(t, &list, nullptr, t.filter, nullptr, false, nullptr);
  // With a null candidate even fragments that have votes count as Unknown. The -1 of the previous
  // call is gone, so the list is refilled, not appended to.
  EXPECT_EQ(list.refs, (std::vector<int32_t>{3, 2, 1, 0, 4}));
}

TEST(MftFragClassifyAllTest, MarkedOnlyListsTheCheckedFragments) {
  MftFragTable t = Table(Frag(0x1000, 0, 16), Frag(0x9000, 16, 16), Frag(0x5000, 32, 16));
  t.frags[0].checked = t.frags[2].checked = true;
  t.frags[2].disabled = true;
  const FragIndexList list = MftFragCountFor(kFragSortPosition, t);
  EXPECT_EQ(list.refs, (std::vector<int32_t>{0, 2}));
  // Listing also clears the disabled flag of a checked fragment, so the call changes the table.
  EXPECT_FALSE(t.frags[2].disabled);
}

// Fragments numbered 0, 50 and 100 (100 records each) and 20 (30): the
// intersections go, duplicates only when held whole.
TEST(MftFragUnmarkTest, IntersectionsAndDuplicates) {
  // Each call below removes marks, so each gets a fresh table.
  const auto make = [] {
    MftFragTable t = Table(Frag(0x1000, 0, 100), Frag(0x80000, 50, 100), Frag(0x100000, 100, 100),
                            Frag(0x200000, 20, 30), Frag(0x300000, -1, 4));
    for (MftFragment& f : t.frags) f.checked = true;
    return t;
  };
  FragIndexList list;
  list.refs = {0, 1, 2, 3, -1, 4};
  MftFragTable a = make();
  EXPECT_TRUE(MftFragUnmarkIntersections(list, a, true));
  // Fragment 1 (50 to 149) runs into 0 (0 to 99) and goes. Fragment 2 begins at 100, directly
  // behind 0, and stays because the dropped fragment 1 no longer counts.
  EXPECT_EQ(Checked(a), (std::vector<bool>{true, false, true, false, false}));
  MftFragTable b = make();
  EXPECT_TRUE(MftFragUnmarkDuplicates(list, b, true));
  // Fragment 1 stays here, since its records 100 to 149 are not in 0. Fragment 3 (20 to 49) lies
  // wholly inside 0.
  EXPECT_EQ(Checked(b), (std::vector<bool>{true, true, true, false, false}));
  // Ranges that come in out of order still merge: 200+50 then 100+100
  // then 150+10 (inside the merged 100..250).
  MftFragTable c = Table(Frag(0x1000, 200, 50), Frag(0x80000, 100, 100), Frag(0x100000, 150, 10));
  for (MftFragment& f : c.frags) f.checked = true;
  FragIndexList order;
  order.refs = {0, 1, 2};
  EXPECT_TRUE(MftFragUnmarkDuplicates(order, c, true));
  EXPECT_EQ(Checked(c), (std::vector<bool>{true, true, false}));
}

TEST(MftFragStatsTest, CoverageAndStatusLine) {
  MftFragTable t = Table(Frag(0x4000, 0, 100, {{kStart, 3}}), Frag(0x40000, 150, 50, {{kStart, 4}}));
  t.frags[1].dirRefs.resize(7);
  FragIndexList list;
  list.refs = {0, 1};
  int64_t gaps = 0;
  EXPECT_EQ(FragIndexListCoverage(t, list, gaps), 150);
  // Records 100 to 149 lie between the two fragments.
  EXPECT_EQ(gaps, 50);
  t.pseudo.push_back({0x90000, 3, kFile});
  const NtfsVolCandidate c = Candidate(kStart);
  const MftFragStats s = MftFragStatsFor(t, kFragDefaultMask | kNtfsFragSmall, &c, false);
  EXPECT_EQ(s.covered, 150);
  EXPECT_EQ(s.gaps, 50);
  EXPECT_EQ(s.correctEnd, 200);
  EXPECT_EQ(s.correctCount, 2);
  EXPECT_EQ(s.acceptedCount, 3);  // the pseudo fragment counts with Small
  // The pseudo fragment's 3 records are left out, though it is counted above.
  EXPECT_EQ(s.acceptedRecords, 150);
  EXPECT_EQ(s.positiveVotes, 7);
  EXPECT_EQ(s.weightedVotes, 3 + 7);
}

TEST(MftFragColumnsTest, SortTypesAndColumns) {
  for (const int32_t t : {-1, 0, 1, 2, 7, 8}) {
    EXPECT_EQ(MftFragColumnFromSort(t, false), t);
    EXPECT_EQ(MftFragSortFromColumn(MftFragColumnFromSort(t, true), true), t);
  }
  // Columns 3 to 6 share sort 2, so later sorts move up by three more: 7 + 1 + 3 = 11, while -1 +
  // 1 = 0. Going from sort to column and back is exact, but the reverse is not.
  EXPECT_EQ(MftFragColumnFromSort(7, true), 11);
  EXPECT_EQ(MftFragColumnFromSort(-1, true), 0);
  for (const int32_t c : {3, 4, 5, 6}) EXPECT_EQ(MftFragSortFromColumn(c, true), 2);
  EXPECT_EQ(MftFragSortFromColumn(12, true), 8);
  EXPECT_FALSE(MftFragSortAscending(kFragSortLength));
  EXPECT_TRUE(MftFragSortAscending(kFragSortPosition));
}

}  // namespace
}  // namespace zova
