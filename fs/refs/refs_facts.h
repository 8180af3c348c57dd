#pragma once
// What the layers below the file system know of ReFS.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Its type code, as partitions, modules, readers and volumes carry it.
constexpr FsTypeCode kFsRefs = 6;
// Its scanner's kind in the device scan.
constexpr int32_t kRefsScanKind = 7;
// Its header's kind in the disk editor's search for special sectors.
constexpr int32_t kRefsSpecialSectorKind = 5;  // "ReFS Volume Header"

extern const FsFacts kRefsFacts;

}  // namespace zova
