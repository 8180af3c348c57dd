#include "base/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "base/sorted_collection.h"

namespace zova {
namespace {

int32_t LoadInt(const void* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Elements are 32-bit numbers; freeing one records it.
class Recorder : public Collection {
 public:
  explicit Recorder(std::vector<int32_t>* freed) : Collection(2, sizeof(int32_t), 2), freed_(freed) {
    for (int32_t v : {1, 2, 3, 4}) DynArrayInsert(Count(), &v);
  }
  ~Recorder() override { CollectionFreeAllItems(); }
  void* ItemOf(const void* element) const override { return const_cast<void*>(element); }
  void FreeItem(void* element) override { freed_->push_back(LoadInt(element)); }

 private:
  std::vector<int32_t>* freed_;
};

TEST(Collection, FreesItemsLastFirst) {
  std::vector<int32_t> freed;
  Recorder c(&freed);
  c.CollectionFreeAllItems();
  EXPECT_EQ(freed, (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(c.Count(), 0);
}

TEST(Collection, FreeAtFreesOneItemAndClosesTheGap) {
  std::vector<int32_t> freed;
  {
    Recorder c(&freed);
    c.CollectionFreeAt(-1);
    c.CollectionFreeAt(4);
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(c.Count(), 4);
    c.CollectionFreeAt(1);
    EXPECT_EQ(freed, (std::vector<int32_t>{2}));
    EXPECT_EQ(LoadInt(c.At(1)), 3);
    EXPECT_EQ(c.At(3), nullptr);
  }
  EXPECT_EQ(freed, (std::vector<int32_t>{2, 4, 3, 1}));  // the rest at destruction
}

TEST(Collection, PlainCollectionHasNoItemsOfItsOwn) {
  Collection c(0, kPointerElementSize, 4);
  const int32_t record = 5;
  EXPECT_FALSE(c.InsertAt(0, &record));
  void* p = &c;
  ASSERT_TRUE(c.DynArrayInsert(0, &p));
  EXPECT_EQ(c.At(0), nullptr);
}

TEST(SearchableCollection, IndexOfMatchesTheLeadingWord) {
  int a = 0, b = 0;
  SearchableCollection pointers(0, kPointerElementSize, 2);
  for (void* p : {static_cast<void*>(&a), static_cast<void*>(&b), static_cast<void*>(&a)})
    pointers.DynArrayInsert(pointers.Count(), &p);
  void* key = &a;
  EXPECT_EQ(pointers.IndexOf(&key), 0);
  key = &b;
  EXPECT_EQ(pointers.IndexOf(&key), 1);
  key = nullptr;
  EXPECT_EQ(pointers.IndexOf(&key), -1);

  // Elements narrower than a pointer are compared whole, and no further.
  SearchableCollection narrow(3, sizeof(int32_t), 1);
  for (int32_t v : {10, 20, 30}) narrow.DynArrayInsert(narrow.Count(), &v);
  const int32_t last = 30;
  EXPECT_EQ(narrow.IndexOf(&last), 2);
}

TEST(SearchableCollection, GetAtCopiesTheElement) {
  SearchableCollection c(0, 6, 2);
  const uint8_t element[6] = {1, 2, 3, 4, 5, 6};
  c.DynArrayInsert(0, element);
  uint8_t out[6] = {};
  c.GetAt(0, out);
  EXPECT_EQ(std::memcmp(out, element, 6), 0);
  uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
  c.GetAt(1, untouched);
  EXPECT_EQ(untouched[0], 9);
}

struct Entry {
  int32_t key;
  char name[12];
};

// Orders records by their leading 32-bit key.
class ByKey : public SortedCollection {
 public:
  explicit ByKey(uint32_t growth = 2, uint32_t recordSize = sizeof(Entry)) : SortedCollection(0, recordSize, growth) {}
  int Compare(const void* key, const void* item) const override {
    const int32_t a = LoadInt(key), b = LoadInt(item);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < Count(); ++i) out.push_back(LoadInt(At(i)));
    return out;
  }
};

TEST(SortedCollection, SearchGivesTheMatchOrTheInsertionPoint) {
  ByKey empty;
  int32_t index = -1;
  const Entry probe{25, ""};
  EXPECT_FALSE(empty.SortedCollectionSearch(&probe, &index));
  EXPECT_EQ(index, 0);

  ByKey c;
  for (int32_t k : {30, 10, 20}) {
    const Entry e{k, ""};
    c.SortedCollectionInsert(&e);
  }
  struct Case {
    int32_t key;
    bool found;
    int32_t index;
  } cases[] = {{5, false, 0}, {10, true, 0}, {20, true, 1}, {25, false, 2}, {30, true, 2}, {35, false, 3}};
  for (const auto& k : cases) {
    const Entry e{k.key, ""};
    EXPECT_EQ(c.SortedCollectionSearch(&e, &index), k.found) << k.key;
    EXPECT_EQ(index, k.index) << k.key;
  }
}

TEST(SortedCollection, InsertKeepsOrderAndHonoursDuplicates) {
  std::mt19937 rng(7);
  std::vector<int32_t> keys;
  for (int i = 0; i < 300; ++i) keys.push_back(int32_t(rng() % 100));

  ByKey unique;
  ByKey all;
  all.SetDuplicates(true);
  std::set<int32_t> seen;
  for (int32_t k : keys) {
    const Entry e{k, "x"};
    const int32_t before = unique.Count();
    const int32_t at = unique.SortedCollectionInsert(&e);
    ASSERT_GE(at, 0);
    EXPECT_EQ(LoadInt(unique.At(at)), k);
    EXPECT_EQ(unique.Count(), before + (seen.insert(k).second ? 1 : 0));
    ASSERT_GE(all.SortedCollectionInsert(&e), 0);
  }
  std::vector<int32_t> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(all.Keys(), sorted);
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(unique.Keys(), sorted);
}

TEST(SortedCollection, EqualRecordWithoutDuplicatesGivesTheExistingIndex) {
  ByKey c;
  const Entry first{20, "first"}, second{20, "second"}, other{10, "other"};
  EXPECT_EQ(c.SortedCollectionInsert(&first), 0);
  EXPECT_EQ(c.SortedCollectionInsert(&other), 0);
  EXPECT_EQ(c.SortedCollectionInsert(&second), 1);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_STREQ(static_cast<const Entry*>(c.At(1))->name, "first");
}

TEST(SortedCollection, HoldsCopiesAndFreesThem) {
  auto c = NewContainer<ByKey>();
  ASSERT_NE(c, nullptr);
  Entry e{1, "one"};
  c->SortedCollectionInsert(&e);
  e = {2, "two"};
  c->SortedCollectionInsert(&e);
  std::strcpy(e.name, "changed");
  EXPECT_STREQ(static_cast<const Entry*>(c->At(1))->name, "two");
  EXPECT_NE(c->At(1), &e);

  c->CollectionFreeAt(0);  // the leak checker sees a copy left behind
  EXPECT_EQ(c->Keys(), (std::vector<int32_t>{2}));
  EXPECT_EQ(c->At(1), nullptr);
  e = {3, "three"};
  c->SortedCollectionInsert(&e);  // the rest goes with the object
}

TEST(SortedCollection, FailedInsertFreesItsCopy) {
  ByKey no_room(UINT32_MAX);  // growing would pass any capacity
  const Entry e{1, ""};
  EXPECT_EQ(no_room.SortedCollectionInsert(&e), -1);
  EXPECT_EQ(no_room.Count(), 0);

  ByKey empty_records(2, 0);  // nothing to copy
  EXPECT_EQ(empty_records.SortedCollectionInsert(&e), -1);
}

}  // namespace
}  // namespace zova
