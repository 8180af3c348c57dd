#pragma once
// The raw-results folder ($Raw, node 6) of a volume: the files the signature
// search of the device scan found, one folder per category and one per file
// type, in the search's display order, narrowed by the volume's raw filter
// to what its file system does not account for. Each entry names a found
// file by its index, carries bit 31 of its word when no end was settled, and
// holds its class in bits 28-30 of its name reference: 2 an end marker ended
// it, 3 its marker was not found, 4 broken, 5 an entry of a linked type, 1
// anything else. In the debug-features mode a type's node goes on with the
// entries of its linked type (its end markers), their indexes continuing
// after the type's own count.
#include <cstdint>

#include "volume/raw_filter.h"

namespace zova {

struct DeviceObject;
class DeviceScanResults;
class VolumePanel;

constexpr uint32_t kRawEntryNoEnd = 0x80000000u;
constexpr int32_t kRawClassShift = 28;

// How a run of the filter went.
enum class RawFilterOutcome : uint8_t {
  kRefused,   // busy, the dialog cancelled, or the cluster map is to be built first
  kEmpty,     // nothing to list: no scan, or no raw results
  kAborted,   // the build was stopped; the folder is partly built
  kComplete,  // the folder was built
};

// VolumeRawFilterRun: (re)builds the raw-results folder, first asking for the
// filter when ask is set. An option that needs the cluster map while the
// view has none posts Build Cluster Map with Filter Raw Results to come back.
RawFilterOutcome VolumeRawFilterRun(VolumePanel& volume, void* owner, bool ask);

// The parameters of the "Minimum Raw results" mode for the volume.
RawFilterRecord VolumeRawFilterDefaults(const VolumePanel& volume);

// Whether a found file starting at the byte position passes the filter's
// cluster test; limit: a position its end cannot pass (0 none).
bool VolumeRawClusterTest(const VolumePanel& volume, int64_t start, int64_t& limit);

// RawLinkedType: the linked type whose entries continue the type's, or 0:
// none when the type is linked itself or its linked type holds no entries.
int32_t RawLinkedType(const DeviceScanResults& scan, const DeviceObject* device, int32_t type);

// The end a listed raw file cannot pass under the filter: the next used
// cluster of the map when the filter truncates there (0 none).
int64_t VolumeRawTruncateLimit(const VolumePanel& volume, int64_t start);

// Builds the folder: the number of files listed; aborted when the user
// stopped it (the interrupted type emptied). A folder built before is
// rebuilt only after VolumeRawFilterRun cleared it.
int64_t VolumeBuildRawFolder(VolumePanel& volume, bool& aborted);

}  // namespace zova
