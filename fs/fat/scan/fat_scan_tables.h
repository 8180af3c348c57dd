#pragma once
// Turns a candidate volume (a cluster size and the sector of cluster 2) into
// a layout by reading backwards from its data start: the root directory,
// the two FAT copies, the boot sector and the FAT32 backup boot sector.
#include <cstdint>
#include <span>

#include "fs/fat/scan/fat_scan_state.h"

namespace zova {

// The backward scan reads in blocks of this size.
constexpr uint32_t kFatResolveBufferBytes = 1048576;

// Looks the candidate up once; a resolved candidate is left as it is.
void FatScanResolveCandidate(FatScanState& state, int32_t n);

// Whether a sector is the first sector of a FAT12 table: the media byte,
// two bytes of FFh and 12-bit entries that can be chain links.
bool FatScanIsFat12Start(std::span<const uint8_t> sector);
// Whether a sector is the first sector of a FAT32 table: the media byte in
// entry 0, an end mark in entry 1 and entries that are free, links, bad or
// end marks. Files of one cluster leave such a sector with no links at all.
bool FatScanIsFat32Start(std::span<const uint8_t> sector);

}  // namespace zova
