#pragma once
// The clusters of a volume as the write tools take and give them: bits of
// the volume bitmap ($Bitmap, bit b for cluster b), the MFT zone kept free
// behind the MFT for it to grow into, and the clusters of attributes.
#include <cstdint>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

// Allocation flags.
constexpr uint32_t kNtfsAllocAtStart = 1;  // exactly at the given start
constexpr uint32_t kNtfsAllocWhole = 2;    // the whole count in one run

// Sets or clears the bits of clusters first .. first + count - 1.
FsStatus NtfsBitmapSetRange(NtfsReader& reader, bool set, int64_t count, int64_t first);
// A free run of count clusters, marked used: at the hint (first; -1 none)
// when it is free there, else the first that fits outside the MFT zone,
// else from the zone's end. On return first and count are the run.
FsStatus NtfsAllocClusters(NtfsReader& reader, int64_t& first, int64_t& count, uint32_t flags);
FsStatus NtfsFreeClusters(NtfsReader& reader, int64_t count, int64_t first);
// The free clusters of the volume; longest is the longest run of free
// whole bitmap bytes, in clusters.
int64_t NtfsCountFreeClusters(NtfsReader& reader, int64_t& longest);
// The zone: the free run right behind the MFT's last cluster, at most half
// of the volume. It stays empty when there is none.
FsStatus NtfsComputeMftZone(NtfsReader& reader);
// Once per reader: true when it can be written to ($MFT with a usable
// $DATA, $Bitmap); computes the MFT zone.
bool NtfsWriterPrepare(NtfsReader& reader);

// The clusters of one non-resident attribute (a loaded group head), or of
// every non-resident attribute of a file, given back.
FsStatus NtfsAttrFreeClusters(NtfsAttrTable& file, NtfsAttrEntry& head);
FsStatus NtfsFileFreeClusters(NtfsAttrTable& file);

}  // namespace zova
