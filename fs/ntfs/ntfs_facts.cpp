/*
 * Gathers what NTFS answers to partitioning, the disk editor, the scan and recovery into one
 * constant record.
 */
#include "fs/ntfs/ntfs_facts.h"

#include "fs/ntfs/ntfs_raid_record.h"
#include "fs/ntfs/ntfs_start_guess.h"
#include "partition/part_types.h"

namespace zova {
namespace {

// Other file systems use the GPT data class too, so a fit does not by itself prove NTFS.
constexpr FsTypeCode kNtfsClasses[] = {kFsClassFat16Mbr, kFsClassNtfsMbr, kFsClassGptData};

}  // namespace

// The int64_t in scanGuess keeps the shift out of 32-bit int, which 32 << 30 = 34,359,738,368
// would overflow.
const FsFacts kNtfsFacts = {
    .type = kFsNtfs,
    .name = "NTFS",
    .scanKind = kNtfsScanKind,
    .paramsSize = 624,
    .ownSearchLog = true,
    // partition
    .bootSignature = true,
    .backup = {.inLastSector = true},
    .sizeExcludesBackup = true,
    .fitsClasses = kNtfsClasses,
    .createdPartitionType = kMbrTypeNtfs,
    .startGuess = NtfsVolumeStartGuess,
    // editor
    .specialSectorKind = kNtfsSpecialSectorKind,
    // scan
    .scanName = "ntfs",
    .scanBox = 2,
    .rawSearchHelps = true,
    .scanGuess = {.diskFrom = int64_t(32) << 30},  // 32 GiB
    .sectorRangeLogHeader = "[ntfsscan]",
    .fragmentUnmarking = true,
    .raidRecord = NtfsRaidRecord,
    // volume and recovery
    .encryptedFilesRaw = true,
};

}  // namespace zova
