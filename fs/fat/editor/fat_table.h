#pragma once
// The arithmetic of the FAT table view: where an entry of a block lies (a
// FAT12 entry takes one and a half bytes, so blocks start in one of three
// phases), how many entries a block holds, which cluster an entry is, how
// the entries fill a row, and how a value reads as a chain mark.
#include <cstdint>
#include <string>

namespace zova {

enum class FatWidth : uint8_t { k12, k16, k32 };

FatWidth FatWidthOfMode(int32_t viewMode);  // 14, 15, 16
int32_t FatModeOf(FatWidth width);

// s: the byte count of block 0 (every block's base length).
int64_t FatEntryOffset(FatWidth w, int64_t i, int64_t block, int64_t s);
// Whether the FAT12 entry takes the high 12 bits of its word.
bool FatEntryHigh(FatWidth w, int64_t i, int64_t block, int64_t s);
int64_t FatEntriesInBlock(FatWidth w, int64_t length, int64_t block);
// The cluster of the block's first entry; -16 for a block too far out.
int64_t FatFirstEntryOfBlock(FatWidth w, int64_t block, int64_t s);
// The cluster of entry i of the block, -1 past the FAT type's largest.
int64_t FatTableCurrentCluster(FatWidth w, int64_t block, int64_t i, int64_t s);

struct FatRowLayout {
  int32_t perRow = 1;
  int32_t cellWidth = 1;
  int32_t dataStart = 0;
};
// units: the entries of the current block.
FatRowLayout FatTableLayout(FatWidth w, int32_t viewWidth, int64_t units);

// The value of entry i from the block bytes; false when it is not held.
bool FatEntryRead(FatWidth w, const uint8_t* data, int64_t length, int64_t i, int64_t block, int64_t s,
                  uint32_t& value);
// The value into the block; false when it would pass the block's end.
bool FatEntryWrite(FatWidth w, uint8_t* data, int64_t length, int64_t i, int64_t block, int64_t s, uint32_t value);

// The key values: end of chain, bad cluster, reserved.
uint32_t FatEndValue(FatWidth w);
uint32_t FatBadValue(FatWidth w);
uint32_t FatReservedValue(FatWidth w);

// How entry `cluster` holding v is shown: "[=]" a link to the next cluster,
// "[E]", "[B]" or "[R]" a special value, with "N:" for a FAT32 top nibble;
// a top nibble without a mark gives "N:value". Empty: the plain number.
std::u16string FatValueMark(FatWidth w, uint32_t v, int64_t cluster, bool exfat);

}  // namespace zova
