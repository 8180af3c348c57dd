#pragma once
// Marks: a folder is marked as a whole (0x400), partly marked (0x200:
// something below it is) or not; an entry is marked by bit 27 of its word,
// which counts only inside a partly marked folder. A mark counts only while
// every node above it is marked or partly marked, so marking or unmarking
// keeps the ancestors right without visiting whole subtrees.
#include <cstdint>

#include "volume/vfs_tree.h"

namespace zova {

// Mark states.
constexpr int32_t kVfsUnmarked = 0;
constexpr int32_t kVfsWhollyMarked = 1;
constexpr int32_t kVfsPartlyMarkedState = 2;
constexpr int32_t kVfsInvalidItem = -1;
constexpr int32_t kVfsInvalidSpecialFolder = -2;  // nodes 1, 2 and 7 when not valid

enum class VfsMarkMode : int32_t { Mark = 0, Unmark = 1, Toggle = 2 };

// The mark state of a node; that of node 0 tells whether anything is marked.
int32_t VfsNodeMarkKind(const VfsTree& tree, int32_t node);
int32_t VfsItemMarkKind(const VfsTree& tree, VfsItemId id);
// entry -1: the node itself. Invalid items are left alone.
void VfsMarkItemCore(VfsTree& tree, int32_t node, int32_t entry, VfsMarkMode mode);
void VfsSelectItem(VfsTree& tree, VfsItemId id, VfsMarkMode mode);
// Unmarking (or toggling what is marked) acts on node 0; marking marks the
// top-level folders above the fixed nodes (and "$Raw" on the raw-search
// volume).
void VfsSelectRoots(VfsTree& tree, VfsMarkMode mode);
// The content groups of what is marked at or below a node, plus 0x4 unless a
// folder marked as a whole is not known to be empty.
uint32_t VfsNodeMarkState(const VfsTree& tree, int32_t node);

struct VfsSingleMark {
  VfsItemId item;
  bool whole = false;  // everything from the item's folder down counts as marked
  bool folderOrLink = false;  // a folder or a linked entry was among the candidates
  bool reached = false;  // the search stood on the stop node
};
// The one marked item below a node, followed down while exactly one
// candidate is marked at each level (not beyond the stop node).
VfsSingleMark VfsSingleMarkedItem(const VfsTree& tree, bool whole, int32_t node, int32_t stopNode);
// Sets or clears "expanded" on a node and everything below it (node 0 keeps
// it).
void VfsMarkSubtree(VfsTree& tree, int32_t node, bool on);

}  // namespace zova
