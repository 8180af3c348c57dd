#include "volume/vfs_key_index.h"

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
  if (size_t(p.slot) + 1 < blocks_[size_t(p.block)].size()) return Pos{p.block, p.slot + 1};
  return Pos{p.block + 1, 0};
}

void VfsKeyIndex::ReserveOne() {
  if (count_ < capacity_) return;
  const int64_t next = VfsGrowthStep(capacity_);
  if (next >= kIndexLimit) throw VfsLimitError(kVfsMaxStructText);
  capacity_ = int32_t(next);
}

void VfsKeyIndex::Insert(Pos p, const VfsKeyItem& item) {
  ReserveOne();
  if (blocks_.empty()) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockNodes + 1);
    lasts_.push_back(item);
  }
  if (AtEnd(p)) p = Pos{int32_t(blocks_.size()) - 1, int32_t(blocks_.back().size())};
  std::vector<VfsKeyItem>& b = blocks_[size_t(p.block)];
  b.insert(b.begin() + p.slot, item);
  ++count_;
  NoteLast(size_t(p.block));
  if (b.size() <= kBlockNodes) return;
  // Split in halves; the upper half becomes the next block. Blocks hold
  // one spare slot so that the insert before a split never reallocates.
  std::vector<VfsKeyItem> upper;
  upper.reserve(kBlockNodes + 1);
  upper.assign(b.begin() + ptrdiff_t(b.size() / 2), b.end());
  b.resize(b.size() / 2);
  blocks_.insert(blocks_.begin() + p.block + 1, std::move(upper));
  lasts_.insert(lasts_.begin() + p.block + 1, VfsKeyItem());
  NoteLast(size_t(p.block));
  NoteLast(size_t(p.block) + 1);
}

void VfsKeyIndex::Replace(Pos p, const VfsKeyItem& item) {
  blocks_[size_t(p.block)][size_t(p.slot)] = item;
  NoteLast(size_t(p.block));
}

VfsKeyIndex::Pos VfsKeyIndex::Erase(Pos p) {
  std::vector<VfsKeyItem>& b = blocks_[size_t(p.block)];
  b.erase(b.begin() + p.slot);
  --count_;
  if (b.empty()) {
    blocks_.erase(blocks_.begin() + p.block);
    lasts_.erase(lasts_.begin() + p.block);
    return Pos{p.block, 0};
  }
  NoteLast(size_t(p.block));
  return size_t(p.slot) < b.size() ? p : Pos{p.block + 1, 0};
}

void VfsKeyIndex::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  lasts_.clear();
  lasts_.shrink_to_fit();
  count_ = 0;
  capacity_ = 0;
}

bool VfsKeyIndex::Valid() const {
  int64_t n = 0;
  if (lasts_.size() != blocks_.size()) return false;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const std::vector<VfsKeyItem>& b = blocks_[i];
    if (b.empty() || b.size() > kBlockNodes || b.back().node != lasts_[i].node) return false;
    n += int64_t(b.size());
  }
  return n == count_ && count_ <= capacity_;
}

}  // namespace zova
