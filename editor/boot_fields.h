#pragma once
// The rows of the boot-sector view: the built-in table of labelled values at
// fixed offsets of a FAT12/FAT16, FAT32 or NTFS boot sector, which table row
// each screen row of a layout shows, the two byte counts computed from the
// NTFS clusters-per-record values, and the rules that mark a bad value.
#include <cstdint>

#include "editor/editor_field.h"

namespace zova {

// The view modes of the boot layouts; the copy modes differ only in title.
constexpr int32_t kBootModeFat = 8;
constexpr int32_t kBootModeFat32 = 9;
constexpr int32_t kBootModeFat32Copy = 10;
constexpr int32_t kBootModeNtfs = 11;
constexpr int32_t kBootModeNtfsCopy = 12;

// Screen rows of the layout of a mode; 1 for a mode without one.
int32_t BootRowCount(int32_t mode);
// Items of a screen row, 0 outside the layout.
int32_t BootFieldCount(int32_t mode, int32_t row);
// The table row that item of a screen row comes from, -1 none.
int32_t BootSectorViewTableRow(int32_t mode, int32_t row, int32_t item);
// The item as an editor field; false when the row has no such item.
bool BootSectorViewGetField(int32_t mode, int32_t row, int32_t item, EditorField& out);

// Bytes per FILE or INDX record from the raw clusters-per-record value:
// a negative power of two in the low byte, else a count of clusters.
uint32_t BootRecordBytes(uint32_t clustersPerRecord, uint16_t bytesPerSector, uint8_t sectorsPerCluster);
// True for the computed byte counts beside the NTFS record sizes.
bool BootItemIsRecordBytes(int32_t mode, int32_t row, int32_t item);

// Whether the item's value (little-endian, at most 8 bytes) keeps the
// file system's rules; items without a rule are always valid.
bool BootValueValid(int32_t mode, int32_t row, int32_t item, uint64_t value, uint32_t deviceSectorSize);

}  // namespace zova
