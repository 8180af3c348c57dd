#pragma once
// What the layers below the file system know of an APFS container and of an
// APFS volume.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Their type codes, as partitions, modules, readers and volumes carry them.
constexpr FsTypeCode kFsApfsContainer = 7;
constexpr FsTypeCode kFsApfsVolume = 8;
// Its scanner's kind in the device scan.
constexpr int32_t kApfsScanKind = 8;
// Its header's kind in the disk editor's search for special sectors.
constexpr int32_t kApfsContainerSpecialSectorKind = 9;  // "AppleNX Container Header"

extern const FsFacts kApfsContainerFacts;
extern const FsFacts kApfsVolumeFacts;

}  // namespace zova
