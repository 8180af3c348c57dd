#include "base/dyn_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zova {
namespace {

std::vector<int32_t> Elements(const DynArray& a) {
  std::vector<int32_t> out(size_t(a.Count()));
  for (int32_t i = 0; i < a.Count(); ++i) std::memcpy(&out[size_t(i)], a.DynArrayAt(i), sizeof(int32_t));
  return out;
}

// An array holding 1, 2, 3 in a block with no spare room.
struct FullOfThree : DynArray {
  FullOfThree() : DynArray(3, sizeof(int32_t), 2) {
    for (int32_t v : {1, 2, 3}) EXPECT_TRUE(DynArrayInsert(Count(), &v));
  }
};

TEST(DynArray, InsertAtEachPosition) {
  struct Case {
    int32_t index;
    bool ok;
    std::vector<int32_t> after;
  } cases[] = {
      {0, true, {9, 1, 2, 3}}, {1, true, {1, 9, 2, 3}}, {3, true, {1, 2, 3, 9}},  // at the count: appends
      {4, false, {1, 2, 3}},   {-1, false, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    FullOfThree a;
    const int32_t v = 9;
    EXPECT_EQ(a.DynArrayInsert(c.index, &v), c.ok) << c.index;
    EXPECT_EQ(Elements(a), c.after) << c.index;
  }
}

TEST(DynArray, GrowsByTheStepWhenFull) {
  DynArray a(2, sizeof(int32_t), 3);
  const int32_t v = 7;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(a.DynArrayInsert(0, &v));
    capacities.push_back(a.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{2, 2, 5, 5, 5, 8}));
}

TEST(DynArray, SetCapacityNeverDropsElements) {
  FullOfThree a;
  EXPECT_TRUE(a.DynArraySetCapacity(10));
  EXPECT_EQ(a.Capacity(), 10);
  EXPECT_TRUE(a.DynArraySetCapacity(1));  // below the count: the count
  EXPECT_EQ(a.Capacity(), 3);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{1, 2, 3}));
  a.DynArrayDelete(0);
  a.DynArrayDelete(0);
  a.DynArrayDelete(0);
  EXPECT_TRUE(a.DynArraySetCapacity(0));
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Data(), nullptr);
}

TEST(DynArray, DeleteAndAtOutOfRangeChangeNothing) {
  FullOfThree a;
  a.DynArrayDelete(-1);
  a.DynArrayDelete(3);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(a.DynArrayAt(-1), nullptr);
  EXPECT_EQ(a.DynArrayAt(3), nullptr);
  a.DynArrayDelete(1);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{1, 3}));
}

// The element comes from the array itself, whose block moves as it grows and
// whose elements shift up.
TEST(DynArray, InsertsAnElementOfItsOwn) {
  struct Case {
    int32_t index, from;
    std::vector<int32_t> after;
  } cases[] = {
      {0, 2, {3, 1, 2, 3}},
      {0, 0, {1, 1, 2, 3}},
      {3, 0, {1, 2, 3, 1}},
      {1, 2, {1, 3, 2, 3}},
      {2, 1, {1, 2, 2, 3}},
  };
  for (const auto& c : cases) {
    FullOfThree a;
    ASSERT_TRUE(a.DynArrayInsert(c.index, a.DynArrayAt(c.from)));
    EXPECT_EQ(Elements(a), c.after) << c.index << " from " << c.from;
  }
}

TEST(DynArray, GrowthThatCannotBeHadFailsAndKeepsTheArray) {
  const int32_t v = 1;
  DynArray huge_step(0, sizeof(int32_t), UINT32_MAX);  // capacity would pass 2^31
  EXPECT_FALSE(huge_step.DynArrayInsert(0, &v));
  EXPECT_EQ(huge_step.Count(), 0);
  EXPECT_EQ(huge_step.Capacity(), 0);

  DynArray huge_block(0, 0x10000, 0x10000);  // 4 GiB: past any 32-bit size
  EXPECT_FALSE(huge_block.DynArrayInsert(0, &v));
  EXPECT_EQ(huge_block.Capacity(), 0);

  FullOfThree a;
  EXPECT_FALSE(a.DynArraySetCapacity(INT32_MAX));
  EXPECT_EQ(a.Capacity(), 3);
  EXPECT_EQ(Elements(a), (std::vector<int32_t>{1, 2, 3}));
}

TEST(DynArray, FailedConstructionYieldsNoObject) {
  EXPECT_EQ(NewContainer<DynArray>(0x10000, 0x10000u, 1u), nullptr);
  EXPECT_EQ(NewContainer<DynArray>(-1, 4u, 1u), nullptr);
  EXPECT_EQ(NewContainer<DynArray>(4, 0u, 1u), nullptr);
  auto a = NewContainer<DynArray>(4, 4u, 0u);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Capacity(), 4);
  EXPECT_EQ(a->GrowthStep(), 1u);
}

}  // namespace
}  // namespace zova
