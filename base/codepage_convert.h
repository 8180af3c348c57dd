#pragma once
// Conversions between UTF-16 and the bytes of a code page, and recoding of
// bytes between code pages. len -1 converts up to and including the NUL;
// maxlen -1 is no limit; results count units or bytes written. A byte that a
// code page cannot decode becomes DC00h + byte, so it survives a round trip.
#include <cstdint>

namespace zova {

constexpr char kNoReplacement = 0;

// row -1 = current. Other rows keep ASCII, look the unit up in the row, then
// take the transliteration (translit set), the replacement, or the low byte.
// A row without byte table converts nothing.
int WideToCodepageBytes(const char16_t* src, char* dst, int len, char replacement, bool translit, int row,
                        int maxlen);
// Current code page only. A unit without a byte gives the replacement, or
// without one its low byte for DC00h-DCFFh and "_" otherwise. With maxlen -1
// a NUL follows the bytes.
int WideToCodepageBytesN(const char16_t* src, char* dst, int len, char replacement, int maxlen);
// A NUL-terminated text to at most maxlen bytes, NUL-terminated (DOS paths).
int WideToOem(const char16_t* src, char* dst, int maxlen);
// To ScreenCodepage, with transliteration.
int WideToScreenBytes(const char16_t* src, char* dst, int len, char replacement, int maxlen);

constexpr int kCodepageRowNone = -2;  // OemToWide without a table
int OemToWide(const char* src, char16_t* dst, int len, int row, int maxlen);
int OemToWideN(const char* src, char16_t* dst, int len, int maxlen);
// NUL-terminated source and result, at most maxlen units.
int OemToWideStr(const char* src, char16_t* dst, int maxlen);
int OemToWideUiCodepage(const char* src, char16_t* dst, int len, int maxlen);

// Bytes of the row to bytes of the current code page, and back; src and dst
// may be the same. Bytes below 80h stay; unmapped bytes become the replacement.
int CodepageRecode(const char* src, char* dst, int row, char replacement, int len);
int CodepageRecodeFromCurrent(const char* src, char* dst, int row, char replacement, int len);
void UiBytesToCurrent(char* data, int len, char replacement);
void CurrentBytesToUi(char* data, int len, char replacement);

}  // namespace zova
