/*
 * Checks the CP437 glyph table, the search from a typed character back to its byte, and the UTF-8
 * encoder against fixed examples. The tests share no state.
 */
#include "host/terminal_glyphs.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(Cp437GlyphsTest, ControlRangeAndLineDrawingAsThePcShowsThem) {
  const GlyphTable& t = Cp437Glyphs();
  struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x10, U'►'}, {0x1F, U'▼'}, {0x41, U'A'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  // The cast makes a failure print the byte as a number, not as a character.
  for (auto c : cases) EXPECT_EQ(t[c.byte], c.glyph) << int(c.byte);
}

TEST(GlyphLookupTest, TypedCharactersFindTheirTextByte) {
  GlyphTable t = Cp437Glyphs();
  t[0xF0] = U'é';  // a second byte with the same glyph: the lower one wins
  GlyphLookup lookup(t);
  EXPECT_EQ(lookup.byteOf(U'é'), 0x82);
  EXPECT_EQ(lookup.byteOf(U'╔'), 0xC9);
  EXPECT_EQ(lookup.byteOf(U' '), 0x20);          // not 00h, which also shows blank
  EXPECT_EQ(lookup.byteOf(U'§'), std::nullopt);  // 15h: control bytes are never typed
  EXPECT_EQ(lookup.byteOf(U'⌂'), std::nullopt);  // 7Fh
  EXPECT_EQ(lookup.byteOf(U'€'), std::nullopt);
}

// The rejected values include edges: D800h is the first surrogate and 110000h the first value past
// Unicode. 9Bh is the one-byte form of CSI, so it must not get through either.
TEST(AppendGlyphUtf8Test, EncodesAndNeverPassesControls) {
  struct {
    char32_t glyph;
    const char* utf8;
  } cases[] = {
      {U'A', "A"}, {U'é', "\xc3\xa9"}, {U'╔', "\xe2\x95\x94"}, {U'\U0001F600', "\xf0\x9f\x98\x80"},
      {0x1B, "?"}, {0x7F, "?"},       {0x9B, "?"},            {0xD800, "?"},
      {0x110000, "?"},
  };
  // AppendGlyphUtf8 adds to its string, so each case starts with an empty one.
  for (auto c : cases) {
    std::string s;
    AppendGlyphUtf8(s, c.glyph);
    EXPECT_EQ(s, c.utf8) << uint32_t(c.glyph);
  }
}

}  // namespace
}  // namespace zova
