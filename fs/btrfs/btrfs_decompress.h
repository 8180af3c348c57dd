#pragma once
// The compressed extents of Btrfs: zlib streams, zstd frames, and LZO in
// Btrfs's own framing (a 4-byte total length, then segments of a 4-byte
// length and LZO1X data that each give one sector at most; a segment
// header never crosses a sector boundary, the bytes skipped are padding).
#include <cstdint>

#include "volume/fs_status.h"

namespace zova {

constexpr uint8_t kBtrfsCompressNone = 0;
constexpr uint8_t kBtrfsCompressZlib = 1;
constexpr uint8_t kBtrfsCompressLzo = 2;
constexpr uint8_t kBtrfsCompressZstd = 3;

// Btrfs compresses at most 128 KiB into one extent, and stores at most as
// much: larger sizes in an extent item are damage, not data.
constexpr uint32_t kBtrfsMaxCompressedExtent = 128 * 1024;

// Fills out with the data of src; what the stream does not reach stays
// zero. 0x8003 for a method Btrfs does not have, 0x8005 for a damaged or
// cut stream (what was decoded before the damage is kept).
FsStatus BtrfsDecompress(uint8_t method, const uint8_t* src, uint32_t srcSize, uint8_t* out, uint32_t outSize,
                         uint32_t sectorSize);

}  // namespace zova
