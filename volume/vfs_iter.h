#pragma once
// Walking a folder: its entries and its child nodes, entries first while
// "enumfilesfirst=" is on. Recovery and the volumes use it as
//   if (VfsIterInit(...)) do { id = VfsIterNext(...); ... } while (VfsIterCount(...));
#include <cstdint>

#include "volume/vfs_tree.h"

namespace zova {

enum class VfsIterPhase : uint8_t { Entries = 0, Children = 1 };

struct VfsIterator {
  int32_t node = 0;
  int32_t position = 0;
  VfsIterPhase phase = VfsIterPhase::Entries;
  int32_t childCount = 0;
  int32_t entryCount = 0;
};

// False for a node out of range or one with nothing to walk.
bool VfsIterInit(const VfsTree& tree, int32_t node, bool withChildren, VfsIterator& it);
// A child as {child, 0x80000000} ({node capacity, ...} when gone), an entry
// as {node, position}.
VfsItemId VfsIterNext(const VfsTree& tree, const VfsIterator& it);
// Advances; false when the walk is over.
bool VfsIterCount(const VfsTree& tree, VfsIterator& it);

}  // namespace zova
