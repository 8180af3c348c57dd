#pragma once
// What the layers below the file system know of Btrfs.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Its type code, as partitions, modules, readers and volumes carry it.
constexpr FsTypeCode kFsBtrfs = 9;
// Its scanner's kind in the device scan.
constexpr int32_t kBtrfsScanKind = 9;
// Its header's kind in the disk editor's search for special sectors.
constexpr int32_t kBtrfsSpecialSectorKind = 7;  // "BtrFS Superblock"

extern const FsFacts kBtrfsFacts;

}  // namespace zova
