#include "volume/row_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::MakeFixedNodes;
using test::TestTree;

VfsEntryRecord Row(VfsItemId id, const std::u16string& name, int64_t size = 0, bool folder = false) {
  VfsEntryRecord r;
  r.id = id;
  r.size = size;
  r.attributes = folder ? kVfsAttrFolder : 0;
  std::copy(name.begin(), name.end(), r.name);
  return r;
}

class RowCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFixedNodes(tree);
    folder = AddChild(tree, kVfsRootNode, 20, nullptr);
    for (int i = 0; i < 8; ++i) VfsEntryListAdd(tree, folder, 0, i, 0, VfsEntryCaption(), nullptr);
  }
  VfsEntryRecord File(int32_t e, const std::u16string& name, int64_t size = 0) { return Row({folder, e}, name, size); }
  int Cmp(const VfsEntryRecord& a, const VfsEntryRecord& b, int32_t column = kRowColumnName, bool desc = false) {
    return tree.CompareRows(a, b, column, desc);
  }

  test::SettingsGuard settings;
  TestTree tree;
  int32_t folder = 0;
};

TEST_F(RowCompareTest, NamesWithExtensionsApartAndNumbersByValue) {
  EXPECT_LT(Cmp(File(0, u"report.txt"), File(1, u"report10.txt")), 0);
  EXPECT_GT(Cmp(File(0, u"a10.txt"), File(1, u"a9.txt")), 0);
  VolSettings().panelSortFlags = 0;  // plain order
  EXPECT_LT(Cmp(File(0, u"a10.txt"), File(1, u"a9.txt")), 0);
  VolSettings().panelSortFlags = kPanelSortFlagsMask;
  // archive.tar.gz is based on archive.tar; a folder compares its whole name.
  EXPECT_LT(Cmp(File(0, u"archive.tar.gz"), File(1, u"archive.tar2.gz")), 0);
  EXPECT_LT(Cmp(File(0, u"a"), File(1, u"a")), 0);  // the same name: the smaller entry first
  EXPECT_LT(Cmp(File(0, u"name"), File(1, u"name.txt")), 0);  // no extension first
  const int32_t d1 = AddChild(tree, folder, 30, nullptr), d2 = AddChild(tree, folder, 31, nullptr);
  EXPECT_GT(Cmp(Row({d1, -1}, u"x.b", 0, true), Row({d2, -1}, u"x.a.c", 0, true)), 0);
}

TEST_F(RowCompareTest, ColumnsAndDirection) {
  const VfsEntryRecord big = File(0, u"b", 500), small = File(1, u"a", 10);
  const VfsEntryRecord sameA = File(2, u"a", 10), sameB = File(3, u"b", 10);
  EXPECT_LT(Cmp(big, small, kRowColumnSize, true), 0);
  EXPECT_LT(Cmp(sameA, sameB, kRowColumnSize, true), 0);  // equal sizes stay in name order
  EXPECT_GT(Cmp(sameA, sameB, kRowColumnName, true), 0);
  VfsEntryRecord early = File(4, u"z"), late = File(5, u"a");
  early.modified = 100;
  late.modified = 200;
  EXPECT_LT(Cmp(early, late, kRowColumnModified, false), 0);
  early.position = 9000;
  EXPECT_GT(Cmp(early, late, kRowColumnPosition, false), 0);
  EXPECT_EQ(Cmp(big, big), 0);
}

TEST_F(RowCompareTest, GroupsWinInEveryDirection) {
  const int32_t d = AddChild(tree, folder, 30, nullptr);
  const VfsEntryRecord dir = Row({d, kVfsNodeItem}, u"zzz", 0, true);
  const VfsEntryRecord fixed = Row({kVfsRootNode, kVfsNodeItem}, u"$Root", 0, true);
  const VfsEntryRecord file = File(0, u"aaa", 1 << 20);
  for (const bool desc : {false, true}) {
    for (const int32_t column : {kRowColumnName, kRowColumnSize, kRowColumnModified}) {
      EXPECT_LT(Cmp(dir, file, column, desc), 0);
      EXPECT_LT(Cmp(fixed, dir, column, desc), 0);
    }
  }
  VfsEntryRecord first = File(1, u"zzz");
  first.firstWord = -5;
  EXPECT_LT(Cmp(first, file), 0);
}

// A scan state with two raw types: type 3 with two found files, type 4
// chained to it with one more.
class FakeRawTypes : public RawTypeRecords {
 public:
  bool HasScanState(const DeviceObject*) const override { return true; }
  int32_t FoundCount(const DeviceObject*, int32_t t) const override { return t == 3 ? 2 : (t == 4 ? 1 : 0); }
  int32_t ChainedType(const DeviceObject*, int32_t t) const override { return t == 3 ? 4 : -1; }
  int64_t FoundPosition(const DeviceObject*, int32_t t, int32_t i) const override {
    return t == 3 ? (i == 0 ? 5000 : 100) : 3000;
  }
};

TEST_F(RowCompareTest, RawFoundFilesSortLastAndByPosition) {
  FakeRawTypes raw;
  SetRawTypeRecords(&raw);
  VfsNodeRequest r;
  r.key1 = kVfsKindRawType;
  r.key2 = 3;
  r.code = kVfsCodePlaceholder;
  r.options = kVfsInsertAlwaysNew;
  const int32_t rawFolder = VfsInsertNode(tree, tree.MainKeyIndex(), r).node;
  VfsAttachChild(tree, kVfsRawNode, rawFolder);
  for (int v = 0; v < 3; ++v) VfsEntryListAdd(tree, rawFolder, 0, v, 0, VfsEntryCaption(), nullptr);
  const VfsEntryRecord found0 = Row({rawFolder, 0}, u"a"), found1 = Row({rawFolder, 1}, u"b");
  const VfsEntryRecord found2 = Row({rawFolder, 2}, u"c");
  const VfsEntryRecord plain = File(0, u"zzz", 1);
  for (const int32_t column : {kRowColumnName, kRowColumnModified, kRowColumnPosition})
    for (const bool desc : {false, true}) EXPECT_GT(Cmp(found0, plain, column, desc), 0) << column;
  EXPECT_LT(Cmp(found0, plain, kRowColumnSize, false), 0);  // sizes decide in the size column
  EXPECT_GT(Cmp(found0, found1, kRowColumnPosition, false), 0);  // 5000 after 100
  EXPECT_GT(Cmp(found2, found1, kRowColumnPosition, false), 0);  // the chained type's 3000 after 100
  EXPECT_LT(Cmp(found2, found0, kRowColumnPosition, false), 0);
  EXPECT_LT(Cmp(found0, found1, kRowColumnName, false), 0);  // by name otherwise
  SetRawTypeRecords(nullptr);
  EXPECT_LT(Cmp(found0, plain, kRowColumnName, false), 0);  // no scan state: names decide
}

}  // namespace
}  // namespace zova
