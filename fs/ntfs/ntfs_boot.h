#pragma once
// NTFS boot sectors: the boot test that rates one, and the parameter record
// filled from one.
#include <cstdint>
#include <span>

#include "fs/ntfs/ntfs_params.h"

namespace zova {

constexpr uint32_t kNtfsBootSectorBytes = 512;

// The verdict (1..4) of the 512-byte boot sector for a device of
// deviceBytesPerSector; the quick test (full false) stops before the index
// size and the signatures and gives 2 for a sound structure.
uint32_t NtfsBootTest(std::span<const uint8_t> bootSector, uint32_t deviceBytesPerSector, bool full);
bool NtfsIsBootSector(std::span<const uint8_t> bootSector, uint32_t deviceBytesPerSector);

// Clears params and fills it from the boot sector of a volume at
// volumeStart; backupPosition is where a backup boot sector was found (0
// when the primary one is used).
void NtfsParamsFromBoot(std::span<const uint8_t> bootSector, uint32_t primaryVerdict, uint32_t backupVerdict,
                        NtfsParams& params, int64_t volumeStart, int64_t backupPosition);

}  // namespace zova
