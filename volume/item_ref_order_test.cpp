#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

// A folder of files named with numbers in a scattered order (sizes repeat)
// and a few folders, listed with a cache far smaller than the listing.
class RowOrderTest : public ::testing::Test {
 protected:
  static constexpr int32_t kFiles = 600;

  void SetUp() override {
    VolSettings().fileCacheSize = 16;
    tree = std::make_unique<TestTree>();
    MakeFixedNodes(*tree);
    folder = AddChild(*tree, kVfsRootNode, 20, nullptr);
    uint32_t x = 5;
    for (int32_t i = 0; i < kFiles; ++i) {
      x = x * 1103515245 + 12345;
      const std::u16string text = u"f" + Digits((x >> 8) % 5000) + (i % 3 ? u".txt" : u"");
      const VfsName n = names(text);
      const uint32_t word = kVfsCodeNamedEntry | (i % 7 == 0 ? kVfsEntryRemoved : 0);
      VfsEntryListAdd(*tree, folder, word, int32_t(i % 40), tree->Names().VfsNameAdd(n), VfsEntryCaption{&n, false},
                      nullptr);
    }
    for (int32_t key = 30; key < 35; ++key) {
      const VfsName n = names(u"d" + Digits(uint32_t(70 - key)));
      AddChild(*tree, folder, key, &n);
    }
  }

  static std::u16string Digits(uint32_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }

  std::vector<VfsItemId> Items() const {
    std::vector<VfsItemId> items;
    for (int32_t i = 0; i < tree->Row(folder).entries.Count(); ++i) items.push_back(VfsItemId{folder, i});
    for (int32_t c = 0; c < tree->Row(folder).children.Count(); ++c)
      items.push_back(VfsItemId{tree->Row(folder).children.At(c), kVfsNodeItem});
    return items;
  }

  std::unique_ptr<ItemRefList> NewList(bool descending) const {
    auto list = std::make_unique<ItemRefList>(tree.get());
    list->listedNode = folder;
    list->descending = descending;
    return list;
  }

  std::vector<VfsItemId> RowByRow(int32_t column, bool descending) const {
    const auto list = NewList(descending);
    uint8_t e[kItemRefWideSize];
    for (const VfsItemId id : Items()) {
      ItemRefElement(*list, id, 0, e);
      EXPECT_TRUE(SegArraySortedInsert(list->rows, e, *list, column));
    }
    list->rows.SegArrayCompact();
    return Rows(*list);
  }

  std::unique_ptr<ItemRefList> Appended(bool descending) const {
    auto list = NewList(descending);
    uint8_t e[kItemRefWideSize];
    for (const VfsItemId id : Items()) {
      ItemRefElement(*list, id, 0, e);
      list->rows.SegArrayAppend(e, nullptr, 0);
    }
    return list;
  }

  static std::vector<VfsItemId> Rows(const ItemRefList& list) {
    std::vector<VfsItemId> rows;
    for (int32_t r = 0; r < list.rows.Count(); ++r) rows.push_back(ItemRefListGet(list, r));
    return rows;
  }

  test::SettingsGuard settings;
  std::unique_ptr<TestTree> tree;
  NameMaker names;
  int32_t folder = 0;
};

TEST_F(RowOrderTest, SortingAtOnceOrdersAsInsertingRowByRow) {
  VolSettings().removedItemsLast = true;
  for (const int32_t column : {kRowColumnName, kRowColumnSize, kRowColumnNone})
    for (const bool descending : {false, true}) {
      const std::vector<VfsItemId> expected = RowByRow(column, descending);
      const auto list = Appended(descending);
      ASSERT_TRUE(ItemRefListSort(*list, column));
      EXPECT_EQ(Rows(*list), expected) << column << " " << descending;
      EXPECT_FALSE(list->rows.Fragmented());
    }
}

TEST_F(RowOrderTest, EachRecordIsReadOnce) {
  const int32_t rows = int32_t(Items().size());
  int32_t before = tree->reads;
  RowByRow(kRowColumnName, false);
  EXPECT_EQ(tree->reads - before, rows);
  const auto list = Appended(false);
  before = tree->reads;
  ASSERT_TRUE(ItemRefListSort(*list, kRowColumnName));
  EXPECT_EQ(tree->reads - before, rows);
  // Keys of another direction do not serve: each record is read again.
  list->descending = true;
  tree->Cache().ItemCacheClear();
  before = tree->reads;
  ASSERT_TRUE(ItemRefListSort(*list, kRowColumnName));
  EXPECT_EQ(tree->reads - before, rows);
  EXPECT_EQ(Rows(*list), RowByRow(kRowColumnName, true));
  before = tree->reads;
  ASSERT_TRUE(ItemRefListSort(*list, kRowColumnNone));
  EXPECT_EQ(tree->reads, before);  // the group order reads no record
}

TEST_F(RowOrderTest, RowsAppendedWithTheirKeysAreNotReadAgain) {
  const auto list = NewList(false);
  uint8_t e[kItemRefWideSize];
  for (const VfsItemId id : Items()) {
    VfsEntryRecord record;
    tree->Describe(id, record);
    ItemRefElement(*list, id, 0, e);
    ASSERT_TRUE(ItemRefListAppendKeyed(*list, e, record, kRowColumnName));
  }
  const int32_t before = tree->reads;
  ASSERT_TRUE(ItemRefListSort(*list, kRowColumnName));
  EXPECT_EQ(tree->reads, before);
  EXPECT_EQ(Rows(*list), RowByRow(kRowColumnName, false));
}

TEST_F(RowOrderTest, KeysOfAnotherOrderAreMadeAgain) {
  const auto list = NewList(false);
  uint8_t e[kItemRefWideSize];
  for (const VfsItemId id : Items()) {
    VfsEntryRecord record;
    tree->Describe(id, record);
    ItemRefElement(*list, id, 0, e);
    ASSERT_TRUE(ItemRefListAppendKeyed(*list, e, record, kRowColumnName));
  }
  list->descending = true;
  const int32_t before = tree->reads;
  ASSERT_TRUE(ItemRefListSort(*list, kRowColumnName));
  EXPECT_EQ(tree->reads - before, int32_t(Items().size()));
  EXPECT_EQ(Rows(*list), RowByRow(kRowColumnName, true));
}

TEST_F(RowOrderTest, WithoutRecordsRowsKeepTheirOrderInTheirGroups) {
  const auto list = Appended(false);
  const std::vector<VfsItemId> before = Rows(*list);
  tree->entriesUnavailable = 1;
  ASSERT_TRUE(ItemRefListSort(*list, kRowColumnName));
  const std::vector<VfsItemId> after = Rows(*list);
  ASSERT_EQ(after.size(), before.size());
  const size_t folders = tree->Row(folder).children.Count();
  EXPECT_EQ(std::vector<VfsItemId>(after.begin(), after.begin() + ptrdiff_t(folders)),
            std::vector<VfsItemId>(before.end() - ptrdiff_t(folders), before.end()));
  EXPECT_EQ(std::vector<VfsItemId>(after.begin() + ptrdiff_t(folders), after.end()),
            std::vector<VfsItemId>(before.begin(), before.end() - ptrdiff_t(folders)));
}

TEST(SegArraySideKeys, KeysTravelWithTheirElementsUntilCompacted) {
  SegArray a;
  a.SegArrayInit();
  a.SetElementSize(4);
  a.SegArrayReserve(8 * 512, false);  // 8 elements per block
  for (int32_t i = 0; i < 8; ++i) {
    const int64_t key = 1000 + i;
    ASSERT_TRUE(a.SegArrayInsertKeyed(a.End(), &i, &key, sizeof key));
  }
  const int32_t plain = -1;
  ASSERT_TRUE(a.SegArrayInsert(SegPos{0, 2}, &plain, nullptr, 0));  // splits the full block
  ASSERT_EQ(a.BlocksInUse(), 2);
  EXPECT_EQ(a.SideKeyAt(SegPos{0, 2}), nullptr);
  for (SegPos p{0, 0}; !a.AtEnd(p); p = a.Next(p)) {
    int32_t v;
    std::memcpy(&v, a.ElementAt(p), sizeof v);
    if (v < 0) continue;
    int64_t key = 0;
    ASSERT_NE(a.SideKeyAt(p), nullptr) << v;
    std::memcpy(&key, a.SideKeyAt(p), sizeof key);
    EXPECT_EQ(key, 1000 + v);
  }
  const std::vector<uint8_t> huge(size_t(kSegArrayMaxKeyBytes) + 1);
  EXPECT_FALSE(a.SetSideKey(SegPos{0, 0}, huge.data(), int32_t(huge.size())));
  EXPECT_EQ(a.SideKeyAt(SegPos{0, 0}), nullptr);
  a.SegArrayCompact();
  EXPECT_EQ(a.SideKeyAt(SegPos{0, 3}), nullptr);
}

}  // namespace
}  // namespace zova
