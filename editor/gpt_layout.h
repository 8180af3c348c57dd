#pragma once
// The rows of the partition-table view: three built-in layouts (a GPT
// header, an array of GPT entries, an MBR or EBR sector in a wide or a
// narrow form), each a table of items and a map of rows onto it.
#include <cstdint>

#include "editor/editor_field.h"
#include "partition/mbr.h"

namespace zova {

enum class GptLayoutKind : uint8_t { kNone, kHeader, kEntries, kMbrWide, kMbrNarrow };

// Below this view width an MBR entry takes three rows.
constexpr int32_t kGptNarrowWidth = 70;
constexpr int32_t kGptRowsPerEntry = 7;
constexpr int32_t kGptEntryBytes = 128;
// The MBR's offsets as signed values, for arithmetic with field offsets.
constexpr int32_t kMbrEntriesAt = int32_t(kMbrTableOffset);
constexpr int32_t kMbrSlotBytes = int32_t(kMbrEntryBytes);
constexpr int32_t kMbrSlots = 4;
constexpr int32_t kMbrSignatureAt = int32_t(kMbrSignatureOffset);
constexpr int32_t kGptHeaderCrcBytes = 92;

// Item kinds with a meaning for values and checks.
enum GptItemKind : uint8_t {
  kMbrFlag = 0,
  kMbrType = 1,
  kMbrStartCylinder = 2,
  kMbrStartHead = 3,
  kMbrStartSector = 4,
  kMbrEndCylinder = 5,
  kMbrEndHead = 6,
  kMbrEndSector = 7,
  kMbrRelative = 8,
  kMbrCount = 9,
  kMbrSize = 10,
  kMbrEntryKinds = 13,  // kinds below belong to one slot's entry
  kMbrDiskId = 14,
  kMbrSignature = 17,
  kGptStoredHeaderCrc = 26,
  kGptComputedHeaderCrc = 27,
  kGptStoredEntriesCrc = 46,
  kGptComputedEntriesCrc = 58,
};

GptLayoutKind GptMbrLayout(int32_t viewWidth);
bool GptIsMbrLayout(GptLayoutKind layout);
// Rows of a block of that length in the layout; 1 without one.
int32_t GptRowCount(GptLayoutKind layout, uint32_t blockLength);
// The MBR slot a row shows, -1 none; *second: the row is the slot's second
// line (every slot row of the wide layout is).
int32_t GptMbrSlot(GptLayoutKind layout, int32_t row, bool* second);
// Items of a row; a protective entry (0xEE, 0xFFFFFFFF sectors) shows no size.
int32_t GptFieldCount(GptLayoutKind layout, int32_t row, const uint8_t* data, uint32_t length);
// The item as an editor field, its kind in the low byte of itemKind.
bool GptViewGetField(GptLayoutKind layout, int32_t row, int32_t field, EditorField& out);

inline uint8_t GptItemKindOf(const EditorField& f) { return uint8_t(f.itemKind & 0xFF); }

}  // namespace zova
