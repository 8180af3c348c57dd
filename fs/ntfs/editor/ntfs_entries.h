#pragma once
// The entries of NTFS index nodes and attribute lists as the structure
// views walk them, and the lines that show one entry. Every walk stays
// inside the bytes it is given and ends at an entry that does not fit.
#include <cstdint>
#include <span>
#include <vector>

#include "editor/text_line.h"

namespace zova {

// Index entries: file-name entries need this much; the last entry only its
// header.
constexpr uint32_t kNtfsIndexEntryMin = 84;
constexpr uint32_t kNtfsIndexEntryHeader = 16;
// Attribute-list entries need their header up to the attribute id.
constexpr uint32_t kNtfsListEntryMin = 26;

struct NtfsEntrySpan {
  int32_t offset = 0;
  int32_t length = 0;  // as stored; may reach past the bytes for the last one walked
  bool last = false;   // the index's end-of-entries mark
};

// Where a node's entries start in a block that holds a resident
// $INDEX_ROOT value (from its first byte) or an INDX record; -1 when the
// block is too short for the node's header.
int32_t NtfsIndexNode(std::span<const uint8_t> block, bool resident);

// The entries of an index node from the first entry's offset: up to and
// including the end mark; a file-name entry shorter than its minimum ends
// the walk, and so does one that reaches past the bytes (after it).
std::vector<NtfsEntrySpan> NtfsIndexEntries(std::span<const uint8_t> node, int32_t first);
// The entries of an attribute list that fit in its bytes; an entry of
// length 0, or one too short or reaching past the bytes, ends the walk.
std::vector<NtfsEntrySpan> NtfsAttrListEntries(std::span<const uint8_t> list);

// The line of one index entry of the node's bytes.
void NtfsIndexEntryLine(TextLine& line, std::span<const uint8_t> node, const NtfsEntrySpan& entry);
// The line of one attribute-list entry.
void NtfsAttrListEntryLine(TextLine& line, std::span<const uint8_t> list, const NtfsEntrySpan& entry);

// The bytes of an entry that lie inside the walked bytes.
std::span<const uint8_t> NtfsEntryBytes(std::span<const uint8_t> bytes, const NtfsEntrySpan& entry);

}  // namespace zova
