#pragma once
// Hanging nodes under folders, showing one object in several folders through
// alias nodes, and adding a folder's plain files as listing entries. Each
// keeps the content groups, the loaded and empty state and the dates of the
// ancestors up to date.
#include <cstdint>

#include "volume/vfs_insert.h"

namespace zova {

// What an alias carries of the object it shows.
struct VfsLinkDetails {
  int32_t code = kVfsCodePlaceholder;
  int32_t value = 0;
  uint32_t flags = 0;
  const VfsName* name = nullptr;
  const VfsDatePair* dates = nullptr;
};

// At a position of the parent's children (-1 or beyond the end: at the end).
// False when the node already has a parent; a node that is an ancestor of
// the parent is linked there through an alias instead (position -1 only).
bool VfsAttachNode(VfsTree& tree, int32_t parent, int32_t position, int32_t node);
bool VfsAttachChild(VfsTree& tree, int32_t parent, int32_t node);
// False when the node is not a child of the parent. The ancestors' groups
// are left for the caller (VfsNodeSetGroupFlags).
bool VfsDetachNode(VfsTree& tree, int32_t parent, int32_t node);
// Detaches the trailing children above the fixed nodes and drops the
// entries.
void VfsDropChildren(VfsTree& tree, int32_t node);

// After a whole-volume pass: every node but the virtual ones counts as
// loaded and is refreshed, and folders whose parent was never seen (the
// root folder among them, and a non-empty "$NonameFiles") hang under the
// volume node.
void VfsSettleAssembledTree(VfsTree& tree);

// Shows the node also under parent through an alias. True when the alias
// was attached there now (or the node's own parent is that folder).
bool VfsLinkFoundNode(VfsTree& tree, int32_t parent, int32_t node, const VfsLinkDetails& details);
bool VfsLinkFoundNodeSimple(VfsTree& tree, int32_t parent, int32_t node);
// A placeholder for the key, linked under parent.
VfsInsertResult VfsAddAndLinkNode(VfsTree& tree, int32_t parent, int32_t key1, int32_t key2,
                                  const VfsLinkDetails& details);
// An alias's target (-1 when out of range); any other node itself.
int32_t VfsResolveAlias(const VfsTree& tree, int32_t node);

// The caption argument of a new entry: a name to add to the folder's
// caption, or none (a valid entry then shows as "..."), or keep.
struct VfsEntryCaption {
  const VfsName* name = nullptr;
  bool keep = false;
};
// Appends {word, value, name reference} to the node's entries; the index of
// the new entry, or -1 for a node out of range.
int32_t VfsEntryListAdd(VfsTree& tree, int32_t node, uint32_t word, int32_t value, VfsNameRef nameRef,
                        VfsEntryCaption caption, const VfsDatePair* dates);

}  // namespace zova
