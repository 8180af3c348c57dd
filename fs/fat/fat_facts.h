#pragma once
// What the layers below the file system know of FAT12, FAT16 and FAT32, and of
// exFAT.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

// Their type codes, as partitions, modules, readers and volumes carry them.
constexpr FsTypeCode kFsFat = 1;
constexpr FsTypeCode kFsExfat = 3;
// Their scanners' kinds in the device scan.
constexpr int32_t kFatScanKind = 2;
constexpr int32_t kExfatScanKind = 3;
// Their boot sectors' kinds in the disk editor's search for special sectors.
constexpr int32_t kFatSpecialSectorKind = 3;    // "FAT Boot Sector"
constexpr int32_t kExfatSpecialSectorKind = 4;  // "ExFAT Boot Sector"

extern const FsFacts kFatFacts;
extern const FsFacts kExfatFacts;

}  // namespace zova
