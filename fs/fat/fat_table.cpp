/*
 * Reads single entries out of raw FAT bytes and brings the 12, 16 and 32-bit forms to one 32-bit
 * scale, so that special values compare alike for each type. The block sizes give the units in
 * which a table is split.
 */
#include "fs/fat/fat_table.h"

#include "base/endian.h"
#include "fs/fat/fat_params.h"

namespace zova {
namespace {

constexpr uint32_t kFat12EntriesPerBlock = 6144;  // a whole number of 3-byte pairs
constexpr uint32_t kEntriesPerBlock = 8192;
constexpr uint32_t kFat32Mask = 0x0FFFFFFF;

uint32_t LoadPartial(std::span<const uint8_t> piece, size_t offset, size_t bytes) {
  uint32_t v = 0;
  // Bytes beyond the piece count as zero, so an entry wholly past its end reads as free.
  for (size_t i = 0; i < bytes && offset + i < piece.size(); ++i) v |= uint32_t(piece[offset + i]) << (8 * i);
  return v;
}

}  // namespace

uint32_t FatEntriesPerBlock(uint32_t fatType) {
  return fatType == kFatType12 ? kFat12EntriesPerBlock : kEntriesPerBlock;
}

uint32_t FatBytesPerBlock(uint32_t fatType) { return uint32_t(FatEntryBytes(fatType, FatEntriesPerBlock(fatType))); }

uint64_t FatEntryBytes(uint32_t fatType, uint64_t entries) {
  if (fatType == kFatType12) return (entries * 3 + 1) / 2;
  return entries * (fatType == kFatType16 ? 2 : 4);
}

uint32_t FatNormalizeEntry(uint32_t raw, uint32_t fatType) {
  switch (fatType) {
    case kFatType12:
      // Widens the reserved top values: 0xFF7 becomes 0xFFFFFFF7, as does 0xFFF7 on FAT16.
      return raw >= 0xFF0 ? raw | 0xFFFFF000 : raw;
    case kFatType16:
      return raw >= 0xFFF0 ? raw | 0xFFFF0000 : raw;
    case kFatType32:
      raw &= kFat32Mask;
      return raw > 0x0FFFFFEF ? raw | ~kFat32Mask : raw;
    default:
      return raw;
  }
}

uint32_t FatTableEntry(std::span<const uint8_t> piece, uint32_t fatType, size_t index) {
  uint32_t raw;
  if (fatType == kFatType12) {
    // Two entries share three bytes: index 3 loads bytes 4 and 5 and takes the upper 12 bits. The
    // piece must therefore start at an even entry.
    const uint32_t pair = LoadPartial(piece, index * 3 / 2, 2);
    raw = (index & 1) ? pair >> 4 : pair & 0xFFF;
  } else if (fatType == kFatType16) {
    raw = LoadPartial(piece, index * 2, 2);
  } else {
    raw = LoadPartial(piece, index * 4, 4);
  }
  return FatNormalizeEntry(raw, fatType);
}

}  // namespace zova
