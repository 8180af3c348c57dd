#pragma once
// Names, captions and paths of a tree's nodes and entries, and the default
// entry record of an item. Out-of-range nodes and entries are answered, never
// trapped: captions become empty, paths "\". Every writer takes the most
// characters it may write (the buffer holds one more for the NUL) and
// returns the characters written.
#include <cstdint>

#include "base/message_ids.h"
#include "volume/vfs_tree.h"

namespace zova {

// Paths show at most this many levels, cut with "..." in front.
constexpr int32_t kVfsPathMaxLevels = 256;

// Under the update bracket; a null name leaves the node nameless.
void VfsSetNodeName(VfsTree& tree, int32_t node, const VfsName* name);
void VfsSwapNodes(VfsTree& tree, int32_t a, int32_t b, bool withDates);

// The title of a node: the volume's names for node 0, fixed texts for nodes
// 1, 2 and 8, else the node's name (a nameless alias shows its target) or
// its synthetic name. dates (when given) gets the node's date pair.
int32_t VfsNodeCaption(VfsTree& tree, int32_t node, char16_t* out, VfsDatePair* dates, int32_t capacity);
int32_t VfsNodeName(VfsTree& tree, int32_t node, char16_t* out, int32_t capacity);
// The name as titles, paths and rows show it: control characters in caret
// notation.
int32_t VfsNodeShownName(VfsTree& tree, int32_t node, char16_t* out, int32_t capacity);
// The own name of a named entry (value gets its value; -1 for other items).
int32_t VfsEntryName(const VfsTree& tree, VfsItemId id, char16_t* out, int32_t* value, int32_t capacity);
// The backslash-separated path below node 0, with or without the node.
int32_t VfsNodePath(VfsTree& tree, int32_t node, char16_t* out, bool includeNode, int32_t capacity);
// An entry's path is that of its folder, the folder included.
int32_t VfsItemPath(VfsTree& tree, VfsItemId id, char16_t* out, bool includeNode, int32_t capacity);
// Zeroes recordSize bytes and describes the item from the tree alone: "?"
// for an entry, a folder with the node's dates and caption for a node.
void VfsDefaultItemEntry(VfsTree& tree, VfsItemId id, VfsEntryRecord* record, int32_t recordSize);

}  // namespace zova
