#pragma once
// The Btrfs superblock (4096 bytes at byte 65536 of the volume, backup
// copies further on, little-endian): its test, the parameter record it
// gives, and the probe the partition layer and the scanners run on it.
#include <cstdint>

#include "fs/btrfs/btrfs_params.h"
#include "partition/copy_state.h"
#include "partition/fs_module.h"

namespace zova {

constexpr int64_t kBtrfsSuperblockOffset = 65536;
constexpr int64_t kBtrfsFirstBackupOffset = 0x4000000;  // 64 MiB
constexpr uint32_t kBtrfsSuperblockBytes = 4096;
// The record kinds of the disk editor and of found records.
constexpr int32_t kBtrfsRecordSuperblock = 152;
constexpr int32_t kBtrfsRecordTreeBlock = 153;

namespace btrfs_super {
constexpr uint32_t kFsid = 32;
constexpr uint32_t kBytenr = 48;
constexpr uint32_t kMagic = 64;
constexpr uint32_t kGeneration = 72;
constexpr uint32_t kRoot = 80;
constexpr uint32_t kChunkRoot = 88;
constexpr uint32_t kTotalBytes = 112;
constexpr uint32_t kSectorSize = 144;
constexpr uint32_t kNodeSize = 148;
constexpr uint32_t kLeafSize = 152;
constexpr uint32_t kSysChunkArraySize = 160;
constexpr uint32_t kChunkRootGeneration = 164;
constexpr uint32_t kChecksumType = 196;
constexpr uint32_t kRootLevel = 198;
constexpr uint32_t kChunkRootLevel = 199;
constexpr uint32_t kDevItemDevid = 201;
constexpr uint32_t kLabel = 299;
constexpr uint32_t kLabelBytes = 256;
constexpr uint32_t kSysChunkArray = 811;
// The test reads through the node and leaf sizes.
constexpr uint32_t kTestedBytes = kLeafSize + 4;
}  // namespace btrfs_super

constexpr uint16_t kBtrfsChecksumCrc32c = 0;

// 1 valid, 3 not Btrfs, 4 Btrfs whose checksum does not match. primary
// tells that the copy names itself as the one at byte 65536.
CopyState BtrfsSuperblockTest(const uint8_t* sb, uint32_t bytes, bool& primary);

// The record from a probe and the superblock (4096 bytes) or from the
// probe alone (sb null).
void BtrfsParamsFromSuperblock(const VolumeProbe& probe, const uint8_t* sb, FsStatus readStatus, BtrfsParams& p);

// The probe of bytes read at a device position; params null probes only.
// With params and fewer than 4096 bytes it declines and asks for 4096.
bool BtrfsProbeSuperblock(const uint8_t* bytes, uint32_t count, BtrfsParams* params, VolumeProbe& probe,
                          int64_t position, FsStatus readStatus);

}  // namespace zova
