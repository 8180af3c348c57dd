#pragma once
// The layout of the MFT record view: a FILE record as a header line, one
// line per attribute (the end marker included) and, for one element at a
// time, its detail lines below it. These functions work on a record's
// bytes as loaded (fixups applied) and never read outside them.
#include <cstdint>
#include <span>
#include <vector>

namespace zova {

// What an element expands into.
enum class MftKind : int32_t {
  kNone = -1,
  kHeader = 1,
  kStdInfo = 2,     // unnamed resident $STANDARD_INFORMATION
  kAttrList = 3,    // unnamed resident $ATTRIBUTE_LIST
  kFileName = 4,    // unnamed resident $FILE_NAME
  kVolumeInfo = 5,  // unnamed resident $VOLUME_INFORMATION
  kIndexRoot = 6,   // resident $INDEX_ROOT named $I30
  kNonResident = 7,
  kDump = 8,  // any other resident attribute
};

enum class MftSlotKind : uint8_t { kAttribute, kInvalid, kEnd };

// One attribute line: where it starts and what stands there.
struct MftSlot {
  int32_t offset = 0;
  int32_t length = 0;  // the attribute's length; 0 for the others
  MftSlotKind kind = MftSlotKind::kInvalid;
};

// The attribute lines of a record, in order; damage ends them with an
// invalid slot.
std::vector<MftSlot> MftRecordSlots(std::span<uint8_t> record);
std::span<const uint8_t> MftSlotAttr(std::span<const uint8_t> record, const MftSlot& slot);
// The end of what slot i covers: the next slot, or the record's end.
int32_t MftSlotEnd(std::span<const uint8_t> record, const std::vector<MftSlot>& slots, size_t i);

// The element kind of a valid attribute (never kHeader or kNone).
MftKind MftAttrKind(std::span<const uint8_t> attr);
// A resident attribute with an empty value has nothing to expand.
bool MftAttrExpandable(std::span<const uint8_t> attr);

// The header's detail lines: 15, or 13 for the short header.
int32_t MftHeaderLineCount(std::span<const uint8_t> record);
// The detail lines of an attribute of that kind at offset attrAt; 0 when a
// list or index root cannot be located.
int32_t MftDetailLineCount(std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr,
                           MftKind kind);

// The one expanded element of the view.
struct MftExpansion {
  int64_t block = -1;  // the record holding it; -1 none
  int32_t row = 0;     // the element (0 the header, k the k-th attribute)
  MftKind kind = MftKind::kNone;
  int32_t rows = 0;
  int32_t offset = 0;  // the attribute's offset in the record

  bool In(int64_t b) const { return block >= 0 && block == b; }
};

// Row r of a block: the element it belongs to and its detail line (-1 the
// element's own line).
struct MftRowPlace {
  int32_t element = 0;
  int32_t detail = -1;
};
MftRowPlace MftRowElement(const MftExpansion& expansion, int64_t block, int32_t row);
int32_t MftRowCount(size_t slots, const MftExpansion& expansion, int64_t block);

// A header detail line: its label and the field it shows.
struct MftHeaderField {
  const char* label = "";
  int32_t offset = 0;
  int32_t size = 0;
  const char* format = "";
};
// Line `line` of the record's header details; the update sequence number's
// line takes the record's update-sequence offset.
MftHeaderField MftHeaderFields(std::span<const uint8_t> record, int32_t line);

}  // namespace zova
