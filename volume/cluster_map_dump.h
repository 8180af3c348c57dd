#pragma once
// The dump of one file's extents to a virtual RAID: the device byte ranges
// of the file open in the editor, kept sorted and disjoint, handed to the
// dump service (installed through the cluster-map hooks), which copies them
// (or, with hole, leaves a hole in their place) and writes the definition of
// a virtual device of the source's size.
#include <cstdint>
#include <vector>

#include "base/command_ids.h"
#include "volume/cluster_map_hooks.h"
#include "volume/fs_view.h"

namespace zova {

// Adds [start, end) to sorted, disjoint ranges: one that touches or overlaps
// the range before it extends that one, one that reaches into the next is
// cut at its start, and one with the start of a kept range is dropped.
void ExtentRangesAdd(std::vector<ByteRange>& ranges, ByteRange range);
// The device ranges of the runs of the file.
std::vector<ByteRange> FileRefDeviceRanges(const FileRef& file);
// Commands 13856 (hole false) and 13857 (hole true) on the tree's editor file.
void FsViewDumpToVirtualRaid(FsView& view, void* owner, bool hole);

}  // namespace zova
