#pragma once
// Nodes of $I30 directory indexes: the $INDEX_ROOT value and the INDX
// blocks of $INDEX_ALLOCATION, their entries, and the collation of names
// through the volume's upcase table. Entry keys of $I30 are $FILE_NAME
// values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/endian.h"

namespace zova {

// $INDEX_ROOT value.
constexpr size_t kNtfsRootBlockSizeAt = 8;
constexpr size_t kNtfsRootVcnsPerBlockAt = 12;
constexpr size_t kNtfsRootHeader = 16;
// Index header, at kNtfsRootHeader in a root and kNtfsIndxHeader in a block:
// offsets from the header's own start.
constexpr size_t kNtfsIndexFirstEntryAt = 0;
constexpr size_t kNtfsIndexLengthAt = 4;
constexpr size_t kNtfsIndexAllocatedAt = 8;
constexpr size_t kNtfsIndexFlagsAt = 12;
constexpr uint8_t kNtfsIndexHasSubNodes = 0x01;

// Index entry.
constexpr size_t kNtfsEntryLengthAt = 8;
constexpr size_t kNtfsEntryKeyLengthAt = 10;
constexpr size_t kNtfsEntryFlagsAt = 12;
constexpr size_t kNtfsEntryKeyAt = 16;
constexpr uint16_t kNtfsEntryHasSubNode = 0x01;
constexpr uint16_t kNtfsEntryLast = 0x02;
constexpr uint32_t kNtfsEntryMinBytes = 16;
constexpr uint32_t kNtfsEntryMinKeyed = 24;  // an entry with a key holds at least its parent reference

// The entry span holds at least kNtfsEntryMinBytes.
inline uint16_t NtfsIndexEntryLength(std::span<const uint8_t> e) { return LoadLe16(e.data() + kNtfsEntryLengthAt); }
inline bool NtfsIndexEntryNotLast(std::span<const uint8_t> e) {
  return !(LoadLe16(e.data() + kNtfsEntryFlagsAt) & kNtfsEntryLast);
}
inline bool NtfsIndexEntryHasChild(std::span<const uint8_t> e) {
  return LoadLe16(e.data() + kNtfsEntryFlagsAt) & kNtfsEntryHasSubNode;
}
// The sub-node VCN in the entry's last 8 bytes (the span is the entry).
inline int64_t NtfsIndexEntrySubNode(std::span<const uint8_t> e) { return int64_t(LoadLe64(e.data() + e.size() - 8)); }

// The file name that a $I30 entry's key holds, or nothing when the entry
// is too short for it.
std::optional<std::u16string> NtfsIndexEntryName(std::span<const uint8_t> entry);

// Validates a root value (vcn -1) or an INDX block whose fixups were
// applied, and its entries; parent (low 32 bits of the parent reference
// shared by all keyed entries) is taken when 0xFFFFFFFF on entry, else must
// match.
bool NtfsIndexNodeCheck(std::span<const uint8_t> node, int64_t vcn, uint32_t& parent);

// Compares two names through an upcase table (units past its end map to
// themselves), the shorter first on a common prefix: -1, 0 or 1.
int NtfsNameCompareUpcase(std::span<const char16_t> upcase, std::u16string_view a, std::u16string_view b);

}  // namespace zova
