#pragma once
// The exFAT boot sector: its test and the FAT parameter record it gives.
#include <cstddef>
#include <cstdint>

#include "fs/fat/fat_params.h"
#include "partition/copy_state.h"

namespace zova {

namespace exfat_boot {
constexpr size_t kFileSystemName = 3;
constexpr size_t kMustBeZero = 11;
constexpr size_t kMustBeZeroEnd = 64;
constexpr size_t kVolumeLength = 72;
constexpr size_t kFatOffset = 80;
constexpr size_t kFatLength = 84;
constexpr size_t kClusterHeapOffset = 88;
constexpr size_t kClusterCount = 92;
constexpr size_t kRootCluster = 96;
constexpr size_t kRevision = 104;
constexpr size_t kVolumeFlags = 106;
constexpr size_t kBytesPerSectorShift = 108;
constexpr size_t kSectorsPerClusterShift = 109;
constexpr size_t kNumberOfFats = 110;
constexpr size_t kBootSignature = 510;
}  // namespace exfat_boot

// The backup boot region starts this many sectors into the volume.
constexpr uint32_t kExfatBackupBootSector = 12;
constexpr uint8_t kExfatMinSectorShift = 9;
constexpr uint8_t kExfatMaxSectorShift = 13;
// Set in VolumeFlags when the second FAT is the active one.
constexpr uint16_t kExfatActiveFat = 0x0001;

// boot: at least 512 bytes.
CopyState ExfatBootSectorTest(const uint8_t* boot, uint32_t deviceSectorSize);

// The bytes per sector the boot sector gives, or 0 when its shift is out of
// range.
uint32_t ExfatBytesPerSector(const uint8_t* boot);

FatParams ExfatParamsFromBoot(const uint8_t* boot, CopyState backupVerdict, CopyState primaryVerdict,
                              int64_t backupPosition, int64_t volumeStart);

}  // namespace zova
