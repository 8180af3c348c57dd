#pragma once
// File names against lists of masks. A mask list is one string of masks
// separated by ";" or ","; "*" stands for any run of characters (also none),
// "?" for exactly one. A mask with a "." matches the part before the name's
// last dot and its extension separately, so "*.*" takes every name, "*."
// only names without an extension; a mask without "." sees the whole name.
#include <cstdint>

namespace zova {

// One mask against one name, lengths in units; case-sensitive.
bool MaskMatch(const char* name, const char* mask, int nameLength, int maskLength);
// The same, comparing through the UTF-16 upper-case table.
bool MaskMatch(const char16_t* name, const char16_t* mask, int nameLength, int maskLength);

// The first mask of the list that matches the name (a pointer into the
// list), or null; an empty list matches nothing. Case-sensitive.
const char* MatchMaskList(const char* maskList, const char* name);

// Case-insensitive. A mask that begins with "\" excludes: the first mask
// that matches decides (an including mask returns itself, an excluding one
// null). When none matches: null if the list has an including mask, else the
// start of the list, so a list of excluding masks only (or an empty list)
// lets every other name through.
const char16_t* WMatchMaskList(const char16_t* name, const char16_t* maskList);

}  // namespace zova
