#pragma once
// Reading one tree block by its logical address, from whichever copy holds
// it intact: DUP and mirrored chunks keep the block more than once.
#include <cstdint>
#include <memory>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {

class BtrfsChunkMapper;

struct BtrfsBlockWhere {
  int64_t devicePosition = -1;  // -1: map the expected bytenr
  int32_t copy = -1;            // the copy to read; -1 tries every copy
};

// The block, or null. Copies are tried in order until one passes every
// check; when none does, the first that is at least the block asked for
// is given with its status (a bad checksum still parses, within bounds).
// A block running past its chunk's end carries 0x8006. Status: the
// returned node's, or why there is none.
// A sound block may be shared with the source's other readers.
BtrfsNodeRef BtrfsReadTreeBlock(BtrfsBlockSource& source, const BtrfsParams& params, BtrfsChunkMapper* mapper,
                                const BtrfsBlockExpect& expect, FsStatus& status, BtrfsBlockWhere where = {});

}  // namespace zova
