#pragma once
// What the layers below the file system know of NTFS.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Its type code, as partitions, modules, readers and volumes carry it.
constexpr FsTypeCode kFsNtfs = 2;
// Its scanner's kind in the device scan.
constexpr int32_t kNtfsScanKind = 1;
// Its header's kind in the disk editor's search for special sectors.
constexpr int32_t kNtfsSpecialSectorKind = 2;  // "NTFS Boot Sector"

extern const FsFacts kNtfsFacts;

}  // namespace zova
