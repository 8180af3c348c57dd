/*
 * Runs add sequences through CopyRangeListAdd and compares the list with what the last range over
 * each byte should leave. Hand-written cases compare it as text, random ones against a plain byte
 * array, and a last test probes the lower bound and the freed list. The first two also call
 * Valid(), since neither text nor bytes would show wrong totals.
 */
#include "copy/copy_range_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zova {
namespace {

constexpr CopyRangeKind C = CopyRangeKind::kCopied;
constexpr CopyRangeKind E = CopyRangeKind::kReadError;

// The list as a person reads it: "0-10C 10-20E".
std::string Text(const CopyRangeList& list) {
  std::string t;
  // at() goes through the sorted index, so the text is in order of start, not of arrival.
  for (uint32_t i = 0; i < list.count(); ++i) {
    const CopyRange& r = list.at(i);
    if (!t.empty()) t += ' ';
    t += std::to_string(r.start) + "-" + std::to_string(r.end) + (r.kind == C ? "C" : "E");
  }
  return t;
}

struct Add {
  CopyRangeKind kind;
  int64_t start;
  int64_t end;
};

struct Case {
  const char* name;
  std::vector<Add> adds;
  const char* expected;
};

TEST(CopyRangeListTest, LaterRangesWinOverWhatTheyCover) {
  // In "same kind stops at the next", 5-25C stretches 0-10C only up to 15, turns 15-20E into a
  // copied range and adds 20-25C, so three touching copied ranges remain.
  const Case cases[] = {
      {"apart", {{C, 0, 10}, {E, 20, 30}}, "0-10C 20-30E"},
      {"error then copied", {{E, 0, 10}, {C, 0, 10}}, "0-10C"},
      {"copied then error", {{C, 0, 10}, {E, 0, 10}}, "0-10E"},
      {"split in the middle", {{C, 0, 30}, {E, 10, 20}}, "0-10C 10-20E 20-30C"},
      {"same kind extends", {{C, 0, 10}, {C, 5, 20}}, "0-20C"},
      {"same kind stops at the next", {{C, 0, 10}, {E, 15, 20}, {C, 5, 25}}, "0-15C 15-20C 20-25C"},
      {"tail of another kind", {{E, 10, 30}, {C, 0, 20}}, "0-20C 20-30E"},
      {"head of another kind", {{E, 0, 20}, {C, 10, 30}}, "0-10E 10-30C"},
      {"spans several", {{C, 0, 5}, {E, 10, 15}, {C, 20, 25}, {E, 2, 22}}, "0-2C 2-15E 15-22E 22-25C"},
      {"touching extends", {{C, 0, 10}, {C, 10, 20}}, "0-20C"},
      {"empty adds nothing", {{C, 5, 5}, {E, 9, 3}}, ""},
      {"negative offsets", {{C, -10, 10}}, "-10-10C"},
  };
  for (const Case& c : cases) {
    CopyRangeList list;
    // Empty and reversed ranges must return true as well; false means the list could not grow.
    for (const Add& a : c.adds) ASSERT_TRUE(CopyRangeListAdd(list, a.kind, a.start, a.end)) << c.name;
    EXPECT_EQ(Text(list), c.expected) << c.name;
    EXPECT_TRUE(list.Valid()) << c.name;
  }
}

// Against a byte map: whatever order the ranges come in, each byte holds the
// kind of the last range that covered it, and the totals count them.
TEST(CopyRangeListTest, RandomAddsMatchAByteMap) {
  std::mt19937 random(34);
  for (int round = 0; round < 200; ++round) {
    constexpr int kSize = 200;
    // -1 marks a byte that no range has covered, distinct from both kinds (0 and 1).
    std::vector<int> map(kSize, -1);
    CopyRangeList list;
    for (int n = 0; n < 40; ++n) {
      // The end is exclusive and at most 199, so byte 199 stays -1; equal draws give an empty
      // range, which must change nothing.
      const int a = int(random() % kSize), b = int(random() % kSize);
      const CopyRangeKind kind = random() % 2 ? C : E;
      ASSERT_TRUE(CopyRangeListAdd(list, kind, std::min(a, b), std::max(a, b)));
      for (int i = std::min(a, b); i < std::max(a, b); ++i) map[i] = int(kind);
      ASSERT_TRUE(list.Valid()) << round << " " << Text(list);
    }
    std::vector<int> seen(kSize, -1);
    for (uint32_t i = 0; i < list.count(); ++i)
      for (int64_t b = list.at(i).start; b < list.at(i).end; ++b) seen[size_t(b)] = int(list.at(i).kind);
    EXPECT_EQ(seen, map) << round;
  }
}

TEST(CopyRangeListTest, LowerBoundAndFree) {
  CopyRangeList list;
  CopyRangeListAdd(list, E, 30, 40);
  CopyRangeListAdd(list, C, 0, 10);
  CopyRangeListAdd(list, C, 10, 20);
  EXPECT_EQ(CopyRangeListLowerBound(list, -5), 0u);
  EXPECT_EQ(CopyRangeListLowerBound(list, 10), 1u);
  // The touching copied ranges have merged into 0-20; had 10-20 stayed apart, the answer here
  // would be 2.
  EXPECT_EQ(CopyRangeListLowerBound(list, 11), 1u);
  EXPECT_EQ(CopyRangeListLowerBound(list, 41), 2u);
  EXPECT_EQ(list.copiedTotal, 20);
  EXPECT_EQ(list.errorTotal, 10);
  CopyRangeListFree(list);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.copiedTotal + list.errorTotal, 0);
}

}  // namespace
}  // namespace zova
