/*
 * Puts one fixed pseudo-random mix of inserts and erases through the index and a std::multimap
 * side by side, compares their keys at the end, then empties the index and checks that it is still
 * valid.
 */
#include "volume/vfs_key_index.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace zova {
namespace {

using Key = std::pair<int32_t, int32_t>;

VfsKeyIndex::Pos LowerBoundOf(const VfsKeyIndex& index, Key key) {
  return index.LowerBound([&](const VfsKeyItem& item) { return Key{item.key1, item.key2} < key; });
}

std::vector<Key> KeysOf(const VfsKeyIndex& index) {
  std::vector<Key> keys;
  for (VfsKeyIndex::Pos p = index.Begin(); !index.AtEnd(p); p = index.Next(p))
    keys.emplace_back(index.Item(p).key1, index.Item(p).key2);
  return keys;
}

// Inserts and erases in a scattered order, against a model, through blocks
// that split and blocks that empty.
TEST(VfsKeyIndex, InsertsAndErasesKeepTheOrder) {
  VfsKeyIndex index;
  std::multimap<Key, int32_t> model;
  uint32_t x = 3;
  auto next = [&](uint32_t range) {
    x = x * 1103515245 + 12345;
    return int32_t((x >> 8) % range);
  };
  for (int32_t step = 0; step < 30000; ++step) {
    // Steps 0 to 12000 only insert: 12001 draws from 12000 possible keys, so at least one key
    // repeats. After that about two steps in three erase, and the index shrinks.
    const bool erase = !model.empty() && step > 12000 && next(3) != 0;
    if (!erase) {
      const Key key{next(4000) - 2000, next(3)};
      index.Insert(LowerBoundOf(index, key), VfsKeyItem{key.first, key.second, step});
      model.emplace(key, step);
      continue;
    }
    auto it = model.lower_bound(Key{next(4000) - 2000, 0});
    if (it == model.end()) it = model.begin();
    // The index puts a new duplicate before its equals, the multimap after them, so the walk must
    // pass equal keys until the node matches.
    VfsKeyIndex::Pos p = LowerBoundOf(index, it->first);
    while (index.At(p) != it->second) p = index.Next(p);
    index.Erase(p);
    model.erase(it);
    if (step % 1000 == 0) {
      ASSERT_TRUE(index.Valid()) << step;
    }
  }
  ASSERT_TRUE(index.Valid());
  std::vector<Key> expected;
  for (const auto& [key, node] : model) expected.push_back(key);
  EXPECT_EQ(KeysOf(index), expected);
  while (index.Count() > 0) index.Erase(index.Begin());
  EXPECT_TRUE(index.Valid());
  EXPECT_TRUE(index.AtEnd(index.Begin()));
}

}  // namespace
}  // namespace zova
