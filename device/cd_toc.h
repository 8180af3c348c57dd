#pragma once
// A CD's table of contents through the descriptor's access method (ATAPI
// or MSCDEX), normalised so that the descriptor after the last track is the
// lead-out.
#include "device/atapi.h"
#include "device/descriptor.h"

namespace zova {

constexpr int kCdMaxTracks = 99;

// True when a usable table was read.
bool CdReadToc(const DeviceDescriptor& d, TocRecord& toc);
// The normalisation of a table read; false when it lists nothing.
bool CdTocNormalise(TocRecord& toc);

}  // namespace zova
