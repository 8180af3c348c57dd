#pragma once
// The names shown for FAT entries: the display form of 8.3 names, the choice
// between long and short name, and the 11-character names given to items
// known only by their first cluster.
#include <cstdint>

namespace zova {

// The longest display form of an 8.3 name: base, ".", extension.
constexpr int kFatShortNameDisplayMax = 12;

// name: the 11 name bytes; caseFlags: the entry's case byte, whose
// lower-case bits for base and extension are applied. out holds maxLen + 1
// units and is NUL-terminated; with shorten a name too long for maxLen keeps
// its extension ("BAS...EXT"). Returns the length.
int FatShortNameToWide(const uint8_t* name, uint8_t caseFlags, char16_t* out, int maxLen, bool shorten);

// The long name when longLen > 0, else the entry's short name. A positive
// limit fits the name into limit units and terminates it (keeping a long
// name's extension with shorten); a limit of 0 or below copies at most
// -limit units without terminator. Returns the units written.
int FatEntryWideName(const uint8_t* entry, const char16_t* longName, int longLen, bool shorten, int limit,
                     char16_t* out);

// Writes the 11 name bytes of an entry for an item known only by its first
// cluster: "$Root" for 0, "$F_" and 8 decimal digits below 100000000, else
// "$Fx" and 8 hexadecimal digits. The attribute byte is left alone.
void FatLostShortName(uint8_t* entry, uint32_t cluster);

}  // namespace zova
