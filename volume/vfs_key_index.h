#pragma once
// A sorted index of node numbers in the tree's key order. Each item carries a
// copy of its node's two keys, so a search reads contiguous memory and looks
// at a node row only among equal keys. Items sit in sorted blocks of at most
// 256, with the blocks' last items in one array above them: inserting in the
// middle moves at most one block, and building a folder of a million nodes
// in any key order stays n log n. A search fetches its whole block at once:
// in a big index the block is not in the cache, and one wait for all of it
// costs less than a wait for each probe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zova {

struct VfsKeyItem {
  int32_t key1 = 0;
  int32_t key2 = 0;
  int32_t node = -1;
};

class VfsKeyIndex {
 public:
  // A place in the order; {block count, 0} is the end. Inserting or erasing
  // invalidates positions.
  struct Pos {
    int32_t block = 0;
    int32_t slot = 0;
  };

  int32_t Count() const { return count_; }
  // The room the index has grown to (16, 24, 32, 48 ... as the tables).
  int32_t Capacity() const { return capacity_; }
  Pos Begin() const { return Pos(); }
  bool AtEnd(Pos p) const { return p.block >= int32_t(blocks_.size()); }
  const VfsKeyItem& Item(Pos p) const { return blocks_[size_t(p.block)]->items[p.slot]; }
  int32_t At(Pos p) const { return Item(p).node; }
  Pos Next(Pos p) const;

  // The first position whose item is not below the key; below(item) must be
  // true for a leading run of the order only.
  template <class Below>
  Pos LowerBound(Below below) const;

  // Room for one more node: grows the capacity step when full, and raises
  // "MaxStructSize Exceeded" at the limit before anything changes.
  void ReserveOne();
  // Before p (at the end for the end position); reserves first.
  void Insert(Pos p, const VfsKeyItem& item);
  // Returns the position of the item that followed.
  Pos Erase(Pos p);
  // By an item of the same keys.
  void Replace(Pos p, const VfsKeyItem& item);
  void Clear();

  // Blocks are non-empty and within size, counts and last items agree (for
  // tests).
  bool Valid() const;

 private:
  static constexpr int32_t kBlockNodes = 256;
  struct Block {
    VfsKeyItem items[kBlockNodes + 1];  // one spare: the insert before a split
  };
  // What a search needs of a block before it reaches the block itself.
  struct Summary {
    VfsKeyItem last;
    int32_t count = 0;
  };

  void NoteLast(size_t block) { summaries_[block].last = blocks_[block]->items[summaries_[block].count - 1]; }

  std::vector<std::unique_ptr<Block>> blocks_;  // in order, none empty
  std::vector<Summary> summaries_;  // one per block
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// The capacity after a growth step from c: the smallest power of two that is
// at least c and 16; c itself a power of two grows by half.
int64_t VfsGrowthStep(int64_t c);

template <class Below>
VfsKeyIndex::Pos VfsKeyIndex::LowerBound(Below below) const {
  constexpr size_t kCacheLine = 64;
  size_t lo = 0;
  size_t hi = blocks_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (below(summaries_[mid].last)) lo = mid + 1;
    else hi = mid;
  }
  if (lo == blocks_.size()) return Pos{int32_t(lo), 0};
  const Block& b = *blocks_[lo];
  int32_t first = 0;
  int32_t last = summaries_[lo].count;
  const auto* bytes = reinterpret_cast<const char*>(b.items);
  for (size_t at = 0; at < size_t(last) * sizeof(VfsKeyItem); at += kCacheLine) __builtin_prefetch(bytes + at);
  while (first < last) {
    const int32_t mid = (first + last) / 2;
    if (below(b.items[mid])) first = mid + 1;
    else last = mid;
  }
  return Pos{int32_t(lo), first};
}

}  // namespace zova
