#pragma once
// The FAT12/16/32 boot sector: its test and the parameter record it gives.
#include <cstddef>
#include <cstdint>

#include "fs/fat/fat_params.h"
#include "partition/copy_state.h"

namespace zova {

constexpr size_t kFatBootSectorBytes = 512;

namespace fat_boot {
constexpr size_t kBytesPerSector = 11;
constexpr size_t kSectorsPerCluster = 13;
constexpr size_t kReservedSectors = 14;
constexpr size_t kFatCount = 16;
constexpr size_t kRootEntries = 17;
constexpr size_t kTotalSectors16 = 19;
constexpr size_t kSectorsPerFat16 = 22;
constexpr size_t kTotalSectors32 = 32;
constexpr size_t kSectorsPerFat32 = 36;
constexpr size_t kRootCluster = 44;
constexpr size_t kBackupBootSector = 50;
constexpr size_t kSignature16 = 38;  // extended boot signature, FAT12/16
constexpr size_t kTypeName16 = 54;
constexpr size_t kSignature32 = 66;
constexpr size_t kTypeName32 = 82;
constexpr size_t kBootSignature = 510;
}  // namespace fat_boot

constexpr uint16_t kBootSignatureWord = 0xAA55;

// boot: at least kFatBootSectorBytes bytes. fat32Layout is set when the
// root-entry count or the 16-bit FAT size is zero.
CopyState FatBootSectorTest(const uint8_t* boot, uint32_t deviceSectorSize, bool& fat32Layout);

// The record a boot sector describes, with the verdicts and positions given.
FatParams FatParamsFromBoot(const uint8_t* boot, CopyState backupVerdict, CopyState primaryVerdict,
                            int64_t backupPosition, int64_t volumeStart);

// A cluster count that no FAT of the volume's size can describe, even at
// 12 bits an entry, comes from a damaged total: with the total past the
// device's end, the total is cut to the device and the cluster count and
// type derived again, the verdicts demoted. Otherwise p as it is.
FatParams FatParamsOnDevice(const FatParams& p, int64_t deviceBytes);

}  // namespace zova
