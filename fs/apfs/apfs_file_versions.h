#pragma once
// Versions of one file in the assembled view: the leaves of several
// transactions and found trees name a file again and again. A naming record
// that says no more than a listed version is dropped; one that says more
// (the inode with its first extent) completes a version of the same kind;
// one with another first block or block count is listed as a version of
// its own.
#include <cstdint>
#include <vector>

#include "fs/apfs/apfs_btree.h"

namespace zova {

struct ApfsFileVersion {
  uint64_t firstBlock = 0;  // 0: not known from the naming record
  uint64_t blocks = 0;      // ceil(size / block size); 0: not known
  uint32_t marks = 0;       // the entry's older and found marks
  int32_t value = -1;       // the listing entry's place
};

enum class ApfsVersionMerge { kDrop, kComplete, kAdd };

// What becomes of v among the known versions; kComplete names the version
// it completes in at.
ApfsVersionMerge ApfsMergeFileVersion(const std::vector<ApfsFileVersion>& known, const ApfsFileVersion& v,
                                      size_t& at);

// The first physical block of id's data from the records after its inode
// (at index) in the same leaf: the block of an extent at logical offset 0,
// else 0.
uint64_t ApfsFirstExtentBlock(const ApfsNode& leaf, uint32_t index, uint64_t id);

}  // namespace zova
