#pragma once
// The volume label as the root directory holds it (FAT and exFAT), read in
// chunks of at most one device transfer.
#include <cstdint>
#include <functional>
#include <span>

#include "device/io_flags.h"
#include "fs/fat/fat_byte_source.h"
#include "fs/fat/fat_params.h"

namespace zova {

// Entries of the root searched for a label.
constexpr uint32_t kFatLabelMaxEntries = 2048;

// Reads at most kFatLabelMaxEntries entries of `size` bytes at a device
// position, chunk by chunk, and hands each chunk to visit until it returns
// false. abort is tested before each read and set when one was aborted by
// the user, which ends the reading.
void FatReadRootChunks(FatByteSource& source, int64_t position, uint64_t size, DevIoFlags flags, bool& abort,
                       const std::function<bool(std::span<const uint8_t> chunk, bool first)>& visit);

// -1 when the root cannot be located (or, FAT, was not read as a
// directory and holds no label), 0 for a directory without a label, else
// the label's length in units; out holds maxLength + 1 units.
int FatVolumeLabel(FatByteSource& source, const FatParams& p, DevIoFlags flags, bool& abort, char16_t* out,
                   int maxLength);
int ExfatVolumeLabel(FatByteSource& source, const FatParams& p, DevIoFlags flags, bool& abort, char16_t* out,
                     int maxLength);

}  // namespace zova
