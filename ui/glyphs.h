#pragma once
// The UI glyphs: frame, scroll-bar, tree, mark and progress characters as
// code page 437 bytes, shown in the screen font's code page.
#include <cstdint>

namespace zova {

enum GlyphKind : int {
  kGlyphMarks = 1,
  kGlyphButtonShadow = 2,
  kGlyphWindowFrame = 3,
  kGlyphFrame = 4,
  kGlyphVScroll = 5,
  kGlyphHScroll = 6,
  kGlyphTree = 7,
  kGlyphProgress = 8,
};
constexpr int kGlyphTableMax = 8;

// The glyph's character byte for the screen; a space outside the tables.
uint8_t UiGlyph(int kind, int index);
// Replaces a table (the glyph settings); at most its own number of entries.
void UiGlyphSetTable(int kind, const uint8_t* bytes, int count);
void UiGlyphResetTables();
// A Unicode box or arrow character as a code page 437 byte, or 0.
uint8_t UnicodeToBoxChar(char16_t codePoint);

}  // namespace zova
