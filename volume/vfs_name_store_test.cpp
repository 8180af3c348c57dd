#include "volume/vfs_name_store.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

std::u16string Chars(const VfsName& n) { return std::u16string(n.chars ? n.chars : u"", n.length); }

TEST(VfsNameStore, StoresNamesWithTheirNameSpaceAndLinks) {
  VfsNameStore store;
  const std::u16string text = u"PROGRA~1";
  const VfsNameRef a = store.VfsNameAdd(VfsName{text.data(), uint8_t(text.size()), kVfsNameSpaceDos});
  const VfsNameRef b = store.VfsNameAddLinked(VfsName{u"x", 1, 1}, 123456);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(a & 0xFFFF, 2u);  // the first name sits behind the block's counters
  EXPECT_EQ(Chars(store.VfsNameAt(a)), text);
  EXPECT_EQ(store.VfsNameAt(a).nameSpace, kVfsNameSpaceDos);
  EXPECT_EQ(store.VfsNameLink(b), 123456);
  const VfsNameRef empty = store.VfsNameAdd(VfsName{});
  EXPECT_EQ(store.VfsNameAt(empty).length, 0);
}

TEST(VfsNameStore, BadReferencesGiveEmptyNames) {
  VfsNameStore store;
  store.VfsNameAdd(VfsName{u"abc", 3, 0});
  for (const VfsNameRef ref : {0u, 1u, 0x00010002u, 0x0000FFF0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(store.VfsNameAt(ref).length, 0) << ref;
    EXPECT_EQ(store.VfsNameLink(ref), -1) << ref;
    VfsNameRef copy = ref;
    store.VfsNameFree(copy);
    EXPECT_EQ(copy, 0u);
  }
  EXPECT_EQ(store.BlockLiveNames(0), 1);
}

TEST(VfsNameStore, FullBlocksAreSkippedAndEmptiedBlocksReused) {
  VfsNameStore store;
  const std::u16string big(255, u'b');
  const VfsName name{big.data(), 255, 0};
  // 256 units each: 255 of them fill a block but for 252 units.
  std::vector<VfsNameRef> first;
  for (int i = 0; i < 255; ++i) first.push_back(store.VfsNameAdd(name));
  EXPECT_EQ(store.BlockCount(), 1);
  const VfsNameRef next = store.VfsNameAdd(name);
  EXPECT_EQ(next >> 16, 1u);
  EXPECT_EQ(store.BlockCount(), 2);
  EXPECT_EQ(store.FirstBlockWithRoom(), 1);
  // A short name would have fitted block 0, but the index has moved on.
  EXPECT_EQ(store.VfsNameAdd(VfsName{u"s", 1, 0}) >> 16, 1u);
  for (VfsNameRef& ref : first) store.VfsNameFree(ref);
  EXPECT_EQ(store.BlockUsedUnits(0), VfsNameStore::kHeaderUnits);
  EXPECT_EQ(store.FirstBlockWithRoom(), 0);
  EXPECT_EQ(store.VfsNameAdd(name), 0x00000002u);
}

}  // namespace
}  // namespace zova
