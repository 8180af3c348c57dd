#pragma once
// The ext2/3/4 superblock: the fields the system reads, parsed from the bytes
// at 1024 from the volume start (or a backup's), its verdict and where the
// volume lies for a superblock found at a position.
#include <cstddef>
#include <cstdint>
#include <span>

#include "partition/copy_state.h"

namespace zova {

constexpr int64_t kExtSuperblockOffset = 1024;  // from the volume start
constexpr size_t kExtSuperblockBytes = 1024;
// The bytes the verdict looks at: through the log-groups-per-flex byte.
constexpr size_t kExtSuperblockCovered = 373;
constexpr uint16_t kExtMagic = 0xEF53;
constexpr uint32_t kExtMinBlockSize = 1024;
// 64 KiB blocks are the largest any ext driver mounts.
constexpr uint32_t kExtMaxLogBlockSize = 6;

// Feature bits.
constexpr uint32_t kExtIncompatRecover = 0x4;
constexpr uint32_t kExtIncompatMetaGroups = 0x10;
constexpr uint32_t kExtIncompat64Bit = 0x80;
constexpr uint32_t kExtIncompatFlexGroups = 0x200;
constexpr uint32_t kExtRoCompatLargeFile = 0x2;
constexpr uint32_t kExtRoCompatMetadataCsum = 0x400;

struct ExtSuperblock {
  uint32_t inodeCount = 0;
  uint32_t blockCountLow = 0;
  uint32_t logBlockSize = 0;
  uint32_t blocksPerGroup = 0;
  uint32_t inodesPerGroup = 0;
  uint16_t magic = 0;
  uint16_t inodeSize = 0;
  uint16_t ownGroup = 0;  // the block group this copy lies in
  uint32_t compatFeatures = 0;
  uint32_t incompatFeatures = 0;
  uint32_t roCompatFeatures = 0;
  uint8_t uuid[16] = {};
  uint8_t volumeName[16] = {};
  uint16_t descriptorSize = 0;
  uint32_t firstMetaGroup = 0;
  uint32_t blockCountHigh = 0;
  uint8_t logGroupsPerFlex = 0;
};

// False when fewer than kExtSuperblockCovered bytes are given.
bool ExtParseSuperblock(std::span<const uint8_t> bytes, ExtSuperblock& out);

bool ExtIs64Bit(const ExtSuperblock& sb);
// 1024 << log block size; 0 when the log is beyond any ext block size.
uint32_t ExtBlockSizeOf(const ExtSuperblock& sb);
// The block count with the high word on 64-bit volumes.
uint64_t ExtBlockCountOf(const ExtSuperblock& sb);
// The inode size in use: the stored one when it is a power of two of at
// least 128, else 128 (old superblocks store 0).
uint32_t ExtInodeSizeOf(const ExtSuperblock& sb);
// The descriptor size of 64-bit volumes as stored, else 32.
uint32_t ExtDescriptorSizeOf(const ExtSuperblock& sb);

// A power of two from 1 KiB to 64 KiB.
bool ExtBlockSizeValid(uint32_t blockSize);
// Sizes every division and multiplication over the volume relies on: a block
// size of 1 KiB to 64 KiB, a power-of-two inode size of at least 128 bytes
// within one block, descriptors of 32 bytes, or on 64-bit volumes a power of
// two of 64 to 1024 bytes.
bool ExtSizesValid(uint32_t blockSize, uint32_t inodeSize, uint32_t descriptorSize, bool is64Bit);

// 1 valid or 3 invalid: the magic, sizes every later division and
// multiplication can rely on, and a volume size that fits 63 bits.
CopyState ExtSuperblockTest(const ExtSuperblock& sb);

struct ExtPlacement {
  int64_t start = 0;           // byte position of the volume's block 0
  int64_t size = 0;            // bytes
  int64_t backupPosition = 0;  // of the superblock copy in group 1, or this backup
};

// Where the volume lies when sb was found at byte position: as the primary
// superblock when primary is asked and sb says group 0, else as the backup of
// its own group. False when the arithmetic leaves 63 bits.
bool ExtSuperblockPlacement(const ExtSuperblock& sb, bool primary, int64_t position, ExtPlacement& out);

}  // namespace zova
