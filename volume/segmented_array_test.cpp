/*
 * Checks the segmented array alone first, with 4-byte integers whose values make the order easy to
 * read, then the item reference list and the sorted insertion that work on its rows. The list
 * tests go through a small in-memory tree: entries are added to a folder, turned into row
 * elements, stored in the array and read back as item ids. The sorting fixture repeats that path
 * for the entries and child nodes of one folder, compacts the rows and hands back the ids in
 * display order. Settings are shared state, so the tests that change them hold a guard object
 * meanwhile.
 */
#include "volume/segmented_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "volume/item_ref_list.h"
#include "volume/row_compare.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::MakeFixedNodes;
using test::NameMaker;
using test::TestTree;

// The hint is an expected element count handed to the reservation, not a block size: a hint of 4
// gives blocks of 2. Without a hint nothing is allocated yet and blocks hold the default 512
// elements.
SegArray IntArray(int32_t perBlockHint = 0) {
  SegArray a;
  a.SegArrayInit();
  a.SetElementSize(4);
  if (perBlockHint > 0) a.SegArrayReserve(perBlockHint, false);
  return a;
}

std::vector<int32_t> Values(const SegArray& a, bool reverse = false) {
  const std::vector<uint8_t> bytes = a.SegArrayFlatten(reverse);
  std::vector<int32_t> v(bytes.size() / 4);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), bytes.size());
  return v;
}

TEST(SegArray, ReservingAMillion) {
  SegArray a;
  a.SegArrayInit();
  a.SetElementSize(kItemRefWideSize);
  ASSERT_TRUE(a.SegArrayReserve(1000000, false));
  EXPECT_EQ(a.ElementsPerBlock(), 2048);
  // 1,000,000 / 2048 is about 488.3, so 489 blocks are needed; the doubled reservation below gives
  // 978.
  EXPECT_EQ(a.BlocksAllocated(), 489);
  SegArray d;
  d.SegArrayInit();
  d.SetElementSize(kItemRefWideSize);
  ASSERT_TRUE(d.SegArrayReserve(1000000, true));
  EXPECT_EQ(d.BlocksAllocated(), 978);
}

TEST(SegArray, BadCountsAndPositionsAreRefused) {
  SegArray a = IntArray();
  EXPECT_FALSE(a.SegArrayReserve(-1, false));
  EXPECT_FALSE(a.SegArrayReserve(int64_t(1) << 40, false));
  EXPECT_EQ(a.BlocksAllocated(), 0);
  const int32_t v = 7;
  // In an empty array {0, 0}, the end, is the one position that takes an insertion. The INT32_MAX
  // pair covers a position whose flat index would not fit in 32 bits.
  for (const SegPos p : {SegPos{-1, 0}, SegPos{0, -1}, SegPos{0, 1}, SegPos{3, 0}, SegPos{INT32_MAX, INT32_MAX}})
    EXPECT_FALSE(a.SegArrayInsert(p, &v, nullptr, 0)) << p.block << "," << p.index;
  EXPECT_TRUE(a.SegArrayInsert(SegPos{0, 0}, &v, nullptr, 0));
  // With one element stored, the end is {0, 1}; index 2 would leave a gap.
  EXPECT_FALSE(a.SegArrayInsert(SegPos{0, 2}, &v, nullptr, 0));
  EXPECT_EQ(a.SegArrayAt(-1), nullptr);
  EXPECT_EQ(a.SegArrayAt(1), nullptr);
  // Five bytes cannot match a 4-byte element, and v itself has only four, so the length must be
  // turned down before any bytes are compared.
  EXPECT_EQ(a.SegArrayFindBytes(&v, 5), -1);
  SegArray none;
  none.SegArrayInit();
  EXPECT_FALSE(none.SegArrayAppend(&v, nullptr, 0));  // no element size
}

TEST(SegArray, AFullBlockSplitsInHalves) {
  SegArray a = IntArray(4);  // 2 elements per block
  ASSERT_EQ(a.ElementsPerBlock(), 2);
  SegArray b = IntArray();
  b.SegArrayReserve(16 * 512, false);  // 16 per block
  ASSERT_EQ(b.ElementsPerBlock(), 16);
  for (int32_t i = 0; i < 16; ++i) b.SegArrayAppend(&i, nullptr, 0);
  ASSERT_EQ(b.BlocksInUse(), 1);
  const int32_t side = 1000 + 12;
  const int32_t v = -1;
  // Element 12 lies above the split point 8 and behind the insert position 10, so both the split
  // and the shift move it: 12 - 8 = 4, then 5 once the new element has gone in at index 2 of block
  // 1.
  b.SetSideRecord(SegPos{0, 12}, &side, 4);
  ASSERT_TRUE(b.SegArrayInsert(SegPos{0, 10}, &v, nullptr, 0));
  EXPECT_TRUE(b.Fragmented());
  EXPECT_EQ(b.BlockUsed(0), 8);
  EXPECT_EQ(b.BlockUsed(1), 9);  // the new element landed in the upper half
  // The side record travelled with its element (now at index 5 of block 1).
  ASSERT_NE(b.SideRecordAt(SegPos{1, 5}), nullptr);
  int32_t s = 0;
  std::memcpy(&s, b.SideRecordAt(SegPos{1, 5}), 4);
  EXPECT_EQ(s, 1012);
  std::vector<int32_t> expected(16);
  std::iota(expected.begin(), expected.end(), 0);
  expected.insert(expected.begin() + 10, -1);
  EXPECT_EQ(Values(b), expected);
  b.SegArrayCompact();
  EXPECT_FALSE(b.Fragmented());
  EXPECT_EQ(b.SideRecordCount(), 0);
  EXPECT_EQ(b.BlockUsed(0), 16);
  EXPECT_EQ(Values(b), expected);
  // Seventeen elements fill block 0 and leave one in block 1, so flat index 16 has to cross into
  // the second block to find the last value.
  EXPECT_EQ(*reinterpret_cast<int32_t*>(b.SegArrayAt(16)), 15);
}

TEST(SegArray, FlattenSearchAndFind) {
  SegArray a = IntArray();
  EXPECT_TRUE(a.SegArrayFlatten(false).empty());
  // The 1000 multiples of 3 need two blocks of 512, so reversing and searching cross a block
  // boundary. Value 300 sits at index 100.
  for (int32_t i = 0; i < 3000; i += 3) a.SegArrayAppend(&i, nullptr, 0);
  const std::vector<int32_t> rev = Values(a, true);
  EXPECT_EQ(rev.front(), 2997);
  EXPECT_EQ(rev.back(), 0);
  const int32_t key = 300, missing = 301;
  EXPECT_NE(a.SegArraySearch(&key, 4).element, nullptr);
  // A missing key still yields its lower bound: 301 stops at 303 with a null element, and 5000,
  // above the largest value 2997, stops at the end.
  const SegSearchResult r = a.SegArraySearch(&missing, 4);
  EXPECT_EQ(r.element, nullptr);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(a.ElementAt(r.pos)), 303);
  EXPECT_EQ(a.SegArrayFindBytes(&key, 4), 100);
  const int32_t beyond = 5000;
  EXPECT_TRUE(a.AtEnd(a.SegArraySearch(&beyond, 4).pos));
}

TEST(ItemRefList, NarrowAndWideRows) {
  TestTree tree;
  ItemRefList list(&tree);
  list.listedNode = 57;
  // Sized for the wide form, so the same buffer serves the narrow rows here and the wide one after
  // the reset.
  uint8_t e[kItemRefWideSize];
  ItemRefElement(list, VfsItemId{57, 3}, 0, e);
  list.rows.SegArrayAppend(e, nullptr, 0);
  ItemRefElement(list, VfsItemId{12, kVfsNodeItem}, 0, e);
  list.rows.SegArrayAppend(e, nullptr, 0);
  EXPECT_EQ(ItemRefListGet(list, 0), (VfsItemId{57, 3}));
  // A node row stored with kVfsNodeItem reads back as kVfsIterNodeItem, while the find below still
  // takes kVfsNodeItem.
  EXPECT_EQ(ItemRefListGet(list, 1), (VfsItemId{12, kVfsIterNodeItem}));
  EXPECT_EQ(ItemRefListGet(list, 2).node, -1);
  EXPECT_EQ(ItemRefListFind(list, VfsItemId{12, kVfsNodeItem}), 1);
  EXPECT_EQ(ItemRefListFind(list, VfsItemId{58, 3}), -1);
  ItemRefListReset(list, true);
  ASSERT_TRUE(list.Wide());
  ItemRefElement(list, VfsItemId{9, 4}, 0, e);
  list.rows.SegArrayAppend(e, nullptr, 0);
  EXPECT_EQ(ItemRefListFind(list, VfsItemId{9, 4}), 0);
}

TEST(ItemRefList, TheKeyIndexRemembersCachedRecords) {
  test::SettingsGuard settings;
  VolSettings().fileCacheSize = 16;
  TestTree tree;
  MakeFixedNodes(tree);
  const int32_t folder = AddChild(tree, kVfsRootNode, 20, nullptr);
  const int32_t child = AddChild(tree, folder, 21, nullptr);
  // The entries get the values 10 to 13, so entry 2 must show size 12 when its record is read.
  for (int i = 0; i < 4; ++i) VfsEntryListAdd(tree, folder, 0, 10 + i, 0, VfsEntryCaption(), nullptr);
  ItemRefList list(&tree);
  list.listedNode = folder;
  ItemRefLookupRecord lookup;
  VfsEntryRecord r;
  ItemRefLookupItem(list, folder, 2, lookup);
  ASSERT_TRUE(ItemRefFetch(list, lookup, ItemRefRequest::Forced, &r, sizeof r));
  EXPECT_EQ(r.size, 12);
  ItemRefLookupNode(list, child, lookup);
  ASSERT_TRUE(ItemRefFetch(list, lookup, ItemRefRequest::Forced, &r, sizeof r));
  const int32_t childSlot = lookup.narrowSlot;
  // Both records have to be fetched before this call, because the index is built from what the
  // cache holds at that moment.
  ItemRefIndexBuild(list, false);
  EXPECT_EQ(list.keyIndex.Count(), 2);
  ItemRefLookupItem(list, folder, 3, lookup);
  EXPECT_EQ(lookup.narrowSlot, 0);
  EXPECT_EQ(list.misses, 1);
  ItemRefLookupNode(list, child, lookup);
  EXPECT_EQ(lookup.narrowSlot, childSlot);
  EXPECT_EQ(ItemRefKeyOf(list, lookup), (VfsItemId{child, kVfsIterNodeItem}));
  // This is the second hit after the child's, and the index held two records, so it drops itself.
  // The lookup keeps the slot it found, which lets the plain fetch below do without a read.
  ItemRefLookupItem(list, folder, 2, lookup);
  EXPECT_EQ(list.keyIndex.Count(), 0);  // as many hits as it held: dropped
  const int32_t reads = tree.reads;
  ASSERT_TRUE(ItemRefFetch(list, lookup, ItemRefRequest::Plain, &r, sizeof r));
  EXPECT_EQ(tree.reads, reads);  // the remembered slot was a hit
  // The same lookup, whose record was just served from the cache, must now fail: a cached record
  // does not outweigh unavailable entries.
  tree.entriesUnavailable = 1;
  EXPECT_FALSE(ItemRefFetch(list, lookup, ItemRefRequest::Plain, &r, sizeof r));
}

// GoogleTest makes a new fixture object for each test, so the tree starts fresh. The settings
// guard is a member declared before the tree: it exists before SetUp changes a setting and is
// destroyed after the tree.
class SortedRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VolSettings().fileCacheSize = 64;
    tree = std::make_unique<TestTree>();
    MakeFixedNodes(*tree);
    folder = AddChild(*tree, kVfsRootNode, 20, nullptr);
  }
  // The size is stored as the entry's value, which the size test reads back to check the order.
  void AddFile(const std::u16string& text, int32_t size, uint32_t word = kVfsCodeNamedEntry) {
    const VfsName n = names(text);
    const VfsNameRef ref = tree->Names().VfsNameAdd(n);
    VfsEntryListAdd(*tree, folder, word, size, ref, VfsEntryCaption{&n, false}, nullptr);
  }
  // Each call fills a new list from the tree, so a test can change a setting and sort again. Child
  // nodes go in after the entries, so folders in the top rows are the work of the sort. The checks
  // are EXPECT because ASSERT needs a function returning void.
  std::vector<VfsItemId> Sorted(int32_t column, bool descending) {
    ItemRefList list(tree.get());
    list.listedNode = folder;
    list.descending = descending;
    uint8_t e[kItemRefWideSize];
    for (int32_t i = 0; i < tree->Row(folder).entries.Count(); ++i) {
      ItemRefElement(list, VfsItemId{folder, i}, 0, e);
      EXPECT_TRUE(SegArraySortedInsert(list.rows, e, list, column));
    }
    for (int32_t c = 0; c < tree->Row(folder).children.Count(); ++c) {
      ItemRefElement(list, VfsItemId{tree->Row(folder).children.At(c), kVfsNodeItem}, 0, e);
      EXPECT_TRUE(SegArraySortedInsert(list.rows, e, list, column));
    }
    std::vector<VfsItemId> rows;
    list.rows.SegArrayCompact();
    for (int32_t r = 0; r < list.rows.Count(); ++r) rows.push_back(ItemRefListGet(list, r));
    return rows;
  }

  test::SettingsGuard settings;
  std::unique_ptr<TestTree> tree;
  NameMaker names;
  int32_t folder = 0;
};

TEST_F(SortedRowsTest, RemovedRowsGoLastWhenAsked) {
  AddFile(u"b", 1, kVfsCodeNamedEntry | kVfsEntryRemoved);
  AddFile(u"a", 1);
  AddFile(u"c", 1);
  // Entry numbers follow the order of adding: b is 0, a is 1, c is 2. By name that gives 1, 0, 2;
  // with the setting on, the removed b moves behind c.
  EXPECT_EQ(Sorted(kRowColumnName, false), (std::vector<VfsItemId>{{folder, 1}, {folder, 0}, {folder, 2}}));
  VolSettings().removedItemsLast = true;
  EXPECT_EQ(Sorted(kRowColumnName, false), (std::vector<VfsItemId>{{folder, 1}, {folder, 2}, {folder, 0}}));
}

TEST_F(SortedRowsTest, ManyRowsInAnyOrderComeOutSorted) {
  uint32_t x = 99;
  std::vector<int32_t> sizes;
  for (int i = 0; i < 3000; ++i) {
    // Unsigned overflow wraps, so the sequence is the same on every run. The shift leaves 20 bits,
    // which keeps the cast non-negative and the sizes within 0 to 499; 3000 files must therefore
    // share sizes.
    x = x * 1103515245 + 12345;
    sizes.push_back(int32_t(x >> 12) % 500);
    AddFile(u"f" + std::u16string(1, char16_t(u'a' + i % 26)), sizes.back());
  }
  AddChild(*tree, folder, 30, nullptr);
  const std::vector<VfsItemId> rows = Sorted(kRowColumnSize, true);
  ASSERT_EQ(rows.size(), sizes.size() + 1);
  EXPECT_TRUE(VfsItemIsNode(rows[0]));  // folders first, also descending
  // Row 0 is the folder and has no entry to look up, so the first pair compared is rows 1 and 2.
  // Equal sizes are allowed.
  for (size_t i = 2; i < rows.size(); ++i) {
    const int32_t before = tree->Row(folder).entries.At(rows[i - 1].entry).value;
    const int32_t after = tree->Row(folder).entries.At(rows[i].entry).value;
    EXPECT_GE(before, after) << i;
  }
  const std::vector<VfsItemId> groupOnly = Sorted(kRowColumnNone, false);
  // The folder went in last yet takes row 0, which puts entry 0 in row 1 and entry 2999 in the
  // last of the 3001 rows.
  EXPECT_EQ(groupOnly[1], (VfsItemId{folder, 0}));  // in insertion order within the group
  EXPECT_EQ(groupOnly.back(), (VfsItemId{folder, 2999}));
}

}  // namespace
}  // namespace zova
