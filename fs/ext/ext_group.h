#pragma once
// Block-group descriptors: where a group's descriptor lies, the positions it
// holds, and the check that tells a descriptor table from other data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fs/ext/ext_params.h"
#include "partition/copy_state.h"

namespace zova {

constexpr size_t kExtNarrowDescriptorBytes = 32;
constexpr size_t kExtWideDescriptorBytes = 64;  // with the high words of a 64-bit volume

struct ExtGroupDescriptor {
  uint64_t blockBitmap = 0;
  uint64_t inodeBitmap = 0;
  uint64_t inodeTable = 0;
  uint16_t checksum = 0;
};

// desc holds at least 32 bytes; the high words count only when wide (a
// 64-bit volume) and desc holds them.
ExtGroupDescriptor ExtParseGroupDescriptor(std::span<const uint8_t> desc, bool wide);

struct ExtDescriptorPlace {
  int64_t block = 0;  // of the volume
  uint32_t offset = 0;  // in that block
};

// Where the descriptor of group lies: in the table after the superblock, or
// with meta block groups in the first block of its meta group.
ExtDescriptorPlace ExtGroupDescriptorPosition(uint32_t group, const ExtParams& params);

struct ExtInodePlace {
  uint32_t group = 0;
  uint64_t offsetInTable = 0;  // bytes from the start of the group's inode table
};

// Where inode n (counted from 1) lies; false for 0, past the inode count, or
// without inodes per group.
bool ExtInodeLocation(const ExtParams& params, uint64_t n, ExtInodePlace& out);

// What the descriptor check knows or infers; 0 (the group number -1) means
// unknown, and the check fills in what it can.
struct ExtDescriptorHints {
  uint32_t blocksPerGroup = 0;
  uint32_t groupsPerFlex = 0;
  int64_t groupNumber = -1;  // of the first descriptor, on return
  uint32_t count = 0;        // descriptors to look at; 0: all of length
};

// Whether the first length bytes of block hold a descriptor table: 1 valid,
// 4 half of it valid, 0 not decidable (no checksums), 3 not a table. The
// bytes past length (up to block.size()) let it look ahead.
CopyState ExtCheckGroupDescriptors(std::span<const uint8_t> block, size_t length, uint32_t descriptorSize,
                                   ExtDescriptorHints& hints);

}  // namespace zova
