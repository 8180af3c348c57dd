/*
 * Describes the fields of FAT12/16, FAT32 and NTFS boot sectors for an editor view and checks
 * their values. One constant table holds the rows of every layout; a mode and screen row are first
 * turned into a table row, from which the item, its screen place and its rule follow. The rules
 * and several constants name table rows by number, so inserting or moving a row means renumbering
 * them all. Nothing is kept between calls: the caller passes mode, row and item each time.
 */
#include "editor/boot_fields.h"

#include <cstring>

#include "base/bits.h"

namespace zova {
namespace {

// Labels fill columns 0 to 17; the longest, "Boot Sign (0xAA55)", is exactly 18 characters, so a
// longer one would run into the value.
constexpr uint8_t kValueColumn = 18;
constexpr uint8_t kBytesColumn = 38;
constexpr uint8_t kBytesWidth = 20;
constexpr int kItemsPerRow = 3;
constexpr int32_t kSharedRows = 13;  // the BIOS parameter block, in every layout
// Row counts on screen, the 13 shared rows included: 13 + 7 for FAT12/16 and 13 + 16 for FAT32.
// NTFS has ten table rows of its own but shows 13 + 9, since the serial number's two table rows
// share one screen row.
constexpr int32_t kFatRows = 20;
constexpr int32_t kFat32Rows = 29;
constexpr int32_t kNtfsRows = 22;
// Added to a screen row past the shared ones to skip the other layouts' rows: screen row 13 is
// table row 20 for FAT32 and 36 for NTFS.
constexpr int32_t kFat32Shift = 7;
constexpr int32_t kNtfsShift = 23;
constexpr int32_t kNtfsSerialRow = 42;
constexpr int32_t kNtfsSerialScreenRow = 19;
constexpr int32_t kRecordBytesRowFile = 40;
constexpr int32_t kRecordBytesRowIndex = 41;
constexpr int32_t kRecordBytesItem = 2;
// Keeps the shift in BootRecordBytes well inside 32 bits; the largest size it yields this way is
// 16 MiB.
constexpr int32_t kMaxRecordExponent = 24;

// Either a value read from the sector, where text is its display format, or, with size 0, fixed
// text drawn as it stands.
struct BootItem {
  int8_t mark = 0;  // -1: a read-only secondary value
  uint16_t offset = 0;
  uint8_t size = 0;  // 0: a text item
  uint8_t column = 0;
  uint8_t width = 0;  // 0 for a text item: its text's length
  const char* text = nullptr;
};

struct BootRow {
  int32_t count = 0;  // 5: items 3 and 4 stand in the next row
  BootItem items[kItemsPerRow];
};

constexpr BootItem Value(uint16_t offset, uint8_t size, uint8_t width, const char* format,
                         uint8_t column = kValueColumn) {
  return BootItem{0, offset, size, column, width, format};
}
constexpr BootItem Label(const char* text) { return BootItem{0, 0, 0, 0, 0, text}; }
constexpr BootItem Suffix(const char* text, uint8_t column) { return BootItem{0, 0, 0, column, 0, text}; }
// Points at the raw count, not at a size in bytes. BootItemIsRecordBytes tells this item apart,
// and BootRecordBytes does the conversion.
constexpr BootItem RecordBytes(uint16_t offset) {
  return BootItem{-1, offset, 4, kBytesColumn, kBytesWidth, "(%u bytes)"};
}

// The value comes first and its label second, so item 0 is the editable field in these rows.
constexpr BootRow Plain(const char* label, BootItem value) { return BootRow{2, {value, Label(label), {}}}; }
// The "h" goes right behind the value: a width of 4 puts it in column 22.
constexpr BootRow Hex(const char* label, uint16_t offset, uint8_t size, uint8_t width, const char* format) {
  return BootRow{3, {Value(offset, size, width, format), Label(label), Suffix("h", uint8_t(kValueColumn + width))}};
}
// One cell per byte. The label ends with the opening quote, and quoteColumn has to be 18 + size:
// 26 for 8 bytes, 29 for 11.
constexpr BootRow Quoted(const char* label, uint16_t offset, uint8_t size, const char* format, uint8_t quoteColumn) {
  return BootRow{3, {Value(offset, size, size, format), Label(label), Suffix("\"", quoteColumn)}};
}

const BootRow kBootFieldTable[] = {
    // 0-12: the BIOS parameter block.
    Quoted("OEM identifier   \"", 0x03, 8, "%-8c", 26),
    Plain("Bytes per Sector", Value(0x0B, 2, 5, "%hu")),
    Plain("Sectors per Clust", Value(0x0D, 1, 3, "%hu")),
    Plain("Reserved Sectors", Value(0x0E, 2, 5, "%hu")),
    Plain("Number of FATs", Value(0x10, 1, 1, "%hu")),
    Plain("Root Dir Entries", Value(0x11, 2, 5, "%hu")),
    Plain("Total Sectors", Value(0x13, 2, 5, "%hu")),
    Hex("Media Descriptor", 0x15, 1, 2, "%02hX"),
    Plain("Sectors per FAT", Value(0x16, 2, 5, "%hu")),
    Plain("Sectors per Track", Value(0x18, 2, 5, "%hu")),
    Plain("Number of Heads", Value(0x1A, 2, 5, "%hu")),
    Plain("Hidden Sectors", Value(0x1C, 4, 10, "%u")),
    Plain("Total Sectors", Value(0x20, 4, 10, "%u")),
    // 13-19: FAT12/FAT16.
    Hex("Drive Number", 0x24, 1, 2, "%02hX"),
    Hex("Reserved", 0x25, 1, 2, "%02hX"),
    Hex("Ext. Sign. (0x29)", 0x26, 1, 2, "%02hX"),
    Hex("Serial Number", 0x27, 4, 8, "%08X"),
    Quoted("Volume Name      \"", 0x2B, 11, "%-11c", 29),
    Quoted("File System Type \"", 0x36, 8, "%-8c", 26),
    Hex("Boot Sign (0xAA55)", 0x1FE, 2, 4, "%04hX"),
    // 20-35: FAT32.
    Plain("Big Sects per FAT", Value(0x24, 4, 10, "%u")),
    Hex("Extended Flags", 0x28, 2, 4, "%04hX"),
    Hex("FS Version", 0x2A, 2, 4, "%04hX"),
    Plain("Root Cluster", Value(0x2C, 4, 10, "%u")),
    Plain("FS Info Sector", Value(0x30, 2, 5, "%hu")),
    Plain("Backup Boot Sect", Value(0x32, 2, 5, "%hu")),
    Hex("Reserved", 0x34, 4, 8, "%08X"),
    Hex("Reserved", 0x38, 4, 8, "%08X"),
    Hex("Reserved", 0x3C, 4, 8, "%08X"),
    Hex("Drive Number", 0x40, 1, 2, "%02hX"),
    Hex("Reserved", 0x41, 1, 2, "%02hX"),
    Hex("Ext. Sign. (0x29)", 0x42, 1, 2, "%02hX"),
    Hex("Serial Number", 0x43, 4, 8, "%08X"),
    Quoted("Volume Name      \"", 0x47, 11, "%-11c", 29),
    Quoted("File System Type \"", 0x52, 8, "%-8c", 26),
    Hex("Boot Sign (0xAA55)", 0x1FE, 2, 4, "%04hX"),
    // 36-45: NTFS.
    Hex("(0x00800080)", 0x24, 4, 8, "%08X"),
    Plain("Tot. NTFS Sectors", Value(0x28, 8, 20, "%Iu")),
    Plain("MFT Cluster", Value(0x30, 8, 20, "%Iu")),
    Plain("MFT Mirr Cluster", Value(0x38, 8, 20, "%Iu")),
    BootRow{3, {Value(0x40, 4, 10, "%u"), Label("Clusters per FILE"), RecordBytes(0x40)}},
    BootRow{3, {Value(0x44, 4, 10, "%u"), Label("Clusters per INDX"), RecordBytes(0x44)}},
    // The serial number as two dwords: "-" and "h" stand in the next row.
    BootRow{5, {Value(0x48, 4, 8, "%08X"), Value(0x4C, 4, 8, "%08X", 27), Label("Serial Num (hex)")}},
    BootRow{2, {Suffix("-", 26), Suffix("h", 35), {}}},
    Hex("Checksum", 0x50, 4, 8, "%08X"),
    Hex("Boot Sign (0xAA55)", 0x1FE, 2, 4, "%04hX"),
};
constexpr int32_t kTableRows = int32_t(sizeof kBootFieldTable / sizeof kBootFieldTable[0]);
// Catches an added or dropped row, but not two rows swapped, which would silently exchange their
// rules.
static_assert(kTableRows == 46);

enum class Layout : uint8_t { kNone, kFat, kFat32, kNtfs };

// The copy modes share the layout of their main sector; an unknown mode has no fields at all.
Layout LayoutOf(int32_t mode) {
  switch (mode) {
    case kBootModeFat: return Layout::kFat;
    case kBootModeFat32:
    case kBootModeFat32Copy: return Layout::kFat32;
    case kBootModeNtfs:
    case kBootModeNtfsCopy: return Layout::kNtfs;
    default: return Layout::kNone;
  }
}

// Null for a position that holds no item, which callers take as nothing to show or check.
const BootItem* ItemAt(int32_t mode, int32_t row, int32_t item) {
  const int32_t t = BootSectorViewTableRow(mode, row, item);
  if (t < 0 || t >= kTableRows || item < 0) return nullptr;
  // Items 3 and 4 of the serial number's screen row are items 0 and 1 of the next table row, the
  // "-" and the "h".
  if (t == kNtfsSerialRow + 1 && row == kNtfsSerialScreenRow) item -= kItemsPerRow;
  // The serial row's count of 5 exceeds its array of 3, so count alone would not bound the index.
  if (item < 0 || item >= kItemsPerRow || item >= kBootFieldTable[t].count) return nullptr;
  return &kBootFieldTable[t].items[item];
}

// The rule of a table row in a layout; true when the value keeps it.
bool RuleHolds(Layout layout, int32_t t, uint64_t v, uint32_t sectorSize) {
  const bool ntfs = layout == Layout::kNtfs;
  const bool noFatFields = layout != Layout::kFat;  // FAT32 and NTFS leave the FAT12/16 counts 0
  // The cases are table rows, not screen rows; a row without a case accepts any value.
  switch (t) {
    case 1: return v == sectorSize;
    // 0xF4 passes under NTFS but not under FAT, as it is no power of two.
    case 2: return IsPowerOfTwo(uint32_t(v)) || (ntfs && v > 0x80);
    case 3: return !ntfs || v == 0;
    case 4: return ntfs ? v == 0 : (v == 1 || v == 2);
    case 5:
    case 6:
    case 8: return !noFatFields || v == 0;
    case 14: return v == 0;
    case 15:
    case 31: return v == 0x29;
    case 19:
    case 35:
    case 45: return v == 0xAA55;
    case 20:
    case 38:
    case 39: return v != 0;
    // Cluster numbers of a FAT volume's data start at 2.
    case 23: return v > 1;
    case 25: return v == 6;
    case 36: return v == 0x800080 || v == 0x80;
    case kRecordBytesRowFile:
    // The field is four bytes wide, but the count must fit in one. 0xF0 to 0xF7 are negative
    // exponents for 65536 down to 512 bytes.
    case kRecordBytesRowIndex: return v < 0x100 && ((v >= 0xF0 && v <= 0xF7) || IsPowerOfTwo(uint32_t(v)));
    default: return true;
  }
}

}  // namespace

int32_t BootRowCount(int32_t mode) {
  switch (LayoutOf(mode)) {
    case Layout::kFat: return kFatRows;
    case Layout::kFat32: return kFat32Rows;
    case Layout::kNtfs: return kNtfsRows;
    case Layout::kNone: break;
  }
  // An unknown mode still gets one row, for which BootFieldCount returns 0.
  return 1;
}

// Looks up with item 0, so NTFS screen row 19 reports all 5 items although two of them are stored
// in the next table row.
int32_t BootFieldCount(int32_t mode, int32_t row) {
  const int32_t t = BootSectorViewTableRow(mode, row, 0);
  return t < 0 ? 0 : kBootFieldTable[t].count;
}

// Returns -1 outside the layout. For NTFS, row 19 gives 42 for items 0 to 2 and 43 from item 3 on;
// row 20 would give 43 too, so later rows move one further, to 44 and 45.
int32_t BootSectorViewTableRow(int32_t mode, int32_t row, int32_t item) {
  const Layout layout = LayoutOf(mode);
  if (row < 0 || layout == Layout::kNone) return -1;
  if (row < kSharedRows) return row;
  switch (layout) {
    case Layout::kFat: return row < kFatRows ? row : -1;
    case Layout::kFat32: return row < kFat32Rows ? row + kFat32Shift : -1;
    case Layout::kNtfs: {
      if (row >= kNtfsRows) return -1;
      const int32_t t = row + kNtfsShift;
      return (t > kNtfsSerialRow || (row == kNtfsSerialScreenRow && item >= kItemsPerRow)) ? t + 1 : t;
    }
    case Layout::kNone: break;
  }
  return -1;
}

bool BootSectorViewGetField(int32_t mode, int32_t row, int32_t item, EditorField& out) {
  // Reset first, so a failed lookup leaves no values of an earlier field behind.
  out = EditorField{};
  const BootItem* it = ItemAt(mode, row, item);
  if (!it) return false;
  if (it->size != 0) out.flags |= kFieldInData;
  if (it->mark == -1) out.flags |= kFieldReadOnly;
  out.offset = it->offset;
  out.size = it->size;
  out.column = it->column;
  out.textWidth = it->width;
  out.typeText = it->text;
  // Labels carry no width of their own, so the text's length stands in.
  if (it->size == 0 && it->width == 0) out.textWidth = int32_t(std::strlen(it->text));
  return true;
}

// Returns 0 when the count gives no usable size. With bit 7 set the byte is a negative power of
// two: 0xF6 is 256 - 246 = 10, so 1024 bytes. Otherwise it counts clusters: 1 with 512-byte
// sectors and 8 sectors per cluster gives 4096.
uint32_t BootRecordBytes(uint32_t clustersPerRecord, uint16_t bytesPerSector, uint8_t sectorsPerCluster) {
  const uint32_t c = clustersPerRecord;
  if (c & ~0xFFu) return 0;
  if (c & 0x80) {
    const uint32_t exponent = 256 - c;
    // The smallest byte accepted here is 0xE8, exponent 24; 0xE7 already gives 0.
    return exponent <= kMaxRecordExponent ? uint32_t(1) << exponent : 0;
  }
  // At most 0x7F * 0xFFFF * 0xFF: it fits.
  return c * bytesPerSector * sectorsPerCluster;
}

bool BootItemIsRecordBytes(int32_t mode, int32_t row, int32_t item) {
  const int32_t t = BootSectorViewTableRow(mode, row, item);
  return (t == kRecordBytesRowFile || t == kRecordBytesRowIndex) && item == kRecordBytesItem;
}

// True means that no rule is broken, which includes labels and positions without an item. The
// derived byte size is left out because its row's rule is meant for the raw count: 1024 would fail
// the one-byte limit.
bool BootValueValid(int32_t mode, int32_t row, int32_t item, uint64_t value, uint32_t deviceSectorSize) {
  const BootItem* it = ItemAt(mode, row, item);
  if (!it || it->size == 0 || BootItemIsRecordBytes(mode, row, item)) return true;
  return RuleHolds(LayoutOf(mode), BootSectorViewTableRow(mode, row, item), value, deviceSectorSize);
}

}  // namespace zova
