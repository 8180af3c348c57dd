#pragma once
// Long names from the long-name entries in front of a short entry.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zova {

constexpr int kFatLongNameMax = 255;
// Look for the checksum in the first long-name entry met.
constexpr int kFatAnyChecksum = -1;

// entries holds whole 32-byte entries; the long name of the short entry at
// shortIndex is gathered backwards from the entry before it, as stored (any
// UTF-16 unit), and cut to 255 units. out holds kFatLongNameMax + 1 units
// and is NUL-terminated. strict also stops at a sequence byte with 20h set
// (deleted long-name entries have E5h there). Returns the length, 0 when
// there is no long name.
int FatLongNameAssemble(std::span<const uint8_t> entries, size_t shortIndex, char16_t* out, int expectedChecksum,
                        bool strict);

// The 13 units of one long-name entry, in name order.
void FatLfnEntryChars(const uint8_t* entry, char16_t* units);

}  // namespace zova
