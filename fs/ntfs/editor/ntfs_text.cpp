/*
 * Turns raw NTFS bytes and numbers into pieces of text on a TextLine. Fields are loaded through
 * NtfsFieldAt, which yields 0 outside the span, so the formatting code needs no length checks of
 * its own. The functions that put a name or a time take a start column and return what the line
 * reports as the next one, so calls can be chained. NtfsPutAttrLead does this: it adds the number,
 * the shortened name and the type name in turn, then sets the separator at a fixed cell.
 */
#include "fs/ntfs/editor/ntfs_text.h"

#include <algorithm>
#include <vector>

#include "base/datetime.h"
#include "base/path_shorten.h"

namespace zova {
namespace {

constexpr uint32_t kFirstNamedType = 0x10;
constexpr uint32_t kTypeStep = 0x10;
// Ordered by type number without gaps, since NtfsAttrTypeName computes the index: 0x80 / 0x10 - 1
// = 7 is "$DATA". An entry put in or left out shifts the names after it.
constexpr const char* kTypeNames[] = {
    "$STANDARD_INFORMATION", "$ATTRIBUTE_LIST", "$FILE_NAME",  "$OBJECT_ID", "$SECURITY_DESCRIPTOR",
    "$VOLUME_NAME",          "$VOLUME_INFORMATION", "$DATA",   "$INDEX_ROOT", "$INDEX_ALLOCATION",
    "$BITMAP",               "$REPARSE_POINT", "$EA_INFORMATION", "$EA",     "$PROPERTY_SET",
    "$LOGGED_UTILITY_STREAM"};

constexpr int32_t kWordBits = 32;
constexpr int32_t kLetterTail = 17;      // the fitted form keeps these cells and the blank of the tail
constexpr int32_t kShortHeadLimit = 20;  // up to this width the head is 4 cells
constexpr int32_t kShortHead = 4;
constexpr int32_t kMinFitted = 4;

struct Letter {
  int bit;
  char16_t letter;
};
// Bits not listed here still show, as "1".
constexpr Letter kLetters[] = {{0, u'R'},  {1, u'H'},  {2, u'S'},  {5, u'A'},  {6, u'd'},
                               {7, u'N'},  {8, u'T'},  {9, u's'},  {10, u'r'}, {11, u'C'},
                               {12, u'O'}, {13, u'n'}, {14, u'E'}, {28, u'D'}, {29, u'I'}};

constexpr int32_t kAttrNameCells = 22;
constexpr int32_t kTypeNameEnd = 35;
constexpr int32_t kSeparatorColumn = 36;

DateTimeRec DateOf(uint64_t fileTime) {
  DateTimeRec t;
  FileTimeToDateTime(&t, fileTime);
  return t;
}

}  // namespace

uint64_t NtfsFieldAt(std::span<const uint8_t> bytes, size_t at, size_t size) {
  // Subtracting from the size keeps the test free of overflow, which at + size would not be for a
  // huge offset. With 10 bytes, at 8 and size 4, 4 > 2 gives 0.
  if (at > bytes.size() || size > bytes.size() - at) return 0;
  uint64_t v = 0;
  // Runs from the highest byte down, so the bytes 34 12 become 0x1234.
  for (size_t i = size; i-- > 0;) v = (v << 8) | bytes[at + i];
  return v;
}

const char* NtfsAttrTypeName(uint32_t type) {
  if (type < kFirstNamedType || type % kTypeStep != 0) return nullptr;
  const uint32_t index = type / kTypeStep - 1;
  return index < std::size(kTypeNames) ? kTypeNames[index] : nullptr;
}

std::u16string NtfsAttrLetters(uint32_t word, int32_t width) {
  std::u16string cells(size_t(kWordBits), u'-');
  // Bit 31 goes to cell 0, so bit b lands in cell 31 - b.
  for (int32_t i = 0; i < kWordBits; ++i)
    if (word & (1u << (kWordBits - 1 - i))) cells[size_t(i)] = u'1';
  // Must follow the loop above, because a letter replaces the "1" already written for its bit.
  for (const Letter& l : kLetters)
    if (word & (1u << l.bit)) cells[size_t(kWordBits - 1 - l.bit)] = l.letter;
  // Returns before the casts to size_t, where a negative width would turn into a huge one.
  if (width <= 0) return {};
  if (width >= kWordBits || width < kMinFitted) return cells.substr(0, size_t(width));
  // Width 22 gives a head of 5 and a tail of 16, while width 20 gives 4 and 15. The blank between
  // them marks the cells left out.
  const int32_t head = width <= kShortHeadLimit ? kShortHead : width - kLetterTail;
  const int32_t tail = width - head - 1;
  return cells.substr(0, size_t(head)) + u' ' + cells.substr(size_t(kWordBits - tail));
}

int32_t NtfsFieldLabel(TextLine& line, const char* label) {
  ArgRecord args;
  args.i32(kNtfsLabelCells).ptr(label);
  line.Format(0, "%*s8: ", args);
  // The 36 label cells and the two of ": " add up to this column.
  return kNtfsValueColumn;
}

int32_t NtfsPutFileTime(TextLine& line, int32_t column, uint64_t fileTime) {
  const DateTimeRec t = DateOf(fileTime);
  ArgRecord args;
  args.u16(t.year).u16(t.month).u16(t.day).u16(t.hour).u16(t.minute).u16(t.second).u16(t.fraction);
  return line.Format(column, "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", args);
}

int32_t NtfsPutFileDate(TextLine& line, int32_t column, uint64_t fileTime) {
  const DateTimeRec t = DateOf(fileTime);
  ArgRecord args;
  args.u16(t.year).u16(t.month).u16(t.day);
  return line.Format(column, " %04hu-%02hu-%02hu ", args);
}

int32_t NtfsPutName(TextLine& line, int32_t column, std::span<const uint8_t> bytes, size_t at, size_t count,
                    int32_t width, bool keepExtension) {
  // Counts whole units only: 5 bytes left hold 2 units, and the odd byte is dropped.
  const size_t inside = at < bytes.size() ? (bytes.size() - at) / 2 : 0;
  // The extra zero unit ends the name and keeps the buffer non-empty when no unit lies inside.
  std::vector<char16_t> name(std::min(count, inside) + 1, 0);
  for (size_t i = 0; i + 1 < name.size(); ++i) name[i] = char16_t(NtfsLe16(bytes, at + 2 * i));
  std::vector<char16_t> shown(size_t(std::max(width, 0)) + name.size() + 1, 0);
  const int n = ShortenPathText(name.data(), int(name.size() - 1), shown.data(), keepExtension, width);
  return line.Put(column, std::u16string_view(shown.data(), size_t(std::max(n, 0))));
}

void NtfsPutAttrLead(TextLine& line, uint16_t attrId, uint32_t type, std::span<const uint8_t> bytes, size_t nameAt,
                     size_t nameUnits) {
  ArgRecord lead;
  lead.u32(attrId).u32(type);
  int32_t at = line.Format(0, "[%5lu] 0x%lX", lead);
  if (nameUnits > 0) {
    at = line.Put(at, u":");
    at = NtfsPutName(line, at, bytes, nameAt, nameUnits, kAttrNameCells, false);
  }
  if (const char* name = NtfsAttrTypeName(type)) {
    ArgRecord args;
    // The format's own blank takes one cell, so the name ends at cell 35: from column 12 the field
    // is 23 cells wide and fills 13 to 35.
    args.i32(kTypeNameEnd - at).ptr(name);
    line.Format(at, " %*s8", args);
  }
  line.Put(kSeparatorColumn, u": ");
}

}  // namespace zova
