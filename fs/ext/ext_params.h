#pragma once
// The parameter record of an ext2/3/4 volume: what the probe, the scanner
// and the parameters dialog fill and the reader works from. It is saved and
// loaded as a blob of exactly its size, so its layout is fixed.
#include <cstddef>
#include <cstdint>

#include "fs/ext/ext_superblock.h"
#include "partition/copy_state.h"

namespace zova {

struct ExtParams {
  int64_t volumeStart;  // byte position of the volume's block 0 on the device
  uint32_t blockSize;
  uint32_t blocksPerGroup;
  uint32_t inodesPerGroup;
  uint32_t inodeSize;
  int64_t inodeCount;
  uint8_t is64Bit;
  uint32_t descriptorSize;
  int64_t descriptorTableBlock;  // the group-descriptor table in use
  uint32_t incompatFeatures;     // without the needs-recovery bit
  uint32_t roCompatFeatures;
  uint32_t groupsPerFlex;
  uint32_t firstMetaGroup;
  uint32_t uuidCrc32c;
  uint16_t uuidCrc16;
  CopyState primaryVerdict;
  CopyState backupVerdict;
  int64_t backupPosition;  // of the superblock copy the record relates to, 0 none
  int64_t smallestSize;    // the volume sizes in bytes SetParam and SameParams accept
  int64_t largestSize;
  char16_t label[16];
  uint8_t reserved[36];
  CopyState verifyVerdict;  // of the last check on the device, 0 not yet checked
  int64_t blockCount;
};
static_assert(sizeof(ExtParams) == 184);
static_assert(offsetof(ExtParams, descriptorTableBlock) == 40 && offsetof(ExtParams, primaryVerdict) == 72 &&
              offsetof(ExtParams, label) == 104 && offsetof(ExtParams, verifyVerdict) == 172);

// Clears params and fills it from sb found for a volume at start.
void ExtParamsFromSuperblock(const ExtSuperblock& sb, int64_t start, int64_t backupPosition,
                             CopyState primaryVerdict, CopyState backupVerdict, ExtParams& params);

// a and b describe the same volume: equal through the UUID checksums, and a
// block count of b that a's size range admits unless strict.
bool ExtSameParams(const ExtParams& a, const ExtParams& b, bool strict);

// With setSize a new volume size in bytes (position), taken only within the
// record's size range; else the primary verdict (setPrimary), else the
// backup verdict and position (setBackup).
void ExtSetParam(ExtParams& params, bool setSize, bool setPrimary, bool setBackup, int64_t position,
                 CopyState value);

// The record's sizes are ones the reader can divide and multiply by.
bool ExtParamsSizesValid(const ExtParams& params);

// 1 on volumes of 1 KiB blocks, whose block 0 is the boot block; else 0.
uint32_t ExtFirstDataBlock(const ExtParams& params);
// Block groups, counted from the first data block; capped so that their
// inodes stay countable in 31 bits.
uint32_t ExtGroupCount(const ExtParams& params);

}  // namespace zova
