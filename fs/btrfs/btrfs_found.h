#pragma once
// The tree blocks the Btrfs scanner found on the device, as the volume
// works them into its folders: the found nodes of the volume's file system,
// which of them the walk of the live trees reached, how the found internal
// nodes link the others as their children, and the order in which the
// found leaves the walk did not reach are worked (each chain of an
// unreached parent in key order, then the orphan leaves), second copies of
// a leaf after the leaves they copy.
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_node.h"

namespace zova {

class ScanModule;
struct BtrfsParams;

struct BtrfsFoundNode {
  int64_t position = 0;  // device byte position
  uint64_t logical = 0;
  uint64_t generation = 0;
  uint64_t owner = 0;  // tree id
  BtrfsKey firstKey;
  int32_t group = -1;  // the scanner's file system
  uint8_t level = 0;
  uint8_t sizeShift = 0;  // 0: the volume's size
};

// The found nodes; a node's index is its sequence value (the scanner's
// order). The marks are the assembly's: which nodes the walk reached and
// which found parent claimed each node.
class BtrfsFoundNodes {
 public:
  static constexpr int32_t kWalked = -2;

  // Takes the scanner's nodes; the found volume is the scanner's file
  // system of the parameters' ids (by the file-system id alone when the
  // chunk-tree id matches none). Without one no node is taken: a device
  // may hold more than one Btrfs.
  void Load(const ScanModule& scan, const BtrfsParams& params);
  // For tests: nodes given directly, all of the found volume 0.
  void Assign(std::vector<BtrfsFoundNode> nodes);
  int32_t Count() const { return int32_t(nodes_.size()); }
  const BtrfsFoundNode& At(int32_t n) const { return nodes_[size_t(n)]; }
  int32_t foundVolume() const { return foundVolume_; }

  // The node at that device position with that logical address, owner and
  // level, or -1.
  int32_t BtrfsFoundFind(uint8_t level, int64_t position, uint64_t logical, uint64_t owner) const;
  bool BtrfsFoundInVolume(int32_t n) const { return nodes_[size_t(n)].group == foundVolume_; }
  // The owners of the volume's found nodes that are file-system trees, in
  // ascending order.
  std::vector<uint64_t> FsTreeIds() const;
  // The nodes of one owner, in the scanner's order.
  std::span<const int32_t> OfOwner(uint64_t owner) const;

  // The mark of node n: 0 not reached, kWalked reached by the walk, p + 1
  // claimed by found parent p.
  int32_t Used(int32_t n) const { return used_[size_t(n)]; }
  void SetUsed(int32_t n, int32_t mark) { used_[size_t(n)] = mark; }
  // Marks the node the walk read (when it is a found node); its index or -1.
  int32_t MarkWalked(const BtrfsNode& node);

 private:
  std::vector<BtrfsFoundNode> nodes_;
  std::vector<int32_t> byPosition_;
  std::vector<int32_t> byOwner_;
  std::vector<int32_t> used_;
  int32_t foundVolume_ = -1;
};

// A found leaf to work, and whether it is a second copy of the leaf worked
// before it.
struct BtrfsFoundLeaf {
  int32_t node = -1;
  bool secondCopy = false;
};

// Reads found node n and verifies it against what the scanner saw; null
// when it does not verify. Status kFsAborted ends the phase.
using BtrfsFoundReadFn = std::function<BtrfsNodeRef(int32_t n, FsStatus& status)>;
// Works a found leaf; false ends the phase (a user abort).
using BtrfsFoundWorkFn = std::function<bool(const BtrfsFoundLeaf& leaf)>;

// The found list of one tree.
class BtrfsFoundTree {
 public:
  BtrfsFoundTree(BtrfsFoundNodes& nodes, uint64_t tree);
  // The count of the tree's found leaves.
  int32_t BtrfsFoundListInit();
  // An internal found node the walk reached: its children among the found
  // nodes (second copies of what the walk read) become its own.
  void BtrfsFoundLinkNode(int32_t n, const BtrfsNode& node);
  // Links the found internal nodes the walk did not reach, then works the
  // chains of unreached parents and the orphan leaves. False on an abort.
  bool BtrfsFoundTreeProcess(const BtrfsFoundReadFn& read, const BtrfsFoundWorkFn& work);

 private:
  struct ChildList {
    int32_t parent = -1;
    std::vector<int32_t> children;
  };
  bool Linked(int32_t n) const;
  void ReadChildren(int32_t parent, const BtrfsNode& node);
  void MatchChild(int32_t parent, const BtrfsKeyPtr& pointer, uint8_t level);
  bool LinkCheck(int32_t parent, int32_t candidate) const;
  void Chain(int32_t parent, std::vector<int32_t>& leaves, std::unordered_set<int32_t>& chained) const;
  bool WorkLeaves(const std::vector<int32_t>& leaves, const BtrfsFoundWorkFn& work) const;
  bool SameLeaf(int32_t a, int32_t b) const;
  int32_t LowerBound(uint64_t logical, uint64_t generation, uint8_t level, const BtrfsKey& key) const;

  BtrfsFoundNodes& nodes_;
  uint64_t tree_;
  std::vector<int32_t> order_;  // the tree's nodes by (logical, generation, level, first key)
  std::vector<ChildList> lists_;
  std::unordered_map<int32_t, int32_t> listOf_;  // found node -> its child list
  int32_t walkLists_ = 0;  // lists made for nodes the walk reached
};

// The found leaves of a tree as the root of a tree of one level: a node of
// level 1, held in memory, whose key pointers name the leaves in key order
// (of leaves with one first key the newest). Inodes the live tree lacks are
// read through it. Null without leaves.
BtrfsNodeRef BtrfsFoundTreeRoot(uint64_t tree, std::vector<BtrfsNodeRef> leaves);

}  // namespace zova
