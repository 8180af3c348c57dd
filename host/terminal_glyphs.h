#pragma once
// The Unicode glyph of every byte of the screen code page, and the way back
// from a typed character to its byte. The code-page layer supplies the table;
// CP437, as the IBM PC's ROM font draws it, stands in when none is given.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zova {

using GlyphTable = std::array<char32_t, 256>;

const GlyphTable& Cp437Glyphs();

// Appends the UTF-8 form of a code point the terminal can show as one cell;
// controls, surrogates and values past U+10FFFF are shown as "?", so no
// table can make the output steer the terminal.
void AppendGlyphUtf8(std::string& out, char32_t glyph);

// Typed character -> code-page byte. Only bytes that stand for text take
// part: the control range never comes out of typing.
class GlyphLookup {
 public:
  explicit GlyphLookup(const GlyphTable& glyphs);
  std::optional<uint8_t> byteOf(char32_t ch) const;

 private:
  struct Entry {
    char32_t glyph;
    uint8_t byte;
  };
  std::array<Entry, 256> entries_{};  // sorted by glyph, then byte
  int count_ = 0;
};

}  // namespace zova
