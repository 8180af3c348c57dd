#include "editor/gpt_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/endian.h"

namespace zova {
namespace {

constexpr uint8_t kLabelWidth = 18;
constexpr uint8_t kValueColumn = 18;
constexpr int32_t kWideShiftFrom = 14;  // items of the LBA part of an entry line
constexpr int32_t kWideShift = 33;
constexpr int32_t kWideHeaderRows = 3;
constexpr int32_t kNarrowHeaderRows = 4;
constexpr int32_t kNarrowRowsPerSlot = 3;
constexpr int kColorDimmed = 10;
constexpr uint8_t kProtectiveType = 0xEE;
constexpr uint32_t kProtectiveCount = 0xFFFFFFFF;

struct GptItem {
  uint8_t kind = 0;
  uint16_t offset = 0;
  uint8_t size = 0;  // 0: a text item
  uint8_t column = 0;
  uint8_t width = 0;  // 0 for a text item: its text's length
  const char* text = nullptr;
};

struct GptRowMap {
  int32_t count = 0;
  int32_t first = 0;
};

struct GptLayout {
  const GptItem* items;
  int32_t itemCount;
  const GptRowMap* rows;
  int32_t rowCount;
  int32_t stride;
};

constexpr GptItem V(uint16_t offset, uint8_t size, uint8_t width, const char* format, uint8_t column = kValueColumn,
                    uint8_t kind = 0) {
  return GptItem{kind, offset, size, column, width, format};
}
constexpr GptItem L(const char* text, uint8_t width = kLabelWidth) { return GptItem{0, 0, 0, 0, width, text}; }
constexpr GptItem T(const char* text, uint8_t column, uint8_t kind = 0) { return GptItem{kind, 0, 0, column, 0, text}; }

// A GUID as its five groups, the dashes after the label.
constexpr std::array<GptItem, 10> Guid(uint16_t at, const char* label) {
  return {V(at, 4, 8, "%08X"), V(uint16_t(at + 4), 2, 4, "%04hX", 27), V(uint16_t(at + 6), 2, 4, "%04hX", 32),
          V(uint16_t(at + 8), 2, 4, "%.2cX", 37), V(uint16_t(at + 10), 6, 12, "%.6cX", 42), L(label),
          T("-", 26), T("-", 31), T("-", 36), T("-", 41)};
}

template <size_t... N>
constexpr std::array<GptItem, (N + ...)> Join(const std::array<GptItem, N>&... parts) {
  std::array<GptItem, (N + ...)> out{};
  size_t i = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + i), i += N), ...);
  return out;
}

template <typename... Items>
constexpr std::array<GptItem, sizeof...(Items)> Row(Items... items) {
  return {items...};
}

constexpr auto kHeaderItems = Join(
    Row(V(0, 8, 8, "%-8c"), L("GPT Signature    \""), T("\" (\"EFI PART\")", 26)),                     // 0
    Row(V(10, 2, 4, "%04X"), V(8, 2, 4, "%04X", 23), L("Revision"), T(".", 22), T("h", 27)),           // 3
    Row(V(12, 4, 10, "%u"), L("Header Size (92)")),                                                     // 8
    Row(V(16, 4, 8, "%08X", kValueColumn, kGptStoredHeaderCrc), L("Header CRC32"), T("h", 26),          // 10
        V(16, 4, 8, "%08X", 38, kGptComputedHeaderCrc)),                                                // 13
    Row(V(20, 4, 8, "%08X"), L("Reserved"), T("h", 26)),                                                // 14
    Row(V(24, 8, 20, "%Iu"), L("Current LBA     >"), V(32, 8, 20, "%Iu"), L("Backup LBA      >"),       // 17
        V(40, 8, 20, "%Iu"), L("First Use LBA", 19), V(48, 8, 20, "%Iu"), L("Last Use LBA")),           // 21
    Guid(56, "Disk GUID"),                                                                              // 25
    Row(V(72, 8, 20, "%Iu"), L("Start Entry LBA >"), V(80, 4, 20, "%u"), L("Entries Number"),           // 35
        V(84, 4, 20, "%u"), L("Entry Size (128)")),                                                     // 39
    Row(V(88, 4, 8, "%08X", kValueColumn, kGptStoredEntriesCrc), L("Entries CRC32"), T("h", 26),        // 41
        V(88, 4, 8, "%08X", 37, kGptComputedEntriesCrc)));                                              // 44
const GptRowMap kHeaderRows[] = {{3, 0},  {5, 3},  {2, 8},  {4, 10}, {3, 14}, {2, 17}, {2, 19},
                                 {2, 21}, {2, 23}, {10, 25}, {2, 35}, {2, 37}, {2, 39}, {4, 41}};
static_assert(kHeaderItems.size() == 45);

constexpr auto kEntryItems = Join(
    Row(L("Partition Entry", 35)),                                      // 0
    Guid(0, "Type GUID"),                                               // 1
    Guid(16, "Uniq. GUID"),                                             // 11
    Row(V(32, 8, 20, "%Iu"), L("First LBA       >"), V(40, 8, 20, "%Iu"), L("Last LBA        >"),  // 21
        V(48, 8, 64, "%064Ib"), L("Attributes"), V(56, 72, 32, "U"), L("Label")));                 // 25
const GptRowMap kEntryRows[] = {{1, 0}, {10, 1}, {10, 11}, {2, 21}, {2, 23}, {2, 25}, {2, 27}};
static_assert(kEntryItems.size() == 29);

constexpr GptItem M(uint8_t kind, uint16_t offset, uint8_t size, uint8_t column, uint8_t width, const char* text) {
  return GptItem{kind, offset, size, column, width, text};
}

// "\t" is drawn as one blank cell.
const GptItem kMbrItems[] = {
    M(kMbrFlag, 446, 1, 0, 2, "%02hX"),
    M(kMbrStartCylinder, 449, 1, 5, 4, "%4hu"),
    M(kMbrStartHead, 447, 1, 10, 3, "%3hu"),
    M(kMbrStartSector, 448, 1, 14, 2, "%2hu"),
    M(kMbrType, 450, 1, 18, 2, "%02hX"),
    M(kMbrEndCylinder, 453, 1, 22, 4, "%4hu"),
    M(kMbrEndHead, 451, 1, 27, 3, "%3hu"),
    M(kMbrEndSector, 452, 1, 31, 2, "%2hu"),
    M(11, 0, 0, 2, 1, "h"),
    M(12, 0, 0, 20, 1, "h"),
    M(0, 0, 0, 4, 1, ":"),
    M(0, 0, 0, 17, 1, ":"),
    M(0, 0, 0, 21, 1, ":"),
    M(0, 0, 0, 34, 1, ":"),
    M(kMbrRelative, 454, 4, 13, 10, "%10u"),  // 14
    M(kMbrCount, 458, 4, 24, 10, "%10u"),
    M(0, 0, 0, 12, 1, ":"),
    M(0, 0, 0, 23, 1, ":"),
    M(0, 0, 0, 34, 1, ":"),
    M(kMbrSize, 454, 8, 35, 11, "%9IV"),
    M(13, 0, 0, 0, 18, "Disk Id (Windows):"),  // 20
    M(kMbrDiskId, 440, 4, 18, 8, "%08X"),
    M(15, 0, 0, 26, 1, "h"),
    M(16, 0, 0, 0, 23, "MBR signature (0xAA55):"),  // 23
    M(kMbrSignature, 510, 2, 23, 4, "%04hX"),
    M(18, 0, 0, 27, 1, "h"),
    M(0, 0, 0, 0, 0, "Boot:"),  // 26
    M(27, 0, 0, 8, 0, "First"),
    M(0, 0, 0, 17, 0, ":Sys:"),
    M(29, 0, 0, 26, 0, "Last\t  \t:"),
    M(0, 0, 0, 45, 0, ":\tRelative\t:\tNumber of:"),
    M(0, 0, 0, 0, 0, "Flag:"),  // 31
    M(32, 0, 0, 5, 0, "Cyl\tHead\tSec"),
    M(0, 0, 0, 17, 0, ":ID :"),
    M(34, 0, 0, 22, 0, "Cyl\tHead\tSec:"),
    M(0, 0, 0, 45, 0, ":\t\tSector\t\t:\t\tSectors\t:"),
    M(0, 0, 0, 12, 0, ":\tRel. LBA\t:\tSize LBA\t:"),  // 36
    M(0, 0, 0, 0, 1, " "),
};
static_assert(sizeof kMbrItems / sizeof kMbrItems[0] == 38);

constexpr GptRowMap kDiskId{3, 20};
constexpr GptRowMap kSignature{3, 23};
constexpr GptRowMap kSlotFirst{14, 0};
constexpr GptRowMap kSlotSecond{6, 14};
constexpr GptRowMap kSlotBlank{1, 37};
const GptRowMap kMbrWideRows[] = {kDiskId, {5, 26}, {5, 31}, {20, 0}, {20, 0}, {20, 0}, {20, 0}, kSignature};
const GptRowMap kMbrNarrowRows[] = {kDiskId,    {4, 26},     {4, 31},     {1, 36},   kSlotFirst, kSlotSecond,
                                    kSlotBlank, kSlotFirst,  kSlotSecond, kSlotBlank, kSlotFirst, kSlotSecond,
                                    kSlotBlank, kSlotFirst,  kSlotSecond, kSlotBlank, kSignature};

template <size_t I, size_t R>
constexpr GptLayout Layout(const GptItem (&items)[I], const GptRowMap (&rows)[R], int32_t stride) {
  return GptLayout{items, int32_t(I), rows, int32_t(R), stride};
}
template <size_t I, size_t R>
constexpr GptLayout Layout(const std::array<GptItem, I>& items, const GptRowMap (&rows)[R], int32_t stride) {
  return GptLayout{items.data(), int32_t(I), rows, int32_t(R), stride};
}

const GptLayout kLayouts[] = {
    Layout(kHeaderItems, kHeaderRows, 0),
    Layout(kEntryItems, kEntryRows, kGptEntryBytes),
    Layout(kMbrItems, kMbrWideRows, 0),
    Layout(kMbrItems, kMbrNarrowRows, 0),
};

const GptLayout* LayoutOf(GptLayoutKind kind) {
  switch (kind) {
    case GptLayoutKind::kHeader: return &kLayouts[0];
    case GptLayoutKind::kEntries: return &kLayouts[1];
    case GptLayoutKind::kMbrWide: return &kLayouts[2];
    case GptLayoutKind::kMbrNarrow: return &kLayouts[3];
    case GptLayoutKind::kNone: break;
  }
  return nullptr;
}

const GptRowMap* RowMapOf(const GptLayout& l, int32_t row) {
  if (row < 0) return nullptr;
  if (l.stride == 0 && row >= l.rowCount) return nullptr;
  return &l.rows[row % l.rowCount];
}

bool Protective(const uint8_t* data, uint32_t length, int32_t slot) {
  const uint32_t at = uint32_t(kMbrEntriesAt + kMbrSlotBytes * slot);
  if (!data || at + kMbrSlotBytes > length) return false;
  return data[at + 4] == kProtectiveType && LoadLe32(data + at + 12) == kProtectiveCount;
}

}  // namespace

GptLayoutKind GptMbrLayout(int32_t viewWidth) {
  return viewWidth >= kGptNarrowWidth ? GptLayoutKind::kMbrWide : GptLayoutKind::kMbrNarrow;
}

bool GptIsMbrLayout(GptLayoutKind layout) {
  return layout == GptLayoutKind::kMbrWide || layout == GptLayoutKind::kMbrNarrow;
}

int32_t GptRowCount(GptLayoutKind kind, uint32_t blockLength) {
  const GptLayout* l = LayoutOf(kind);
  if (!l) return 1;
  if (l->stride == 0) return l->rowCount;
  return l->rowCount * int32_t(blockLength / uint32_t(l->stride));
}

int32_t GptMbrSlot(GptLayoutKind layout, int32_t row, bool* second) {
  if (second) *second = false;
  int32_t slot = -1;
  bool secondLine = false;
  if (layout == GptLayoutKind::kMbrWide && row >= kWideHeaderRows) {
    slot = row - kWideHeaderRows;
    secondLine = true;
  } else if (layout == GptLayoutKind::kMbrNarrow && row >= kNarrowHeaderRows) {
    slot = (row - kNarrowHeaderRows) / kNarrowRowsPerSlot;
    secondLine = (row - kNarrowHeaderRows) % kNarrowRowsPerSlot == 1;
  }
  if (slot >= kMbrSlots) return -1;
  if (second) *second = slot >= 0 && secondLine;
  return slot;
}

int32_t GptFieldCount(GptLayoutKind kind, int32_t row, const uint8_t* data, uint32_t length) {
  const GptLayout* l = LayoutOf(kind);
  const GptRowMap* map = l ? RowMapOf(*l, row) : nullptr;
  if (!map) return 0;
  bool second = false;
  const int32_t slot = GptIsMbrLayout(kind) ? GptMbrSlot(kind, row, &second) : -1;
  if (slot >= 0 && second && map->first + map->count > kWideShiftFrom && Protective(data, length, slot))
    return map->count - 1;  // the size item is the row's last
  return map->count;
}

bool GptViewGetField(GptLayoutKind kind, int32_t row, int32_t field, EditorField& out) {
  out = EditorField{};
  const GptLayout* l = LayoutOf(kind);
  const GptRowMap* map = l ? RowMapOf(*l, row) : nullptr;
  if (!map || field < 0 || field >= map->count) return false;
  const int32_t index = map->first + field;
  const GptItem& it = l->items[index];
  if (it.size != 0) out.flags |= kFieldInData;
  if (it.kind == kMbrSize && GptIsMbrLayout(kind)) out.flags |= kFieldReadOnly;
  out.itemKind = it.kind;
  out.offset = it.offset + (row / l->rowCount) * l->stride;
  out.size = it.size;
  out.column = it.column;
  out.textWidth = it.width;
  out.typeText = it.text;
  if (it.size == 0 && it.width == 0) out.textWidth = int32_t(std::strlen(it.text));
  if (!GptIsMbrLayout(kind)) return true;
  const int32_t slot = GptMbrSlot(kind, row, nullptr);
  if (it.kind < kMbrEntryKinds && slot >= 0) {
    if (it.size != 0) out.offset += kMbrSlotBytes * slot;
    if (kind == GptLayoutKind::kMbrWide && index >= kWideShiftFrom) out.column += kWideShift;
  }
  const bool columnCaption = it.kind == 27 || it.kind == 29 || it.kind == 32 || it.kind == 34;
  if (kind == GptLayoutKind::kMbrNarrow && columnCaption) out.colorIndex = kColorDimmed;
  return true;
}

}  // namespace zova
