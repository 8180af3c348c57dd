#pragma once
// The pieces the NTFS structure views share: bounded field loads from a
// record's bytes, attribute type names, the attribute letters of a
// file-attribute word, detail labels, times and shortened names.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "editor/text_line.h"

namespace zova {

// Detail labels are right-aligned in this many cells, then ": ".
constexpr int32_t kNtfsLabelCells = 36;
constexpr int32_t kNtfsValueColumn = 38;

// A little-endian field of size bytes at `at`; 0 when it does not lie
// wholly inside the bytes.
uint64_t NtfsFieldAt(std::span<const uint8_t> bytes, size_t at, size_t size);
inline uint16_t NtfsLe16(std::span<const uint8_t> b, size_t at) { return uint16_t(NtfsFieldAt(b, at, 2)); }
inline uint32_t NtfsLe32(std::span<const uint8_t> b, size_t at) { return uint32_t(NtfsFieldAt(b, at, 4)); }
inline uint64_t NtfsLe64(std::span<const uint8_t> b, size_t at) { return NtfsFieldAt(b, at, 8); }
inline uint8_t NtfsByte(std::span<const uint8_t> b, size_t at) { return uint8_t(NtfsFieldAt(b, at, 1)); }

// "$STANDARD_INFORMATION" ... "$LOGGED_UTILITY_STREAM"; null for a type
// without a name.
const char* NtfsAttrTypeName(uint32_t type);

// The word in binary, "-" for 0, letters for the set bits that have one
// (bit 31 leftmost), fitted into width cells.
std::u16string NtfsAttrLetters(uint32_t word, int32_t width);

// The label right-aligned before ": "; the value's cell.
int32_t NtfsFieldLabel(TextLine& line, const char* label);

// A FILETIME as "yyyy-mm-dd hh:mm:ss.mmm"; the cell after it.
int32_t NtfsPutFileTime(TextLine& line, int32_t column, uint64_t fileTime);
// Only the date, " yyyy-mm-dd ".
int32_t NtfsPutFileDate(TextLine& line, int32_t column, uint64_t fileTime);

// count UTF-16 units at `at`, as many as lie inside the bytes, shortened to
// width cells; the cell after it.
int32_t NtfsPutName(TextLine& line, int32_t column, std::span<const uint8_t> bytes, size_t at, size_t count,
                    int32_t width, bool keepExtension);

// "[%5lu] 0x%lX", ":" and the name when there is one, the type name
// right-aligned to cell 35, and ": " at cell 36: the lead of every
// attribute and attribute-list line.
void NtfsPutAttrLead(TextLine& line, uint16_t attrId, uint32_t type, std::span<const uint8_t> bytes, size_t nameAt,
                     size_t nameUnits);

}  // namespace zova
