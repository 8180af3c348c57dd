#include "volume/interval_list.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zova {
namespace {

std::unique_ptr<IntervalList> ListOf(std::initializer_list<std::array<int64_t, 3>> intervals) {
  std::unique_ptr<IntervalList> list = IntervalList::Create();
  for (const auto& i : intervals) list->IntervalListInsert(i[0], i[1], i[2]);
  return list;
}

TEST(IntervalList, EmptyList) {
  std::unique_ptr<IntervalList> list = IntervalList::Create();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Capacity(), kIntervalListStep);
  EXPECT_EQ(list->IntervalListFind(5).position, -1);
  EXPECT_FALSE(list->IntervalListFind(5).filled);
  int32_t cursor = -1;
  const IntervalLookup l = list->IntervalListLookup(cursor, 5, true);
  EXPECT_FALSE(l.inside);
  EXPECT_EQ(l.start, -1);
  EXPECT_EQ(l.length, 0);
  EXPECT_EQ(list->IntervalListEnd(), 0);
}

TEST(IntervalList, SortedByStartInInsertionOrderForEqualStarts) {
  auto list = ListOf({{50, 5, 1}, {10, 5, 2}, {30, 5, 3}});
  EXPECT_EQ(list->IntervalListAt(0), 1);
  EXPECT_EQ(list->IntervalListAt(1), 2);
  EXPECT_EQ(list->IntervalListAt(2), 0);
  EXPECT_EQ(list->IntervalListAt(3), 0);
  EXPECT_EQ(list->IntervalListAt(-1), 0);
  EXPECT_EQ(list->IntervalListEnd(), 54);
  auto same = ListOf({{100, 10, 1}, {100, 50, 2}});
  EXPECT_EQ(same->IntervalListAt(0), 0);
  EXPECT_EQ(same->IntervalListAt(1), 1);
  EXPECT_EQ(same->IntervalListFind(100).owner, 1);  // the first inserted
  const IntervalFind longer = same->IntervalListFind(120);
  EXPECT_EQ(longer.position, 1);
  EXPECT_EQ(longer.owner, 2);
  EXPECT_TRUE(same->Valid());
}

TEST(IntervalList, FindInsideBeforeBetweenAndBehind) {
  auto list = ListOf({{10, 10, 7}, {40, 10, 8}});
  struct Case {
    int64_t x;
    int32_t position;
    int64_t start;
    int64_t gap;
  };
  const Case cases[] = {
      {15, 0, 10, 20},  // inside the first
      {20, -1, 40, 20},  // its exclusive end: the following interval and the gap start
      {5, 0, 10, 0},  // before the first
      {40, 1, 40, 40},  // at a start
      {49, 1, 40, 50},
  };
  for (const Case& c : cases) {
    const IntervalFind f = list->IntervalListFind(c.x);
    EXPECT_EQ(f.position, c.position) << c.x;
    EXPECT_EQ(f.start, c.start) << c.x;
    EXPECT_EQ(f.gapStart, c.gap) << c.x;
  }
  EXPECT_EQ(list->IntervalListFind(50).position, -1);
  EXPECT_FALSE(list->IntervalListFind(50).filled);
}

TEST(IntervalList, LookUps) {
  auto list = ListOf({{10, 10, 7}, {40, 10, 8}});
  int32_t cursor = -1;
  IntervalLookup l = list->IntervalListLookup(cursor, 3, true);
  EXPECT_FALSE(l.inside);
  EXPECT_EQ(l.start, 0);
  EXPECT_EQ(l.length, 10);
  EXPECT_EQ(l.nextStart, 10);
  cursor = -1;
  l = list->IntervalListLookup(cursor, 12, true);
  EXPECT_TRUE(l.inside);
  EXPECT_EQ(l.nextStart, 40);
  cursor = -1;
  l = list->IntervalListLookup(cursor, 60, false);
  EXPECT_FALSE(l.inside);
  EXPECT_EQ(l.start, -1);
  EXPECT_EQ(l.length, 0);
  EXPECT_EQ(cursor, -1);
  // Walking the map with the cursor.
  std::vector<int64_t> owners;
  for (cursor = 0;; ++cursor) {
    l = list->IntervalListLookup(cursor, -1, false);
    if (!l.inside) break;
    owners.push_back(l.owner);
  }
  EXPECT_EQ(owners, (std::vector<int64_t>{7, 8}));
  EXPECT_EQ(cursor, -1);
}

TEST(IntervalList, ValuesKeep48Bits) {
  const int64_t big = (int64_t(1) << 40) + 5;
  auto list = ListOf({{big, 1, -1}, {int64_t(1) << 47, 2, 3}, {-5, 1, INT64_MAX}});
  int64_t length = 0, owner = 0;
  EXPECT_EQ(list->IntervalListGet(0, &length, &owner), big);
  EXPECT_EQ(owner, -1);
  EXPECT_EQ(list->IntervalListGet(1, nullptr, nullptr), -(int64_t(1) << 47));
  EXPECT_EQ(list->IntervalListEntryValue(2, 2), -1);  // INT64_MAX's low 48 bits
  EXPECT_EQ(list->IntervalListEntryValue(2, 0), -5);
  EXPECT_EQ(list->IntervalListGet(-1, &length, &owner), 0);
  EXPECT_EQ(list->IntervalListGet(3, &length, &owner), 0);
  list->IntervalListSetAt(-1, 1, 1, 1);
  list->IntervalListSetAt(1 << 30, 1, 1, 1);
  list->IntervalListSetAt(0, 9, 9, 9);
  EXPECT_EQ(list->IntervalListEntryValue(0, 1), 9);
  EXPECT_FALSE(list->Valid());  // SetAt leaves the order to the caller
}

TEST(IntervalList, GrowsByItsStep) {
  std::unique_ptr<IntervalList> list = IntervalList::Create();
  for (int32_t i = 0; i <= kIntervalListStep; ++i) ASSERT_EQ(list->IntervalListInsert(int64_t(i) * 8, 8, i), i);
  EXPECT_EQ(list->Capacity(), 2 * kIntervalListStep);
  EXPECT_EQ(list->IntervalListFind(8 * 65536 + 3).owner, 65536);
  EXPECT_EQ(list->IntervalListFind(3).owner, 0);
}

}  // namespace
}  // namespace zova
