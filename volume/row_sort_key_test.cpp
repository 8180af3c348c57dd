#include "volume/row_sort_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volume/row_compare.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::MakeFixedNodes;
using test::TestTree;

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A scan state in which raw type 3 has four found files.
class FakeRawTypes : public RawTypeRecords {
 public:
  bool HasScanState(const DeviceObject*) const override { return true; }
  int32_t FoundCount(const DeviceObject*, int32_t t) const override { return t == 3 ? 4 : 0; }
  int32_t ChainedType(const DeviceObject*, int32_t) const override { return -1; }
  int64_t FoundPosition(const DeviceObject*, int32_t, int32_t i) const override { return (i * 7) % 4 * 1000; }
};

// Names at the corners of the name order: numbers by value and by leading
// zeros, digits that are no number (a letter follows), case, extensions,
// dots at the start and in folders, units at the top of the range.
const std::vector<std::u16string> kNames = {
    u"", u"a", u"A", u"b", u"a1", u"a01", u"a001", u"a1b", u"a1B", u"a10", u"a9", u"a9.txt", u"a10.txt", u"a.txt",
    u".txt", u"a.", u"a..b", u"report.txt", u"report10.txt", u"archive.tar.gz", u"archive.tar2.gz", u"x 1", u"x!1",
    u"x_1", u"x1", u"1", u"01", u"10", u"1abc", u"5", u"!", u":", u"z", u"\u00e9", u"\u00c9", u"\ufcff", u"\ufd00",
    u"\uffff", u"a\uffff", u"file0", u"file00", u"file1234567890123456789", u"file1234567890123456788",
    u"abc12def34", u"abc12def034", u"abc12.def34", std::u16string(255, u'q'), std::u16string(254, u'q') + u"1"};

class RowSortKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFixedNodes(tree);
    folder = AddChild(tree, kVfsRootNode, 20, nullptr);
    VfsNodeRequest r;
    r.key1 = kVfsKindRawType;
    r.key2 = 3;
    r.code = kVfsCodePlaceholder;
    r.options = kVfsInsertAlwaysNew;
    rawFolder = VfsInsertNode(tree, tree.MainKeyIndex(), r).node;
    VfsAttachChild(tree, kVfsRawNode, rawFolder);
    for (int v = 0; v < 4; ++v) VfsEntryListAdd(tree, rawFolder, 0, v, 0, VfsEntryCaption(), nullptr);
  }

  // A row of each kind the groups tell apart, with values that repeat so
  // that every rule of the order gets to decide somewhere.
  void AddRows(const std::vector<std::u16string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      const uint32_t word = (i % 5 == 1 ? kVfsEntryRemoved : 0) | (i % 7 == 2 ? kVfsEntryLinked : 0);
      const int32_t entry = VfsEntryListAdd(tree, folder, word, 0, 0, VfsEntryCaption(), nullptr);
      rows.push_back(Record(VfsItemId{folder, entry}, names[i], i, false));
      const int32_t node = AddChild(tree, folder, 100 + int32_t(rows.size()), nullptr, i % 4 == 3 ? kVfsRemoved : 0);
      rows.push_back(Record(VfsItemId{node, kVfsNodeItem}, names[i], i + 1, true));
    }
    for (int32_t e = 0; e < 4; ++e)
      rows.push_back(Record(VfsItemId{rawFolder, e}, names[size_t(e) % names.size()], size_t(e), false));
    rows.push_back(Record(VfsItemId{kVfsRootNode, kVfsNodeItem}, u"$Root", 0, true));
  }

  static VfsEntryRecord Record(VfsItemId id, const std::u16string& name, size_t i, bool folder) {
    VfsEntryRecord r;
    r.id = id;
    r.attributes = folder ? kVfsAttrFolder : 0;
    r.firstWord = i % 11 == 0 ? -1 : 0;
    r.secondWord = int32_t(i % 3);
    r.size = int64_t(i % 6) * 1000 - 2000;
    r.modified = int64_t(i % 4) << 40;
    r.lastDate = CoarseDate(i % 5);
    r.position = int64_t(i % 9) * 512;
    std::copy(name.begin(), name.end(), r.name);
    return r;
  }

  // Every pair of rows compares by keys as CompareRows compares their records.
  void ExpectKeysOrderAsRecords(int32_t column, bool descending) {
    std::vector<std::vector<uint64_t>> keys;
    for (const VfsEntryRecord& r : rows) {
      keys.emplace_back(kRowSortKeyMaxBytes / sizeof(uint64_t));
      RowSortKeyMake(tree, r, column, descending, keys.back().data());
      ASSERT_TRUE(RowSortKeyServes(keys.back().data(), column, descending));
    }
    int mismatches = 0;
    for (size_t a = 0; a < rows.size(); ++a) {
      for (size_t b = 0; b < rows.size(); ++b) {
        const int byRecords = Sign(tree.CompareRows(rows[a], rows[b], column, descending));
        const int byKeys = Sign(RowSortKeyCompare(keys[a].data(), keys[b].data()));
        if (byRecords != byKeys && ++mismatches <= 5)
          ADD_FAILURE() << "rows " << a << " and " << b << ", column " << column << ", descending " << descending
                        << ": records " << byRecords << ", keys " << byKeys;
      }
    }
  }

  void ExpectAllOrders() {
    for (const bool natural : {true, false}) {
      VolSettings().panelSortFlags = natural ? kPanelSortFlagsMask : 0;
      for (const int32_t column : {kRowColumnName, kRowColumnNameAlt, kRowColumnSize, kRowColumnModified,
                                   kRowColumnPosition, 7})
        for (const bool descending : {false, true}) ExpectKeysOrderAsRecords(column, descending);
    }
  }

  test::SettingsGuard settings;
  TestTree tree;
  int32_t folder = 0;
  int32_t rawFolder = 0;
  std::vector<VfsEntryRecord> rows;
};

TEST_F(RowSortKeyTest, KeysOrderAsRecordsInEveryColumnAndDirection) {
  AddRows(kNames);
  ExpectAllOrders();
  VolSettings().removedItemsLast = true;
  ExpectAllOrders();
}

TEST_F(RowSortKeyTest, KeysOrderAsRecordsWithAScanState) {
  FakeRawTypes raw;
  SetRawTypeRecords(&raw);
  AddRows(kNames);
  ExpectAllOrders();
  SetRawTypeRecords(nullptr);
}

TEST_F(RowSortKeyTest, KeysOrderAsRecordsForScatteredNames) {
  const char16_t alphabet[] = u"0019aAbB. !_\u00e9\ufd00\uffff";
  const size_t letters = sizeof alphabet / sizeof alphabet[0] - 1;
  uint32_t x = 7;
  std::vector<std::u16string> names;
  for (int i = 0; i < 150; ++i) {
    std::u16string name;
    x = x * 1103515245 + 12345;
    for (uint32_t n = (x >> 16) % 9; n > 0; --n) {
      x = x * 1103515245 + 12345;
      name += alphabet[(x >> 16) % letters];
    }
    names.push_back(name);
  }
  AddRows(names);
  for (const bool natural : {true, false}) {
    VolSettings().panelSortFlags = natural ? kPanelSortFlagsMask : 0;
    for (const bool descending : {false, true}) ExpectKeysOrderAsRecords(kRowColumnName, descending);
  }
}

TEST_F(RowSortKeyTest, AKeyServesOnlyTheOrderItWasMadeFor) {
  AddRows({u"a"});
  alignas(8) uint8_t key[kRowSortKeyMaxBytes];
  RowSortKeyMake(tree, rows[0], kRowColumnName, false, key);
  EXPECT_TRUE(RowSortKeyServes(key, kRowColumnName, false));
  EXPECT_FALSE(RowSortKeyServes(key, 9, false));  // names too, but never reversed
  EXPECT_FALSE(RowSortKeyServes(key, kRowColumnName, true));
  EXPECT_FALSE(RowSortKeyServes(key, kRowColumnSize, false));
  VolSettings().panelSortFlags = 0;
  EXPECT_FALSE(RowSortKeyServes(key, kRowColumnName, false));
  EXPECT_EQ(RowSortKeyGroup(key), VfsRowGroup(tree, rows[0].id));
}

}  // namespace
}  // namespace zova
