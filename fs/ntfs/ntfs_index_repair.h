#pragma once
// A directory's $I30 index rebuilt from the MFT: every name whose parent
// reference names the directory (its record number and its sequence
// number, so that names of an earlier directory in the same record stay
// out) becomes an entry of a new index. The new index is written
// completely (root, or new blocks that no node of the old index uses)
// before the directory's record switches to it; only then are the old
// blocks given back, so that a repair that fails or is stopped leaves the
// old index as it was.
#include <cstdint>
#include <vector>

#include "fs/ntfs/ntfs_attr_table.h"

namespace zova {

// The index entries of the directory's names, in the index's order. A
// record that cannot be read stops the walk with its status; a record
// whose names do not add up to its link count, or whose attributes cannot
// be had, is reported (kFsNotMapped or its status) and the walk goes on.
FsStatus NtfsReindexFromMft(NtfsAttrTable& dir, std::vector<std::vector<uint8_t>>& entries, FsStatus& reported);

// Rebuilds the index; the directory's record is written. A status reported
// by the walk is returned after the switch.
FsStatus NtfsRepairDirectory(NtfsAttrTable& dir);

}  // namespace zova
