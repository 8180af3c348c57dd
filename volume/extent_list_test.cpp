#include "volume/extent_list.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

struct RunSpec {
  int64_t filePos, devPos, length;
  FsStatus status = kFsOk;
};

ExtentList ListOf(std::initializer_list<RunSpec> runs) {
  ExtentList list;
  for (const RunSpec& r : runs) EXPECT_TRUE(ExtentListAppend(list, false, r.status, r.filePos, r.devPos, r.length));
  return list;
}

// The entries as a person reads them: file position, device position, length.
std::vector<std::tuple<int64_t, int64_t, int64_t>> Entries(const ExtentList& list) {
  std::vector<std::tuple<int64_t, int64_t, int64_t>> out;
  for (int32_t i = 0; i < ExtentListCount(list); ++i) {
    ExtentRun r;
    EXPECT_TRUE(ExtentListGetRun(list, i, r));
    out.emplace_back(list.items[size_t(i)].filePos, r.devPos, r.length);
  }
  return out;
}

using Entry = std::tuple<int64_t, int64_t, int64_t>;

TEST(ExtentListTest, ContiguousRunsMergeAndOthersStartEntries) {
  ExtentList list = ListOf({{0, 100, 10}, {10, 110, 5}});
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{0, 100, 15}}));
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 15, 200, 5));
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 20, kRunHole, 5));
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 25, kRunHole, 5));
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 30, kRunUnallocated, 5));
  // An unallocated run right after it never joins a hole, though -2 + 1 = -1.
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 35, kRunHole, 5));
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{0, 100, 15}, {15, 200, 5}, {20, -1, 10}, {30, -2, 5}, {35, -1, 5}}));
  EXPECT_EQ(ExtentListEnd(list), 40);
  ASSERT_TRUE(ExtentListAppendAt(list, kFsOk, kRunHole, 2));
  EXPECT_EQ(Entries(list).back(), Entry(35, -1, 7));
}

TEST(ExtentListTest, StatusesAreFlagsThatKeepRunsApart) {
  ExtentList list = ListOf({{0, 100, 10}, {10, 110, 5, kFsIoError}, {15, 115, 5, kFsNotMapped}, {20, 120, 5, 0x8013}});
  ASSERT_EQ(ExtentListCount(list), 3);  // any status but I/O error means unmapped
  const FsStatus want[] = {kFsOk, kFsIoError, kFsNotMapped};
  for (int32_t i = 0; i < 3; ++i) {
    ExtentRun r;
    ASSERT_TRUE(ExtentListGetRun(list, i, r));
    EXPECT_EQ(r.status, want[i]) << i;
  }
  EXPECT_EQ(list.items[2].Length(), 10);
}

TEST(ExtentListTest, NegativeDevicePositionsAreStoredAsMagnitudes) {
  ExtentList list = ListOf({{0, -5, 4}, {4, -9, 2}});
  ASSERT_EQ(ExtentListCount(list), 1);  // the magnitudes continue
  EXPECT_EQ(list.items[0].devPos, 5);
  EXPECT_TRUE(list.items[0].lengthFlags & kExtentNegated);
  ExtentRun r;
  ASSERT_TRUE(ExtentListGetRun(list, 0, r));
  EXPECT_EQ(r.devPos, -5);
  ASSERT_EQ(ExtentListFind(list, 2, r), 0);
  EXPECT_EQ(r.devPos, -7);
  EXPECT_EQ(r.length, 4);
  // A negated run never joins a plain one.
  ASSERT_TRUE(ExtentListAppendAt(list, kFsOk, 11, 1));
  EXPECT_EQ(ExtentListCount(list), 2);
}

TEST(ExtentListTest, RunsThatBreakTheInvariantAreRefused) {
  ExtentList list = ListOf({{0, 100, 10}});
  const RunSpec refused[] = {
      {10, 200, 0}, {10, 200, -1}, {10, 200, kExtentMaxLength + 1}, {-1, 200, 1}, {INT64_MAX - 3, 200, 5},
      {10, INT64_MAX - 3, 5}, {10, INT64_MIN, 1}, {10, INT64_MIN + 1, 5},
  };
  for (const RunSpec& r : refused) {
    EXPECT_FALSE(ExtentListAddRun(list, 1, kFsOk, r.filePos, r.devPos, r.length)) << r.filePos << " " << r.length;
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{0, 100, 10}}));
  }
  // The longest run there is; a run continuing it cannot grow it into the flags.
  ExtentList longest;
  ASSERT_TRUE(ExtentListAddRun(longest, 0, kFsIoError, 0, kRunHole, kExtentMaxLength));
  ASSERT_TRUE(ExtentListAppendAt(longest, kFsIoError, kRunHole, 1));
  ASSERT_EQ(ExtentListCount(longest), 2);
  ExtentRun r;
  ASSERT_TRUE(ExtentListGetRun(longest, 0, r));
  EXPECT_EQ(r.length, kExtentMaxLength);
  EXPECT_EQ(r.status, kFsIoError);
}

TEST(ExtentListTest, AppendRefusesOverlapsAndFillsGaps) {
  ExtentList list = ListOf({{0, 100, 10}, {20, 300, 10}});
  EXPECT_FALSE(ExtentListAppend(list, false, kFsOk, 5, 500, 1));   // inside a run
  EXPECT_FALSE(ExtentListAppend(list, false, kFsOk, 12, 500, 9));  // longer than the gap
  EXPECT_FALSE(ExtentListAppend(list, true, kFsOk, 12, 500, 2));   // append only, before the end
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 10, 110, 4));    // joins the run before
  ASSERT_TRUE(ExtentListAppend(list, false, kFsOk, 16, 700, 4));
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{0, 100, 14}, {16, 700, 4}, {20, 300, 10}}));
  ExtentRun r;
  ASSERT_TRUE(ExtentListGetRun(list, 1, r));
  EXPECT_EQ(r.gap, 2);
}

TEST(ExtentListTest, FindAnswersEveryKindOfPosition) {
  const int64_t p47 = int64_t(1) << 47;
  ExtentList list = ListOf({{10, 100, 10}, {30, kRunUnallocated, 5, kFsIoError}, {p47, -50, 8}});
  struct Case {
    int64_t pos;
    int32_t index;
    int64_t devPos, gap, remaining;
    FsStatus status;
  } cases[] = {
      {0, 0, 100, 10, 10, kFsOk},                  // before the first entry
      {-5, 0, 100, 15, 10, kFsOk},
      {INT64_MIN, 0, 100, INT64_MAX, 10, kFsOk},   // the gap saturates
      {12, 0, 102, 0, 8, kFsOk},
      {20, 1, -2, 10, 5, kFsIoError},              // a gap reports the entry after it and its status
      {31, 1, -2, 0, 4, kFsIoError},               // sentinels carry no offset
      {p47 - 1, 2, -50, 1, 8, kFsOk},
      {p47 + 3, 2, -53, 0, 5, kFsOk},
      {p47 + 8, -1, -1, 0, 0, kFsNotMapped},       // the exact end
      {INT64_MAX, -1, -1, 0, 0, kFsNotMapped},
  };
  for (const Case& c : cases) {
    ExtentRun r;
    EXPECT_EQ(ExtentListFind(list, c.pos, r), c.index) << c.pos;
    EXPECT_EQ(r.devPos, c.devPos) << c.pos;
    EXPECT_EQ(r.gap, c.gap) << c.pos;
    EXPECT_EQ(r.length, c.remaining) << c.pos;
    EXPECT_EQ(r.status, c.status) << c.pos;
  }
  EXPECT_EQ(ExtentListDevicePosAt(list, 25), kRunUnallocated);
  EXPECT_EQ(ExtentListDevicePosAt(list, 15), 105);
  EXPECT_EQ(ExtentListDevicePosAt(list, p47 + 8), kRunHole);
  ExtentList empty;
  ExtentRun r;
  EXPECT_EQ(ExtentListFind(empty, 0, r), -1);
  EXPECT_EQ(r.status, kFsNotMapped);
  EXPECT_EQ(ExtentListDevicePosAt(empty, 0), kRunHole);
  EXPECT_FALSE(ExtentListGetRun(list, 3, r));
  EXPECT_FALSE(ExtentListGetRun(list, -1, r));
  EXPECT_EQ(r.status, kFsNotMapped);
}

TEST(ExtentListTest, TheArrayGrowsInStepsAndCopiesKeepTheirRoom) {
  ExtentList list;
  for (int64_t i = 0; i < 64; ++i) ASSERT_TRUE(ExtentListAppendAt(list, kFsOk, 1000 - 2 * i, 1));
  EXPECT_EQ(list.items.capacity(), 64u);
  ASSERT_TRUE(ExtentListAppendAt(list, kFsOk, 5, 1));
  EXPECT_EQ(list.items.capacity(), 128u);
  ExtentList copy;
  ASSERT_TRUE(ExtentListCopy(copy, list));
  EXPECT_EQ(ExtentListCount(copy), 65);
  EXPECT_EQ(copy.items.capacity(), 128u);
  EXPECT_NE(copy.items.data(), list.items.data());
  BlockFree(list);
  EXPECT_EQ(ExtentListCount(list), 0);
  EXPECT_EQ(list.items.capacity(), 0u);
  ExtentList none;
  ASSERT_TRUE(ExtentListCopy(copy, none));
  EXPECT_EQ(copy.items.capacity(), 0u);
}

TEST(ExtentListTest, LookUpsAgreeOverALongFragmentedList) {
  // 5000 runs of 3 units, each after a gap of 1, scattered on the device.
  ExtentList list;
  for (int64_t i = 0; i < 5000; ++i) ASSERT_TRUE(ExtentListAppend(list, true, kFsOk, 4 * i + 1, 7 * (4999 - i), 3));
  ASSERT_EQ(ExtentListCount(list), 5000);
  for (int64_t pos = 0; pos < 4 * 5000; pos += 37) {
    ExtentRun r;
    const int32_t index = ExtentListFind(list, pos, r);
    const int64_t i = pos / 4;
    ASSERT_EQ(index, i) << pos;
    if (pos % 4 == 0) {
      EXPECT_EQ(r.gap, 1) << pos;
      EXPECT_EQ(r.devPos, 7 * (4999 - i));
    } else {
      EXPECT_EQ(r.gap, 0) << pos;
      EXPECT_EQ(r.devPos, 7 * (4999 - i) + pos % 4 - 1);
      EXPECT_EQ(ExtentListFilePosOf(list, r.devPos), pos);
    }
  }
}

TEST(ExtentListTest, LocateMapsDevicePositionsBack) {
  ExtentList list = ListOf({{0, kRunHole, 5}, {5, 500, 10}, {15, -40, 5}, {20, 100, 10}, {30, 300, 2}});
  EXPECT_EQ(ExtentListFilePosOf(list, 503), 8);
  EXPECT_EQ(ExtentListFilePosOf(list, 100), 20);
  EXPECT_EQ(ExtentListFilePosOf(list, 40), -1);  // a run read only on request
  EXPECT_EQ(ExtentListFilePosOf(list, 110), -1);
  EXPECT_EQ(ExtentListFilePosOf(list, -1), -1);
  const ExtentLocation hit = ExtentListLocate(list, true, 105);
  EXPECT_EQ(hit.filePos, 25);
  EXPECT_EQ(hit.runDevStart, 100);
  EXPECT_EQ(hit.remaining, 5);
  EXPECT_EQ(hit.gap, 0);
  // Nearest: the lowest run that starts after the position.
  const ExtentLocation near = ExtentListLocate(list, true, 200);
  EXPECT_EQ(near.filePos, 30);
  EXPECT_EQ(near.runDevStart, 300);
  EXPECT_EQ(near.gap, 100);
  EXPECT_EQ(near.remaining, 2);
  EXPECT_EQ(ExtentListLocate(list, true, 600).filePos, -1);
  EXPECT_EQ(ExtentListLocate(list, false, 200).filePos, -1);
}

}  // namespace
}  // namespace zova
