#pragma once
// Entries inserted into a directory's $I30 index: at the place the name
// collates to, in a leaf; a node that overflows splits, its upper half
// moving to a new block and the entry between going up, up to the root,
// whose entries all move to a new block when it overflows (the tree grows a
// level). A node split is written after the parent that names its new
// half, so that a failure half-way leaves every entry reachable.
#include <cstdint>
#include <vector>

#include "fs/ntfs/ntfs_index.h"
#include "fs/ntfs/ntfs_index_nodes.h"

namespace zova {

// Inserts entry where the cursor, opened on its name, shows it belongs;
// kFsExists when the name collates equal to an entry there.
FsStatus NtfsInsertAtCursor(NtfsIndexEdit& edit, NtfsIndexCursor& c, std::vector<uint8_t> entry);
// The same from the root.
FsStatus NtfsInsertByKey(NtfsIndexEdit& edit, std::vector<uint8_t> entry);
// Inserts entry before the entry at the path's last node and carries
// splits up the path.
FsStatus NtfsInsertEntryUp(NtfsIndexEdit& edit, NtfsIndexPath& path, std::vector<uint8_t> entry);

}  // namespace zova
