#pragma once
// What the layers below the file system know of ext2, ext3 and ext4.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Its type code, as partitions, modules, readers and volumes carry it.
constexpr FsTypeCode kFsExt = 4;
// Its scanner's kind in the device scan.
constexpr int32_t kExtScanKind = 4;
// Its header's kind in the disk editor's search for special sectors.
constexpr int32_t kExtSpecialSectorKind = 6;  // "ExtFS Superblock"

extern const FsFacts kExtFacts;

}  // namespace zova
