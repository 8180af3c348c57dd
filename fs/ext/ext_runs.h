#pragma once
// How the block-map and extent walks put a file's blocks into its run list
// (file blocks to blocks of the volume).
#include <cstdint>

#include "volume/extent_list.h"
#include "volume/fs_status.h"

namespace zova {

// One run of a block map or extent. An uninitialised extent (length above
// 32768) keeps its start negated, so that reads give zeros and the cluster
// map still finds its blocks; at a start of at most 2 it has no place
// (kRunHole). Unless noGapFill, a gap before fileBlock is first filled with a
// run that reads as zeros. False when nothing was added (length 0, or the
// run overlaps one held).
bool ExtAddBlockRun(ExtentList& list, FsStatus status, bool noGapFill, int64_t fileBlock, int64_t startBlock,
                    int64_t length);

}  // namespace zova
