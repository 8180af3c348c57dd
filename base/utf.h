#pragma once
// UTF-16 <-> UTF-8 with the system's rules for invalid input: lone surrogates
// become three-byte forms, undecodable bytes become "_". A count of -1 means
// "up to the NUL"; conversions stop rather than overflow.
#include <cstdint>

namespace zova {

// Bytes written (dst given) or needed (dst null); writes no NUL.
int WideToUtf8Core(const char16_t* src, char* dst, int count, int dstMax);
// As WideToUtf8Core, then a NUL after the bytes (dst holds dstMax + 1 bytes).
int WideToUtf8(const char16_t* src, char* dst, int count, int dstMax);

// With dst: units written, NUL-terminated (dst holds maxUnits + 1 units).
// Without dst: units counted when maxUnits >= 0; with maxUnits < 0 the number
// of source bytes that fit into -maxUnits units.
int Utf8ToWideCore(const char* src, char16_t* dst, int srcLen, bool nulAsUnderscore, int maxUnits);
int Utf8ToWideN(const char* src, char16_t* dst, int srcLen, int maxUnits);

}  // namespace zova
