#pragma once
// What the layers below the file system know of HFS+ and HFSX.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Its type code, as partitions, modules, readers and volumes carry it.
constexpr FsTypeCode kFsHfs = 5;
// Its scanner's kind in the device scan.
constexpr int32_t kHfsScanKind = 5;
// Its header's kind in the disk editor's search for special sectors.
constexpr int32_t kHfsSpecialSectorKind = 8;  // "HFS Volume Header"

extern const FsFacts kHfsFacts;

}  // namespace zova
