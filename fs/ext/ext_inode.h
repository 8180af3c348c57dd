#pragma once
// Inodes: the fields the system reads from the 128-byte core, the rule that
// tells data kept inside the inode, and the check that tells an inode from
// other data (for deleted and lost inodes).
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/endian.h"

namespace zova {

constexpr size_t kExtInodeCoreBytes = 128;
constexpr size_t kExtBlockArrayOffset = 40;
constexpr size_t kExtBlockArrayBytes = 60;  // 15 block pointers, an extent-tree root or inline data
constexpr int kExtDirectPointers = 12;
constexpr int kExtBlockPointers = 15;

constexpr uint16_t kExtModeTypeMask = 0xF000;
constexpr uint16_t kExtModeFifo = 0x1000;
constexpr uint16_t kExtModeCharDevice = 0x2000;
constexpr uint16_t kExtModeDirectory = 0x4000;
constexpr uint16_t kExtModeBlockDevice = 0x6000;
constexpr uint16_t kExtModeRegular = 0x8000;
constexpr uint16_t kExtModeSymlink = 0xA000;
constexpr uint16_t kExtModeSocket = 0xC000;
constexpr uint16_t kExtModeOwnerRead = 0x100;

constexpr uint32_t kExtFlagHugeFile = 0x40000;  // i_blocks counts file-system blocks
constexpr uint32_t kExtFlagExtents = 0x80000;
constexpr uint32_t kExtFlagInlineData = 0x10000000;

struct ExtInode {
  uint16_t mode = 0;
  uint32_t sizeLow = 0;
  uint32_t mtime = 0;
  uint32_t dtime = 0;
  uint16_t linksCount = 0;
  uint32_t blocksLow = 0;  // i_blocks
  uint32_t flags = 0;
  uint8_t blockArray[kExtBlockArrayBytes] = {};
  uint32_t fileAclLow = 0;
  uint32_t sizeHigh = 0;
  uint16_t blocksHigh = 0;
  uint16_t fileAclHigh = 0;
  uint16_t checksumLow = 0;

  uint16_t Type() const { return mode & kExtModeTypeMask; }
  uint32_t Pointer(int k) const { return LoadLe32(blockArray + 4 * k); }
};

// False when fewer than the 128 bytes of the core are given.
bool ExtParseInode(std::span<const uint8_t> bytes, ExtInode& out);

// The inode was freed (a deletion time set, or no link left): a file no
// folder names is a removed one then, not a live one.
bool ExtInodeIsFreed(const ExtInode& inode);

// The size: low word, high word shifted by 32.
uint64_t ExtInodeFileSize(const ExtInode& inode);
// i_blocks, 48 bits.
uint64_t ExtInodeBlockUnits(const ExtInode& inode);
// i_blocks less the extended-attribute block, in 512-byte units: what the
// file's data and its block map or extent tree take.
uint64_t ExtInodeDataSectors(const ExtInode& inode, uint32_t blockSize);

// The data lies in the block array: inline data, or a fast symbolic link
// (or device) that owns no data blocks. A symbolic link of up to 60 bytes
// kept in a block is not inline.
bool ExtInodeIsInline(const ExtInode& inode, uint32_t blockSize);

struct ExtInodeVerdict {
  bool plausible = false;
  bool isDirectory = false;
  bool isFile = false;
  bool implausible = false;  // the bytes are not an inode at all
};

// Whether bytes (at least 128) hold a believable inode. blockSize 0 when not
// known; reference is a neighbouring inode or empty; sparse admits holes in
// the block map.
ExtInodeVerdict ExtCheckInode(uint32_t blockSize, std::span<const uint8_t> bytes,
                              std::span<const uint8_t> reference, bool sparse);

}  // namespace zova
