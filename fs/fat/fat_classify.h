#pragma once
// Whether raw bytes hold FAT directory entries or FAT table entries, and how
// good a block of a FAT table is, judged from the bytes alone.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zova {

struct FatDirSectorResult {
  bool isDirectory = false;
  int badSigns = 0;
  bool endMark = false;  // an entry starts with 00h
  bool dotPair = false;  // starts with a valid "." and ".." pair
};

// buffer: whole 32-byte entries. lenient replaces the cluster limit by
// 0FFFFFF0h and accepts a buffer of doubtful or neutral entries without bad
// signs.
FatDirSectorResult FatCheckDirSector(std::span<const uint8_t> buffer, uint64_t highestCluster, bool lenient);

// Whether a sector-sized buffer looks like a sector of a FAT32 / FAT16
// table, and which sector of the table it is (0 for the first).
struct FatTableSectorResult {
  bool isTable = false;
  int64_t index = 0;
};
FatTableSectorResult FatCheckFat32Sector(std::span<const uint8_t> sector);
FatTableSectorResult FatCheckFat16Sector(std::span<const uint8_t> sector);

// A block of FAT16 (2-byte) or FAT32 (4-byte) entries whose first entry is
// that of firstCluster. score: -(damaged entries) when there are any, else
// the entries in contiguous runs plus the end marks.
struct FatBlockScore {
  int64_t score = 0;
  int64_t jumps = 0;
  int64_t runLength = 0;  // entries in runs of sequential links
};
FatBlockScore FatCheckFatBlock(std::span<const uint8_t> block, bool fat32, uint32_t firstCluster,
                               uint64_t highestCluster);

// The index of the first 16-bit little-endian value equal to value, or -1.
int64_t FatFindWord(std::span<const uint8_t> words, uint16_t value);

}  // namespace zova
