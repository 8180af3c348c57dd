#pragma once
// A file's blocks from its inode: the block map or extent tree turned into
// runs, read through a block source.
#include <cstdint>
#include <span>

#include "fs/ext/ext_block_source.h"
#include "fs/ext/ext_params.h"
#include "volume/extent_list.h"

namespace zova {

struct ExtBlockListResult {
  bool mapped = false;  // runs were built (false for data inside the inode)
  FsStatus status = kFsOk;  // the first read error
  bool damaged = false;     // something on the way failed its checks
};

// The runs of the file whose inode bytes (at least 128) are given, as far as
// sizeLimit bytes reach (0: the whole file, and with an extent tree every
// extent, also those past the size).
ExtBlockListResult ExtBuildBlockList(ExtBlockSource& source, const ExtParams& params,
                                     std::span<const uint8_t> inode, uint64_t sizeLimit, ExtentList& list);

}  // namespace zova
