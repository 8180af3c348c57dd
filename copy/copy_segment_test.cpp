/*
 * Walks hand-made range lists with CopyLogNextSegment in both directions and compares the
 * segments, and the parts the margins kept back, as text. Walk feeds the far edge of each segment
 * back in as the next position. The cases go from plain gaps over retried read errors to margins
 * with and without cutting.
 */
#include "copy/copy_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zova {
namespace {

constexpr CopyRangeKind C = CopyRangeKind::kCopied;
constexpr CopyRangeKind E = CopyRangeKind::kReadError;

std::string Text(const std::vector<CopySegment>& segments) {
  std::string t;
  for (const CopySegment& s : segments) t += (t.empty() ? "" : " ") + std::to_string(s.start) + "-" + std::to_string(s.end);
  return t;
}

// Every segment a run meets from pos on, as the engine walks them: the far
// edge of one is where the search for the next starts.
std::vector<CopySegment> Walk(const CopySegmentRules& rules, const CopyRangeList& list, int64_t size, bool reverse,
                              int64_t pos, std::vector<CopySegment>* deferred = nullptr) {
  std::vector<CopySegment> out;
  CopySegment s;
  // The guard ends the walk after 100 segments, so a position that stops advancing fails the
  // comparison instead of hanging the test.
  for (int guard = 0; guard < 100 && CopyLogNextSegment(rules, list, size, reverse, pos, s, deferred); ++guard) {
    out.push_back(s);
    pos = reverse ? s.start : s.end;
  }
  return out;
}

CopyRangeList List(std::initializer_list<CopyRange> ranges) {
  CopyRangeList list;
  for (const CopyRange& r : ranges) CopyRangeListAdd(list, r.kind, r.start, r.end);
  return list;
}

TEST(CopySegmentTest, TheGapsAreCopiedInTheRunsDirection) {
  const CopyRangeList list = List({{100, 200, C}, {300, 310, E}, {400, 500, C}});
  const CopySegmentRules plain;
  EXPECT_EQ(Text(Walk(plain, list, 1000, false, 0)), "0-100 200-300 310-400 500-1000");
  EXPECT_EQ(Text(Walk(plain, list, 1000, true, 1000)), "500-1000 310-400 200-300 0-100");
  // The gap is handed out whole, from 200, while pos itself stays at 250.
  EXPECT_EQ(Text(Walk(plain, list, 1000, false, 250)), "200-300 310-400 500-1000") << "pos starts inside a gap";
  EXPECT_EQ(Text(Walk(plain, CopyRangeList{}, 1000, false, 0)), "0-1000");
  EXPECT_EQ(Text(Walk(plain, List({{0, 1000, C}}), 1000, false, 0)), "");
}

TEST(CopySegmentTest, RetryingBadRangesTakesThemWhole) {
  const CopyRangeList list = List({{0, 300, C}, {300, 310, E}, {310, 600, C}, {600, 604, E}, {604, 1000, C}});
  CopySegmentRules retry;
  retry.retryBad = true;
  // Far larger than the whole range, yet without effect: an error range to be retried is returned
  // before margins are looked at.
  retry.margin = 64 * 512;
  EXPECT_EQ(Text(Walk(retry, list, 1000, false, 0)), "300-310 600-604");
  EXPECT_EQ(Text(Walk(retry, list, 1000, true, 1000)), "600-604 300-310");
}

// With a jump of 64 sectors a gap of 40 sectors right after a read error is
// left for the final pass, which takes it.
TEST(CopySegmentTest, AGapInsideTheMarginWaitsForTheFinalPass) {
  constexpr int64_t kSs = 512;
  const CopyRangeList list =
      List({{0, 100 * kSs, C}, {100 * kSs, 101 * kSs, E}, {141 * kSs, 1000 * kSs, C}});
  CopySegmentRules rules;
  rules.margin = 64 * kSs;
  rules.cutMargins = true;
  std::vector<CopySegment> deferred;
  // The gap of sectors 101 to 141 is shorter than the margin of 64, so nothing of it is taken and
  // all of it, bytes 51712 to 72192, is deferred. The gap after sector 1000 follows a copied range
  // and needs no margin.
  EXPECT_EQ(Text(Walk(rules, list, 2000 * kSs, false, 0, &deferred)), "512000-1024000");
  EXPECT_EQ(Text(deferred), "51712-72192");
}

TEST(CopySegmentTest, MarginsKeepOnlyTheSideTheRunComesFrom) {
  constexpr int64_t m = 10;
  const CopyRangeList list = List({{0, 100, E}, {200, 300, E}});
  CopySegmentRules rules;
  rules.margin = m;
  rules.cutMargins = true;
  std::vector<CopySegment> deferred;
  // Gap 100-200 has errors on both sides, so going forward only its start keeps the margin.
  EXPECT_EQ(Text(Walk(rules, list, 400, false, 100, &deferred)), "110-200 310-400");
  EXPECT_EQ(Text(deferred), "100-110 300-310");
  // Parts are appended, and one equal to the last entry is skipped, so the old 300-310 would hide
  // the first part of the reverse run.
  deferred.clear();
  // After 310-400 the search meets the same gap again from 310, yet 300-310 is listed once.
  EXPECT_EQ(Text(Walk(rules, list, 400, true, 400, &deferred)), "310-400 100-190");
  EXPECT_EQ(Text(deferred), "300-310 190-200");
  // Without cutting, the margins only decide whether a gap is taken.
  rules.cutMargins = false;
  // Gap 100-105 lies wholly inside the margin of 10 and is passed over.
  EXPECT_EQ(Text(Walk(rules, List({{0, 100, E}, {105, 300, C}}), 400, false, 0)), "300-400");
}

}  // namespace
}  // namespace zova
