#pragma once
// Entries of a FAT12/16/32 or exFAT table: their packing and their values
// brought to one form. The table keeps FFFFFFF8h-FFFFFFFEh as values (the
// editor shows them as they stand); a chain walk of FAT12/16/32 ends at any
// of them, exFAT's only at kFatChainEnd.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zova {

constexpr uint32_t kFatChainEnd = 0xFFFFFFFF;
constexpr uint32_t kFatBadValue = 0xFFFFFFF7;
constexpr uint32_t kFatEndMarkFirst = 0xFFFFFFF8;  // normalized FF8h, FFF8h, 0FFFFFF8h

// Entries of the table block the cache reads at a time, and their bytes.
uint32_t FatEntriesPerBlock(uint32_t fatType);
uint32_t FatBytesPerBlock(uint32_t fatType);
// The bytes holding `entries` entries from an even entry index.
uint64_t FatEntryBytes(uint32_t fatType, uint64_t entries);

// FAT12 values from FF0h, FAT16 values from FFF0h and FAT32 values (low 28
// bits) above 0FFFFFEFh get all upper bits set; exFAT values stay as they are.
uint32_t FatNormalizeEntry(uint32_t raw, uint32_t fatType);

// Entry `index` of a table piece that starts at an even entry index; bytes
// missing at the end of the piece read as 0.
uint32_t FatTableEntry(std::span<const uint8_t> piece, uint32_t fatType, size_t index);

}  // namespace zova
