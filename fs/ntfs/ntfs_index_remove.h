#pragma once
// Entries removed from a directory's $I30 index. A leaf entry is cut out;
// a node left empty is given back and the entry that pointed to it goes
// down into a leaf again. An entry with a sub-node gives its place to its
// in-order predecessor. Blocks given back are only marked free when the
// operation ends (NtfsIndexEditFinish).
#include "fs/ntfs/ntfs_index_nodes.h"

namespace zova {

// Removes the entry at the path's last node.
FsStatus NtfsRemoveEntry(NtfsIndexEdit& edit, NtfsIndexPath& path);

}  // namespace zova
