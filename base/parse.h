#pragma once
// The formatter's counterpart: matches a UTF-8 text against a format and
// stores what it reads into a record laid out by the formatter's slot rules
// (a string slot holds a pointer to the caller's destination buffer). Also a
// "*" and "?" wildcard matcher, and, in position mode, a measure of how many
// text bytes a format consumes.
#include <cstddef>
#include <cstdint>

#include "base/format.h"

namespace zova {

bool IsHexDigitChar(char c);
int HexDigitValue(char c);  // 0-15, or -1 for a character that is no hex digit
bool IsBinaryDigitChar(char c);
bool IsOctalDigitChar(char c);
// A space, a tab or the NbspByte.
bool IsScanBlank(char c);

// False for a NUL on either side; "?" matches any character; a space, "~" or
// NbspByte pattern matches any blank; otherwise the characters must be equal.
bool ScanBlankMatch(char textChar, char patternChar);
// Skips one group separator at *text: a UTF-8 no-break space always,
// otherwise one character matching `flag` (0: none). Reports whether it did.
bool ScanSkipGroupSeparator(const char** text, char flag);

// Normal mode: 0 when the whole format matched, else the fields completed
// before the mismatch, or -1 for none. Position mode: the text bytes the
// format consumed, or -1 on a mismatch. args null: match without storing.
// Every store is bounded by argsSize; a store outside it is a mismatch.
// String conversions store only with a width: it is the destination's
// capacity (the buffer holds width + 1 units).
int ParseFormatted(const char* text, const char* fmt, void* args, size_t argsSize, bool positionMode);
// A record built for exactly this format.
int ParseFormatted(const char* text, const char* fmt, void* args, bool positionMode);
int ParseFormatted(const char* text, const char* fmt, ArgRecord& args, bool positionMode);

}  // namespace zova
