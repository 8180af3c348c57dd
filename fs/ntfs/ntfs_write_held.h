#pragma once
// The one road by which the NTFS write tools change a volume: into the
// device's change overlay, as changes of the held set of the running tool
// (the reader's changeSet), never straight to the disk. Reads of the volume
// see them at once; they reach the disk only when the user applies the
// device's changes, and until then the whole run can be undone or
// discarded. Every range is checked to lie inside the volume first.
#include <cstdint>

#include "fs/ntfs/ntfs_reader.h"

namespace zova {

// The tag the tools' changes carry in the overlay.
constexpr uint16_t kNtfsToolChangeTag = 4800;

// count bytes at byte volumePos of the volume; kFsNotSupported outside a
// tool run.
FsStatus NtfsHeldWrite(NtfsReader& reader, int64_t volumePos, const uint8_t* data, uint32_t count);

// count bytes at byte pos of a non-resident attribute (a loaded group head)
// through its runs. Every cluster written must be mapped (kFsNotMapped for
// a hole or a sparse run), inside the volume (kFsPastRegion), and marked in
// use in the volume bitmap (kFsDamaged); a write past the mapped runs is
// kFsPastRegion. All of it is checked before anything is written.
FsStatus NtfsAttrHeldWrite(NtfsReader& reader, const NtfsAttrEntry& head, const uint8_t* data, int32_t count,
                             int64_t pos);

// The unnamed $DATA of $Bitmap, loaded; null when the reader has none.
NtfsAttrEntry* NtfsVolumeBitmapData(NtfsReader& reader);
// Whether every cluster of [lcn, lcn + count) is marked in use.
FsStatus NtfsClustersInUse(NtfsReader& reader, int64_t lcn, int64_t count, bool& inUse);

}  // namespace zova
