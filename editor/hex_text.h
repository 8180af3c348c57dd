#pragma once
// The text of a run of bytes: upper-case hex pairs separated by a space, a
// second space before every eighth pair, then two spaces and a character
// column. Bytes past the available ones show as blanks.
#include <cstdint>

namespace zova {

constexpr int32_t kHexTextCapacity = 256;

struct HexTextRequest {
  const uint8_t* bytes = nullptr;
  int32_t count = 0;      // pairs to lay out
  int32_t available = 0;  // pairs at or past this show as blanks
  int32_t chars = 0;      // characters of the column, 0 none
  int32_t capacity = kHexTextCapacity;
  bool trailing = false;  // the separators behind the last pair too
};

struct HexTextResult {
  int32_t length = 0;
  int32_t consumed = 0;  // pairs laid out, or the bytes the character column shows
};

// out null only measures; out holds capacity + 1 units.
HexTextResult HexTextLayout(const HexTextRequest& request, char16_t* out);
// The whole layout's length for n bytes and t characters.
int32_t HexTextWidth(int32_t count, int32_t chars);
// The column of pair p, or with inChars of character p of the column.
int32_t HexTextColumnOf(int32_t count, int32_t position, bool inChars);
int32_t HexTextBytesFitting(int32_t count, int32_t chars, int32_t width);

// The cell a column of the text falls in.
struct HexTextCell {
  int32_t position = 0;  // the byte (pair or character)
  int32_t column = 0;    // its first column
  int32_t width = 2;     // 2 for a pair, 1 for a character
  bool inChars = false;
};
HexTextCell HexTextSnapColumn(int32_t count, int32_t chars, int32_t column);
// One cell on: digit by digit through the pairs, from the last pair into the
// first character and back.
int32_t HexTextStepColumn(int32_t count, int32_t chars, int32_t column, bool forward);

// Hex digits two per byte, spaces between pairs skipped, any other
// character read as 0; the bytes written.
int32_t HexTextParse(const char16_t* text, int32_t length, uint8_t* bytes, int32_t maximum);

}  // namespace zova
