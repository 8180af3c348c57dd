/*
 * Moves a cursor through a B-tree by keeping the nodes from the root to the current position in
 * levels_, one slot for each depth. Push enters a node, SetCurrent loads the item under the index,
 * Next moves on or climbs out, and Step and Search combine these with Descend. Slots below the
 * current depth survive climbing, so a child may be entered again without a read. Init must
 * succeed before any movement works.
 */
#include "fs/btrfs/btrfs_path.h"

#include <optional>

#include "fs/btrfs/btrfs_block_read.h"

namespace zova {

// The levels hold node references, so a saved node outlives its slot in the path. The current item
// and child are left out because SetCurrent derives them.
struct BtrfsTreePath::Position {
  std::array<BtrfsPathLevel, kMaxDepth> levels;
  int depth = -1;
  bool havePointerKey = false;
  BtrfsKey lastPointerKey;
};

namespace {

int32_t FirstItem(const BtrfsNode& n) {
  BtrfsItem it;
  for (uint32_t i = 0; i < n.ItemLimit(); ++i)
    if (BtrfsNodeItem(n, i, it)) return int32_t(i);
  return -1;
}

int32_t Limit(const BtrfsPathLevel& l) { return int32_t(l.node->ItemLimit()); }

}  // namespace

BtrfsTreePath::BtrfsTreePath(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsChunkMapper* mapper)
    : source_(source), params_(params), mapper_(mapper) {}

// The first error is kept, except that an abort replaces it. Nothing here sets the status back to
// kFsOk, so it lasts over later searches.
void BtrfsTreePath::SetStatus(FsStatus s) {
  if (s != kFsOk && (status_ == kFsOk || s == kFsAborted)) status_ = s;
}

bool BtrfsTreePath::Init(BtrfsNodeRef root) {
  levels_ = {};
  depth_ = -1;
  havePointerKey_ = false;
  if (!root || root->level > kBtrfsMaxLevel) {
    SetStatus(kBtrfsBad);
    return false;
  }
  const uint64_t logical = root->bytenr;
  return Push(std::move(root), logical);
}

bool BtrfsTreePath::Push(BtrfsNodeRef node, uint64_t logical) {
  const int d = depth_ + 1;
  // The checks come before any change, so a refused node leaves the cursor where it was.
  const int32_t first = d < kMaxDepth ? FirstItem(*node) : -1;
  if (first < 0) {
    SetStatus(kBtrfsBad);
    return false;
  }
  const bool internal = !node->IsLeaf();
  // The node came in by value because Rewind and Descend pass the very slot overwritten here.
  levels_[size_t(d)] = {std::move(node), logical, internal, first, 0};
  depth_ = d;
  atRoot_ = d == 0;
  SetCurrent();
  return true;
}

void BtrfsTreePath::SetCurrent() {
  const BtrfsPathLevel& l = levels_[size_t(depth_)];
  BtrfsNodeItem(*l.node, uint32_t(l.index), item_);
  if (!l.internal) {
    child_ = {};
    return;
  }
  child_ = BtrfsKeyPtrRead(item_.data);
  if (!havePointerKey_ || BtrfsKeyOrder(child_.key, lastPointerKey_) > 0) lastPointerKey_ = child_.key;
  havePointerKey_ = true;
}

// Next asks this, Push does not: a child's first pointer repeats its parent's key and would fail
// the strict comparison.
bool BtrfsTreePath::PointerUsable(const BtrfsKeyPtr& p) const {
  for (int d = 0; d <= depth_; ++d)
    if (levels_[size_t(d)].node->bytenr == p.blockptr) return false;
  return !havePointerKey_ || BtrfsKeyOrder(p.key, lastPointerKey_) > 0;
}

// A node left in the slot below is reused only if it meets the demands Descend makes of a fresh
// read.
bool BtrfsTreePath::ChildCached(int childLevel) const {
  if (depth_ + 1 >= kMaxDepth) return false;
  const BtrfsNodeRef& n = levels_[size_t(depth_) + 1].node;
  return n && n->bytenr == child_.blockptr && (child_.generation == 0 || n->generation == child_.generation) &&
         n->level == childLevel && BtrfsNodeFirstKeyIs(*n, child_.key);
}

bool BtrfsTreePath::Descend() {
  const BtrfsPathLevel& l = levels_[size_t(depth_)];
  if (!l.internal || l.index >= Limit(l)) return false;  // at the end: nothing to descend into
  if (child_.blockptr == 0) {
    SetStatus(kBtrfsBad);
    return false;
  }
  const int childLevel = l.node->level - 1;
  if (ChildCached(childLevel)) return Push(levels_[size_t(depth_) + 1].node, child_.blockptr);
  BtrfsBlockExpect e;
  e.bytenr = child_.blockptr;
  e.generation = child_.generation;
  e.level = uint8_t(childLevel);
  e.hasFirstKey = true;
  e.firstKey = child_.key;
  FsStatus s = kFsOk;
  BtrfsNodeRef node = BtrfsReadTreeBlock(source_, params_, mapper_, e, s);
  // A node can come back together with an error, so the status is recorded first. An abort is not
  // replaced by the kBtrfsBad below.
  SetStatus(s);
  if (!node) {
    SetStatus(kBtrfsBad);
    return false;
  }
  if (onNodeRead_) onNodeRead_(*node, child_, childLevel);
  return Push(std::move(node), child_.blockptr);
}

bool BtrfsTreePath::Next(bool crossing) {
  atRoot_ = false;
  if (depth_ < 0 || status_ == kFsAborted) {
    SetStatus(kBtrfsNoPosition);
    return false;
  }
  for (;;) {
    BtrfsPathLevel& l = levels_[size_t(depth_)];
    if (l.index < Limit(l)) {
      ++l.index;
      if (l.internal && l.node->level == 1) ++l.leavesCounted;
    }
    if (l.index >= Limit(l)) {
      if (!crossing || depth_ == 0) {
        child_ = {};
        return false;
      }
      // The finished node's count moves to its parent, whose index the next turn of the loop
      // advances. The root is never reported, as the walk ends there.
      if (onNodeDone_) onNodeDone_(*l.node, l.logical);
      const uint64_t counted = l.leavesCounted;
      --depth_;
      levels_[size_t(depth_)].leavesCounted += counted;
      continue;
    }
    BtrfsItem it;
    if (!BtrfsNodeItem(*l.node, uint32_t(l.index), it)) continue;
    if (l.internal) {
      const BtrfsKeyPtr p = BtrfsKeyPtrRead(it.data);
      if (p.blockptr == 0) continue;
      if (!PointerUsable(p)) {
        SetStatus(kBtrfsBad);
        continue;
      }
    }
    SetCurrent();
    return true;
  }
}

bool BtrfsTreePath::Step(bool crossing) {
  if (depth_ < 0 || status_ == kFsAborted) {
    SetStatus(kBtrfsNoPosition);
    return false;
  }
  if (levels_[size_t(depth_)].internal) {
    if (Descend()) return true;
    // With crossing, a child that cannot be entered is given up and the walk goes on at the next
    // pointer, so a bad block costs only its subtree.
    if (!crossing || status_ == kFsAborted) return false;
  }
  return Next(true);
}

void BtrfsTreePath::Rewind() {
  if (!levels_[0].node) return;
  // Without this, the pointers of a new walk would be refused as not above the old greatest key.
  havePointerKey_ = false;
  depth_ = -1;
  Push(levels_[0].node, levels_[0].logical);
}

bool BtrfsTreePath::Search(const BtrfsSearchKey& key, bool fromRoot) {
  if (status_ == kFsAborted) return false;
  if (fromRoot) Rewind();
  if (depth_ < 0) {
    SetStatus(kBtrfsNoPosition);
    return false;
  }
  while (levels_[size_t(depth_)].internal)
    if (!DescendToward(key)) return false;
  return SearchLeaf(key);
}

// The first item of the current node, from its index on, that the key does
// not sort after, or -1; before: the last one the key sorts after, or -1.
// Halving needs every key in order; a damaged node is scanned item by item.
int32_t BtrfsTreePath::FirstNotBelow(const BtrfsSearchKey& key, int32_t& before) const {
  const BtrfsPathLevel& l = levels_[size_t(depth_)];
  const int32_t limit = Limit(l);
  BtrfsItem it;
  before = -1;
  if (!l.node->ordered) {
    for (int32_t i = l.index; i < limit; ++i) {
      if (!BtrfsNodeItem(*l.node, uint32_t(i), it)) continue;
      if (BtrfsKeyCompare(key, it.key) <= 0) return i;
      before = i;
    }
    return -1;
  }
  // With offsets 0, 2, 4 and key 3, middle 1 is below and low becomes 2, then middle 2 is not and
  // high becomes 2. The result is 2, and before is 1.
  int32_t low = l.index;
  int32_t high = limit;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    BtrfsNodeItem(*l.node, uint32_t(middle), it);
    if (BtrfsKeyCompare(key, it.key) > 0)
      low = middle + 1;
    else
      high = middle;
  }
  if (low > l.index) before = low - 1;
  return low < limit ? low : -1;
}

// Into the last pointer whose subtree starts before the key (or at it, for
// a key that names one item); the first one when the key sorts before all.
bool BtrfsTreePath::DescendToward(const BtrfsSearchKey& key) {
  int32_t before = -1;
  const int32_t at = FirstNotBelow(key, before);
  int32_t chosen = before;
  if (at >= 0) {
    BtrfsItem it;
    BtrfsNodeItem(*levels_[size_t(depth_)].node, uint32_t(at), it);
    // When the key leaves parts open, matching items may already begin in the leaf before an equal
    // pointer, so only a precise key goes straight in.
    const bool followEqual = key.exact && key.Precise() && BtrfsKeyCompare(key, it.key) == 0;
    if (chosen < 0 || followEqual) chosen = at;
  }
  if (chosen < 0) return false;  // nothing left of this node
  levels_[size_t(depth_)].index = chosen;
  SetCurrent();
  return Descend();
}

// Scans for the first item not below the key, going on into the next
// leaves; items open under the key may begin in one leaf and end in another.
bool BtrfsTreePath::SearchLeaf(const BtrfsSearchKey& key) {
  std::optional<Position> earlier;  // on the last item below the key, in a leaf already left
  for (;;) {
    BtrfsPathLevel& l = levels_[size_t(depth_)];
    int32_t before = -1;
    int32_t i = FirstNotBelow(key, before);
    if (i >= 0) {
      BtrfsItem it;
      BtrfsNodeItem(*l.node, uint32_t(i), it);
      const int c = BtrfsKeyCompare(key, it.key);
      // On a mismatch the item below wins, from this leaf or the saved one. With both flags set
      // and nothing below, the item above is taken.
      if (c != 0 && key.atOrBefore && (before >= 0 || earlier)) {
        if (before < 0) {
          Restore(*earlier);
          return true;
        }
        i = before;
      } else if (c != 0 && !key.atOrAfter) {
        return false;
      }
      l.index = i;
      SetCurrent();
      return true;
    }
    // Standing on the last lower item lets the next step leave this leaf, and the saved place
    // serves if the following leaf starts beyond the key.
    if (before >= 0) {
      l.index = before;
      SetCurrent();
      earlier = Save();
    }
    if (!NextLeafItem()) {
      if (status_ == kFsAborted || !key.atOrBefore || !earlier) return false;
      Restore(*earlier);
      return true;
    }
  }
}

bool BtrfsTreePath::NextLeafItem() {
  if (!Next(true)) return false;
  while (!AtLeaf())
    if (!Step(true)) return false;
  return true;
}

BtrfsTreePath::Position BtrfsTreePath::Save() const { return {levels_, depth_, havePointerKey_, lastPointerKey_}; }

// The greatest pointer key goes back too, or pointers seen after the saved place would be refused
// when the walk continues.
void BtrfsTreePath::Restore(const Position& p) {
  levels_ = p.levels;
  depth_ = p.depth;
  havePointerKey_ = p.havePointerKey;
  lastPointerKey_ = p.lastPointerKey;
  SetCurrent();
}

uint64_t BtrfsTreePath::Progress() const { return depth_ < 0 ? 0 : ProgressAt(0); }

// Scales the leaves counted so far to the whole node, rounded to nearest. On the second of 2
// pointers, with 3 leaves passed and 3 below, it gives ((3 + 3) * 2 + 1) / 2 = 6.
uint64_t BtrfsTreePath::ProgressAt(int d) const {
  const BtrfsPathLevel& l = levels_[size_t(d)];
  const uint64_t count = l.node->ItemLimit();
  if (d == depth_ || l.node->level < 2) return count;
  const uint64_t below = ProgressAt(d + 1);
  const uint64_t position = uint64_t(l.index) + 1;
  return ((l.leavesCounted + below) * count + position / 2) / position;
}

}  // namespace zova
