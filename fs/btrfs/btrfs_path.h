#pragma once
// A cursor over one Btrfs B-tree: it searches by key and steps through
// key pointers and leaf items in key order, reading each child once per
// visit and checking it against the pointer that names it (address,
// generation, level, first key, checksum). Damaged trees cannot make it
// loop: children sit exactly one level below their parent (so a path is at
// most eight blocks long), a pointer back onto the path is skipped, and so
// is a pointer whose key is not above every pointer stood on before. A
// child must begin with its pointer's key, so no block is entered twice in
// one walk: shared and cyclic pointers cost one visit, not one per path.
#include <array>
#include <cstdint>
#include <functional>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {

class BtrfsChunkMapper;

struct BtrfsPathLevel {
  BtrfsNodeRef node;
  uint64_t logical = 0;
  bool internal = false;
  int32_t index = 0;
  uint64_t leavesCounted = 0;  // level-1 pointers passed below this level, for progress
};

class BtrfsTreePath {
 public:
  // A child read on the way down: the node, the pointer that named it, its level.
  using NodeReadFn = std::function<void(const BtrfsNode&, const BtrfsKeyPtr&, int)>;
  // A node the walk has finished, with its logical address.
  using NodeDoneFn = std::function<void(const BtrfsNode&, uint64_t)>;

  // Blocks are mapped through the mapper, or the parameters' system chunk
  // array without one; source, params and mapper outlive the path.
  BtrfsTreePath(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsChunkMapper* mapper);

  // Stands on the root's first item; false (status) when it has none.
  bool Init(BtrfsNodeRef root);
  // Positions as the key asks (see BtrfsSearchKey); from the root, or on
  // from the current position.
  bool Search(const BtrfsSearchKey& key, bool fromRoot);
  // The next item of the current level; with crossing, climbing out of
  // finished nodes into their parents.
  bool Next(bool crossing);
  // The next key pointer or leaf item in tree order, descending.
  bool Step(bool crossing);
  void Rewind();
  // An estimate of the tree's leaves.
  uint64_t Progress() const;

  void SetNodeReadCallback(NodeReadFn fn) { onNodeRead_ = std::move(fn); }
  void SetNodeDoneCallback(NodeDoneFn fn) { onNodeDone_ = std::move(fn); }

  FsStatus status() const { return status_; }
  bool AtLeaf() const { return depth_ >= 0 && !levels_[size_t(depth_)].internal; }
  bool AtRoot() const { return atRoot_; }
  // The current item: a leaf item, or a key pointer (data the pointer).
  const BtrfsItem& item() const { return item_; }
  // The current key pointer; blockptr 0 in a leaf.
  const BtrfsKeyPtr& child() const { return child_; }
  const BtrfsNodeRef& node() const { return levels_[size_t(depth_)].node; }
  uint64_t nodeLogical() const { return levels_[size_t(depth_)].logical; }
  int32_t index() const { return levels_[size_t(depth_)].index; }

 private:
  static constexpr int kMaxDepth = kBtrfsMaxLevel + 1;
  struct Position;

  void SetStatus(FsStatus s);
  bool Push(BtrfsNodeRef node, uint64_t logical);
  void SetCurrent();
  bool Descend();
  bool ChildCached(int childLevel) const;
  bool PointerUsable(const BtrfsKeyPtr& p) const;
  int32_t FirstNotBelow(const BtrfsSearchKey& key, int32_t& before) const;
  bool DescendToward(const BtrfsSearchKey& key);
  bool SearchLeaf(const BtrfsSearchKey& key);
  bool NextLeafItem();
  Position Save() const;
  void Restore(const Position& p);
  uint64_t ProgressAt(int depth) const;

  BtrfsBlockSource& source_;
  const BtrfsParams& params_;
  BtrfsChunkMapper* mapper_;
  std::array<BtrfsPathLevel, kMaxDepth> levels_;
  int depth_ = -1;
  BtrfsItem item_;
  BtrfsKeyPtr child_;
  bool havePointerKey_ = false;
  BtrfsKey lastPointerKey_;  // the greatest key pointer stood on since the root
  FsStatus status_ = kFsOk;
  bool atRoot_ = false;
  NodeReadFn onNodeRead_;
  NodeDoneFn onNodeDone_;
};

}  // namespace zova
