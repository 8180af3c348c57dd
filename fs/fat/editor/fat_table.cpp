/*
 * Turns places in a file allocation table into byte offsets, cluster numbers and display text, and
 * edited values back into bytes. FAT16 and FAT32 entries divide a block evenly, but a 512-byte
 * block cuts through a FAT12 entry pair, so offset, word half and count there depend on the block
 * number and size. Reading and writing share FatEntryOffset and FatEntryHigh and so agree on the
 * place. No state is kept between calls.
 */
#include "fs/fat/editor/fat_table.h"

#include <algorithm>

#include "base/endian.h"

namespace zova {
namespace {

constexpr int32_t kModeFat12 = 14;
constexpr int32_t kModeFat16 = 15;
constexpr int32_t kModeFat32 = 16;
constexpr int64_t kFat12Largest = 4095;
constexpr int64_t kFat16Largest = 0xFFFF;
constexpr int64_t kFat32Largest = 0x0FFFFFFF;
constexpr uint32_t kFat32Mask = 0x0FFFFFFF;
constexpr uint32_t kBlockLimit = 0xFFFFFFF0;
constexpr int32_t kLineCells = 256;

// One column more than the decimal digits of 4095, 65535 and 268435455.
int32_t ValueWidth(FatWidth w) { return w == FatWidth::k12 ? 5 : w == FatWidth::k16 ? 6 : 10; }

// The FAT12 phase: 1 the block starts one byte into an entry pair, 2 two.
int32_t Phase(int64_t block, int64_t s) {
  // The phase follows from block * s modulo 3. With s = 512, block 1 has its first whole entry,
  // 342, at offset 1 (phase 1); block 2 starts inside the pair 682 and 683, so entry 683 is the
  // high half of the word at offset 0 (phase 2).
  const int64_t p = block % 3;
  const int64_t q = s % 3;
  if ((q == 2 && p == 1) || (q == 1 && p == 2)) return 1;
  if ((q == 2 && p == 2) || (q == 1 && p == 1)) return 2;
  return 0;
}

}  // namespace

FatWidth FatWidthOfMode(int32_t mode) {
  return mode == kModeFat12 ? FatWidth::k12 : mode == kModeFat16 ? FatWidth::k16 : FatWidth::k32;
}

int32_t FatModeOf(FatWidth w) { return w == FatWidth::k12 ? kModeFat12 : w == FatWidth::k16 ? kModeFat16 : kModeFat32; }

int64_t FatEntryOffset(FatWidth w, int64_t i, int64_t block, int64_t s) {
  if (w == FatWidth::k16) return 2 * i;
  if (w == FatWidth::k32) return 4 * i;
  switch (Phase(block, s)) {
    case 1:
      return 3 * i / 2 + 1;
    case 2:
      return (3 * i + 1) / 2;
    default:
      return 3 * i / 2;
  }
}

bool FatEntryHigh(FatWidth w, int64_t i, int64_t block, int64_t s) {
  if (w != FatWidth::k12) return false;
  // In phase 2 the block starts with the high half of a pair.
  return ((i + (Phase(block, s) == 2 ? 1 : 0)) & 1) != 0;
}

int64_t FatEntriesInBlock(FatWidth w, int64_t length, int64_t block) {
  if (w == FatWidth::k16) return length / 2;
  if (w == FatWidth::k32) return length / 4;
  const int64_t n = 2 * length / 3;
  // In phase 1 the first byte belongs to an earlier entry, which costs one: 512 bytes give 341
  // entries in block 0 but 340 in block 1, as entry 682 runs on into block 2.
  return ((length & ~int64_t(1)) % 3 == 2 && block % 3 == 1) ? n - 1 : n;
}

int64_t FatFirstEntryOfBlock(FatWidth w, int64_t block, int64_t s) {
  const int64_t perBlock = FatEntriesInBlock(w, s, 0);
  // The + 1 keeps the divisor above zero when s is smaller than an entry.
  if (block < 0 || block >= int64_t(kBlockLimit) / (perBlock + 1)) return -16;
  if (w == FatWidth::k12) return (2 * s * block + 2) / 3;
  return perBlock * block;
}

int64_t FatTableCurrentCluster(FatWidth w, int64_t block, int64_t i, int64_t s) {
  switch (w) {
    case FatWidth::k12: {
      // Rounded up, 342 for 512 bytes: block 11 is the last to pass, with entries 3755 to 4095.
      const int64_t perBlock = (2 * s + 2) / 3;
      if (perBlock <= 0 || block > kFat12Largest / perBlock) return -1;
      return FatFirstEntryOfBlock(w, block, s) + i;
    }
    case FatWidth::k16:
      if (s < 2 || block > kFat16Largest / (s / 2)) return -1;
      return s / 2 * block + i;
    case FatWidth::k32:
      if (s < 4 || block > kFat32Largest / (s / 4)) return -1;
      return s / 4 * block + i;
  }
  return -1;
}

FatRowLayout FatTableLayout(FatWidth w, int32_t viewWidth, int64_t units) {
  FatRowLayout l;
  const int32_t value = ValueWidth(w);
  const int32_t usable = std::clamp(viewWidth - 2, 1, kLineCells);
  int32_t n = std::max(usable / (value + 1), 1);
  if (w == FatWidth::k12) n = std::max(n & ~1, 2);
  if (units > 0) {
    // Spreads the entries evenly over the rows needed: 12 FAT16 entries at 11 per row take 2 rows,
    // so each gets 6 rather than 11 and 1.
    const int64_t rows = (units + n - 1) / n;
    n = int32_t((units + rows - 1) / rows);
  }
  l.perRow = n;
  l.cellWidth = std::max(usable / n, 1);
  l.dataStart = usable >= n * l.cellWidth + 1 ? 1 : 0;
  return l;
}

bool FatEntryRead(FatWidth w, const uint8_t* d, int64_t length, int64_t i, int64_t block, int64_t s, uint32_t& value) {
  const int64_t at = FatEntryOffset(w, i, block, s);
  const int64_t bytes = w == FatWidth::k32 ? 4 : 2;
  // FAT12 also needs its whole 16-bit word, so an entry that crosses the block's end fails and
  // value stays unchanged.
  if (!d || at < 0 || at + bytes > length) return false;
  if (w == FatWidth::k32) {
    value = LoadLe32(d + at);
  } else {
    const uint16_t word = LoadLe16(d + at);
    value = w == FatWidth::k16 ? word : FatEntryHigh(w, i, block, s) ? word >> 4 : word & 0xFFF;
  }
  return true;
}

bool FatEntryWrite(FatWidth w, uint8_t* d, int64_t length, int64_t i, int64_t block, int64_t s, uint32_t value) {
  const int64_t at = FatEntryOffset(w, i, block, s);
  const int64_t bytes = w == FatWidth::k32 ? 4 : 2;
  if (!d || at < 0 || at + bytes > length) return false;
  if (w == FatWidth::k32) {
    StoreLe32(d + at, value);
  } else if (w == FatWidth::k16) {
    StoreLe16(d + at, uint16_t(value));
  } else {
    // The word also holds four bits of the neighbouring entry, which must survive: FFF stored as
    // entry 1 of the bytes 03 40 00 gives 03 F0 FF, and entry 0 still reads 003.
    const uint16_t word = LoadLe16(d + at);
    const uint16_t v = uint16_t(value & 0xFFF);
    StoreLe16(d + at,
              FatEntryHigh(w, i, block, s) ? uint16_t((word & 0x000F) | (v << 4)) : uint16_t((word & 0xF000) | v));
  }
  return true;
}

uint32_t FatEndValue(FatWidth w) { return w == FatWidth::k12 ? 0xFFF : w == FatWidth::k16 ? 0xFFFF : 0x0FFFFFFF; }
uint32_t FatBadValue(FatWidth w) { return w == FatWidth::k12 ? 0xFF7 : w == FatWidth::k16 ? 0xFFF7 : 0x0FFFFFF7; }
uint32_t FatReservedValue(FatWidth w) { return w == FatWidth::k12 ? 0xFF0 : w == FatWidth::k16 ? 0xFFF0 : 0x0FFFFFF0; }

std::u16string FatValueMark(FatWidth w, uint32_t v, int64_t cluster, bool exfat) {
  const bool fat32 = w == FatWidth::k32 && !exfat;
  const uint32_t low = fat32 ? v & kFat32Mask : v;
  bool special = false;
  switch (w) {
    case FatWidth::k12:
      special = v >= 0xFF0;
      break;
    case FatWidth::k16:
      special = v >= 0xFFF0;
      break;
    case FatWidth::k32:
      special = exfat ? v >= 0xFFFFFFF0 : low >= 0x0FFFFFF0;
      break;
  }
  const bool link = int64_t(v) - 1 == cluster || (fat32 && int64_t(low) - 1 == cluster);
  std::u16string prefix;
  const uint32_t nibble = v >> 28;
  if (fat32 && nibble) {
    prefix += char16_t(nibble < 10 ? u'0' + nibble : u'A' + nibble - 10);
    prefix += u':';
  }
  // A link wins over a special value. On FAT32, cluster 5 holding 0x10000006 shows "1:[=]", and
  // holding 0x10000009 "1:9".
  if (link) return prefix + u"[=]";
  if (special) {
    const uint32_t tail = v & 0xFFF;
    return prefix + (tail >= 0xFF8 ? u"[E]" : tail == 0xFF7 ? u"[B]" : u"[R]");
  }
  if (prefix.empty()) return {};
  std::string digits = std::to_string(low);
  return prefix + std::u16string(digits.begin(), digits.end());
}

}  // namespace zova
