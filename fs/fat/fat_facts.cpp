/*
 * Fills two constant tables, one for FAT12, FAT16 and FAT32 and one for exFAT, through which
 * shared code learns their traits without calling this module's readers. Members not named keep
 * the defaults of FsFacts, and those named must stay in its declaration order.
 */
#include "fs/fat/fat_facts.h"

#include "fs/fat/fat_partition_type.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr FsTypeCode kFatClasses[] = {kFsClassFat16Mbr, kFsClassGptData};
// The NTFS class belongs here because exFAT shares its MBR type with NTFS, as createdPartitionType
// below shows.
constexpr FsTypeCode kExfatClasses[] = {kFsClassFat16Mbr, kFsClassNtfsMbr, kFsClassGptData};
constexpr uint8_t kFatMbrTypes[] = {kMbrTypeFat12, kMbrTypeFat16Small, kMbrTypeFat32, kMbrTypeFat32Lba};
constexpr int64_t kFatCopySectors = 6;     // the FAT32 backup boot sector
constexpr int64_t kExfatCopySectors = 12;  // the backup boot region

}  // namespace

const FsFacts kFatFacts = {
    .type = kFsFat,
    .name = "FAT",
    .scanKind = kFatScanKind,
    .paramsSize = 160,
    .ownSearchLog = true,
    // partition
    .bootSignature = true,
    .backup = {.sectorsAfterStart = kFatCopySectors},
    .fitsClasses = kFatClasses,
    .mbrTypes = kFatMbrTypes,
    .createdPartitionTypeOf = FatCreatedPartitionType,
    .takesBootCode = true,
    // editor
    .specialSectorKind = kFatSpecialSectorKind,
    // scan
    .scanName = "fat",
    .scanBox = 0,
    .scanGuess = {.smallDisk = true, .removableUpTo = int64_t(64) << 30},  // 64 GiB
    .serviceVolumeBelow = 1'048'576'000,
};
// The created type is one constant here, while FAT asks a function. The scanGuess bounds overlap
// from 24 to 64 GiB.
const FsFacts kExfatFacts = {
    .type = kFsExfat,
    .name = "ExFAT",
    .scanKind = kExfatScanKind,
    .paramsSize = 160,
    // partition
    .bootSignature = true,
    .backup = {.sectorsAfterStart = kExfatCopySectors},
    .fitsClasses = kExfatClasses,
    .createdPartitionType = kMbrTypeNtfs,
    // editor
    .specialSectorKind = kExfatSpecialSectorKind,
    // scan
    .scanName = "exfat",
    .scanBox = 1,
    .rawSearchHelps = true,
    .scanGuess = {.removableFrom = int64_t(24) << 30},  // 24 GiB
};

}  // namespace zova
