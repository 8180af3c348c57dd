#pragma once
// Building the tree: every object a volume finds is handed to VfsInsertNode
// with its own key. The tree decides whether it is already known (same key,
// a compatible folder, the same name), whether the sighting improves the
// known node (a live copy of a removed object, a long name for a DOS name),
// or whether a new node, a superseded duplicate or an alias in another
// folder is needed. Nodes are found again by key through the key indexes.
//
// Key order: key 1, key 2, for aliases the parent, then superseded after
// live and removed after present.
#include <cstdint>
#include <vector>

#include "volume/vfs_tree.h"

namespace zova {

// Insertion options.
constexpr uint32_t kVfsInsertAlwaysNew = 0x1;  // no search for an existing node
constexpr uint32_t kVfsInsertTakeOver = 0x2;  // a live object takes over a removed node of its key
constexpr uint32_t kVfsInsertAsEntry = 0x8;  // a further sighting becomes a named entry of the known node's folder
constexpr uint32_t kVfsInsertMatchName = 0x20;  // candidates must also match by one of their names
constexpr uint32_t kVfsInsertLongName = 0x40;  // a long name replaces the DOS name of the same object
constexpr uint32_t kVfsInsertAnyExisting = 0x80;  // any node of the key is returned unchanged
constexpr uint32_t kVfsInsertFillPlaceholder = 0x100;  // a placeholder is filled even when it has a name
constexpr uint32_t kVfsInsertKeepCandidate = 0x200;  // a candidate that would get a new node is returned
constexpr uint32_t kVfsInsertNameRef = 0x800;  // the name is given as a name-store reference

struct VfsNodeRequest {
  int32_t parent = -1;  // chooses among nodes of the key and keys aliases; nothing is attached
  int32_t key1 = 0;
  int32_t key2 = 0;
  int32_t code = 0;
  int32_t value = 0;
  uint32_t flags = 0;
  const VfsName* name = nullptr;
  VfsNameRef nameRef = 0;  // with kVfsInsertNameRef; the new node takes it over
  const VfsDatePair* dates = nullptr;
  uint32_t options = 0;
};

struct VfsInsertResult {
  int32_t node = -1;  // -1 only when an alias could not be made
  bool created = false;  // a new node was made for this object
};

// The lower bound of the key in the main index (the flags' bits 0x1 and 0x10
// take part, the parent as -1).
VfsKeyIndex::Pos VfsKeyIndexSearch(VfsTree& tree, int32_t key1, int32_t key2, uint32_t flags);
int32_t VfsFindByKey(const VfsTree& tree, const VfsKeyIndex& index, int32_t key1, int32_t key2);
int32_t VfsFindByKeyDefault(VfsTree& tree, int32_t key1, int32_t key2);
// The exact key, else the first node of key 1 with content that is not
// superseded, else -1.
int32_t VfsFindByKeyOrFirst(VfsTree& tree, int32_t key1, int32_t key2);
// The live nodes of the key, the preferred one first: the given one, or the
// first whose code is `code`, or a placeholder whose first child or entry
// has that code.
std::vector<int32_t> VfsListNodesByKey(const VfsTree& tree, const VfsKeyIndex& index, int32_t key1, int32_t key2,
                                       int32_t preferred, int32_t code);

VfsInsertResult VfsInsertNode(VfsTree& tree, VfsKeyIndex& index, const VfsNodeRequest& request);
// On the current index.
VfsInsertResult VfsAddNamedNode(VfsTree& tree, const VfsNodeRequest& request);
int32_t VfsAddNode(VfsTree& tree, int32_t key1, int32_t key2, int32_t code, int32_t value, uint32_t flags);
// A placeholder of the key.
int32_t VfsAddNodeSimple(VfsTree& tree, int32_t key1, int32_t key2, uint32_t flags, const VfsName* name);

// Moves a node to another key; refuses fixed and virtual nodes, nodes not in
// the main index, and a key a live node already holds.
bool VfsNodeRekey(VfsTree& tree, int32_t node, int32_t key1, int32_t key2);

// Merges a private index of the volume into the main one, joining
// duplicates; checkDates asks for the date test of the merge.
void VfsMergeKeyIndex(VfsTree& tree, VfsKeyIndex& index, bool checkDates);

// Shared by insertion and merging.
bool VfsNamesEqual(const VfsName& a, const VfsName& b);
// <0, 0, >0 as the node orders before, at or after the key.
int VfsCompareNodeKey(const VfsTree& tree, int32_t node, int32_t key1, int32_t key2, uint32_t flags, int32_t parent);
bool VfsSameKey(const VfsTree& tree, int32_t a, int32_t b);

}  // namespace zova
