#pragma once
// Transliteration to ASCII, and the copies of texts for display that follow
// ViewTranslit. Lengths and limits follow base/codepage_convert.h.
#include <cstdint>

namespace zova {

// Bytes of the row (-1 = current) to ASCII; bytes below 80h stay, the others
// without a transliteration become the replacement. src may equal dst.
int CodepageBytesTranslit(const char* src, char* dst, int len, char replacement, int row, int maxlen);
// In place: every unit from 80h becomes its transliteration or the replacement.
void TranslitWide(char16_t* text, int count, char16_t replacement);
// In place, bytes of the current code page through its transliteration table;
// nothing when the current code page has no byte or transliteration table.
void TranslitBytes(char* text, int len, char replacement);

// A NUL-terminated UTF-8 text to at most maxlen units, NUL-terminated.
int Utf8ToWide(char16_t* dst, const char* src, int maxlen);
// The same, transliterated with "." while ViewTranslit is on.
int Utf8ToWideTranslit(char16_t* dst, const char* src, int maxlen);
// To UTF-16 (toWide) or a bounded byte copy; both follow ViewTranslit.
int Utf8CopyAs(const char* src, void* dst, bool toWide, int maxlen);
// A bounded UTF-16 copy (toWide) or screen bytes with "." for what the screen
// lacks; both NUL-terminated and transliterated while ViewTranslit is on.
int WideCopyAs(const char16_t* src, int len, void* dst, int maxlen, bool toWide);

// The character a text column shows for a byte.
char ControlCharDisplay(uint8_t byte);

}  // namespace zova
