#pragma once
// The facts of the tree derived from its content: the content groups of every
// node ("normal", "removed", "found", "found removed" at or below it), the
// removed state, date ranges, and the loaded and empty state of folders.
#include <cstdint>

#include "volume/vfs_tree.h"

namespace zova {

// Adds the content groups of bits (bits & 0xF000) to the node and upward,
// stopping where they are already held; with 0x2 in bits also clears
// "empty" on the way.
void VfsNodeSetFlagsUp(VfsTree& tree, int32_t node, uint32_t bits);
// Recomputes the groups within mask from the children and entries, upward.
void VfsNodeSetGroupFlags(VfsTree& tree, int32_t node, uint32_t mask);
// OR of flags & mask over the node and its ancestors; 0 out of range.
uint32_t VfsAncestorFlags(const VfsTree& tree, int32_t node, uint32_t mask);
bool VfsNodeIsRemoved(const VfsTree& tree, int32_t node);
bool VfsItemIsRemoved(const VfsTree& tree, VfsItemId id);
// Widens the node's date range by the pair (a node without content or dates
// takes the pair).
void VfsNodeMergeDates(VfsTree& tree, int32_t node, const VfsDatePair& dates);

// An alias answers for its target.
bool VfsNodeHasContent(const VfsTree& tree, int32_t node);
// The directory tree's expander: 0 none (alias, or known empty), 1 has
// rows, 2 not known yet.
int32_t VfsNodeState(const VfsTree& tree, int32_t node);
// Marks a node loaded after its children were read; empty folders and
// ancestors holding only empty folders get "empty".
bool VfsNodeRefresh(VfsTree& tree, int32_t node);
// Forgets what was loaded below a node so that it is read again: entries
// dropped, children detached as nameless placeholders, cached records gone.
bool VfsNodeClearListing(VfsTree& tree, int32_t node);

// Frees the names of a node's named entries (when it owns any).
void VfsFreeEntryNames(VfsTree& tree, int32_t node);

}  // namespace zova
