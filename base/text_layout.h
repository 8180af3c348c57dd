#pragma once
// Every line of user-interface text reaches screen cells through
// TextLayoutLine: hot-key marks, characters the screen cannot show,
// left-to-right and right-to-left runs with mirrored brackets, and Arabic
// letters shaped into their presentation forms.
#include <cstdint>

#include "base/msgtext.h"

namespace zova {

// One screen cell: the character byte in the screen's code page and the
// attribute (foreground in the low nibble, background in the high nibble).
struct Cell {
  uint8_t ch;
  uint8_t attr;
};
static_assert(sizeof(Cell) == 2);

constexpr int kLineMaxCells = 256;
constexpr int kCursorNotFound = -0x7FFF;

// Attribute word: bits 0-7 the normal attribute, bits 16-23 the hot-key
// attribute; with kAttrKeepBackground a written cell keeps its background.
constexpr uint32_t kAttrKeepBackground = 0x100;
constexpr uint32_t AttrWord(uint8_t normal, uint8_t hotKey) { return normal | (uint32_t(hotKey) << 16); }

// Shows the screen mirrored, each row right to left.
extern bool RtlMode;

// TextLayoutLine flags.
constexpr unsigned kLayoutOneRun = 1;   // the whole text is one left-to-right run
constexpr unsigned kLayoutWide = 2;     // text is UTF-16, else bytes of the current code page
constexpr unsigned kLayoutHotKeys = 4;  // "&" marks the next character, "&&" is a literal "&"

// Lays out one line into cells at columns 0 .. maxCells - 1 (maxCells <= 0:
// the text's length; at most 256), the first skip cells laid out but not
// written. length -1: up to the NUL. cursor: in, a unit index; out, its
// column or kCursorNotFound. With null cells only the cursor is computed.
void TextLayoutLine(Cell* cells, const void* text, int length, int* cursor, unsigned flags, uint32_t attr,
                    int maxCells, int skip);

// Resolves the text argument (an id is taken whole, whatever the length) and
// lays it out with reordering, no cursor and no hot keys; nothing for a
// missing text. *wide: in, the form of a pointer text; out, the form used.
void CellBufWriteText(Cell* cells, TextArg text, int length, bool* wide, uint32_t attr, int maxCells);
void CellBufFillChar(Cell* cells, uint8_t ch, uint32_t attr, int count);
void CellBufWriteChars(Cell* cells, const uint8_t* bytes, uint32_t attr, int count);

// One step of Arabic shaping. *separate is true when the letter before does
// not join this one; it is updated for the letter after.
char16_t ShapeArabic(char16_t unit, bool last, bool* separate);
bool IsWordChar(char16_t unit);

// The bracket that faces the other way, for right-to-left order; any other
// unit unchanged.
char16_t MirrorBracket(char16_t u);

}  // namespace zova
