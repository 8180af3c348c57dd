/*
 * Keeps the sorted blocks and their summaries in step while items are inserted, replaced and
 * erased. Searches trust each summary's last item, so a change to a block ends by refreshing it.
 */
#include "volume/vfs_key_index.h"

#include <algorithm>

#include "volume/vfs_limits.h"

namespace zova {

namespace {

constexpr int64_t kMinStep = 16;
constexpr int64_t kIndexLimit = 0x1FFFC000;

}  // namespace

int64_t VfsGrowthStep(int64_t c) {
  int64_t p = kMinStep;
  while (p < c) p *= 2;
  return p == c ? p + p / 2 : p;
}

VfsKeyIndex::Pos VfsKeyIndex::Next(Pos p) const {
  if (p.slot + 1 < summaries_[size_t(p.block)].count) return Pos{p.block, p.slot + 1};
  return Pos{p.block + 1, 0};
}

// Capacity is only a number here, as blocks are allocated separately. The limit is tested before
// it changes, so a throw leaves the index as it was.
void VfsKeyIndex::ReserveOne() {
  if (count_ < capacity_) return;
  const int64_t next = VfsGrowthStep(capacity_);
  if (next >= kIndexLimit) throw VfsLimitError(kVfsMaxStructText);
  capacity_ = int32_t(next);
}

void VfsKeyIndex::Insert(Pos p, const VfsKeyItem& item) {
  ReserveOne();
  if (blocks_.empty()) {
    blocks_.push_back(std::make_unique<Block>());
    summaries_.push_back(Summary());
  }
  // The end position lies in no block, so the item is appended to the last one.
  if (AtEnd(p)) p = Pos{int32_t(blocks_.size()) - 1, summaries_.back().count};
  VfsKeyItem* items = blocks_[size_t(p.block)]->items;
  int32_t& count = summaries_[size_t(p.block)].count;
  // A full block of 256 uses its spare slot here and is split below: 257 items become 128 and 129.
  std::copy_backward(items + p.slot, items + count, items + count + 1);
  items[p.slot] = item;
  ++count;
  ++count_;
  NoteLast(size_t(p.block));
  if (count <= kBlockNodes) return;
  // Split in halves; the upper half becomes the next block.
  auto upper = std::make_unique<Block>();
  const int32_t half = count / 2;
  std::copy(items + half, items + count, upper->items);
  const Summary upperSummary{VfsKeyItem(), count - half};
  // This must come before the inserts below: count refers into summaries_, which may move when it
  // grows.
  count = half;
  blocks_.insert(blocks_.begin() + p.block + 1, std::move(upper));
  summaries_.insert(summaries_.begin() + p.block + 1, upperSummary);
  NoteLast(size_t(p.block));
  NoteLast(size_t(p.block) + 1);
}

// The item is not moved, so different keys would break the order.
void VfsKeyIndex::Replace(Pos p, const VfsKeyItem& item) {
  blocks_[size_t(p.block)]->items[p.slot] = item;
  NoteLast(size_t(p.block));
}

VfsKeyIndex::Pos VfsKeyIndex::Erase(Pos p) {
  VfsKeyItem* items = blocks_[size_t(p.block)]->items;
  const int32_t count = --summaries_[size_t(p.block)].count;
  std::copy(items + p.slot + 1, items + count + 1, items + p.slot);
  --count_;
  if (count == 0) {
    blocks_.erase(blocks_.begin() + p.block);
    summaries_.erase(summaries_.begin() + p.block);
    // The next block has slid into this place, so the same block number now names the item that
    // followed.
    return Pos{p.block, 0};
  }
  NoteLast(size_t(p.block));
  return p.slot < count ? p : Pos{p.block + 1, 0};
}

void VfsKeyIndex::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  summaries_.clear();
  summaries_.shrink_to_fit();
  count_ = 0;
  capacity_ = 0;
}

// The order of the keys is not checked here.
bool VfsKeyIndex::Valid() const {
  int64_t n = 0;
  if (summaries_.size() != blocks_.size()) return false;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Summary& s = summaries_[i];
    if (s.count <= 0 || s.count > kBlockNodes || blocks_[i]->items[s.count - 1].node != s.last.node) return false;
    n += s.count;
  }
  return n == count_ && count_ <= capacity_;
}

}  // namespace zova
