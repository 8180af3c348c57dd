/*
 * Checks that a glyph lookup follows the tables, the screen code page, right-to-left mode and the
 * transliteration switch. The fixture saves the code page globals and starts with transliteration
 * off, then a test sets the screen code page before it asks for glyphs. Small made-up code pages
 * decide which characters the screen can show.
 */
#include "ui/glyphs.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/endian.h"
#include "base/text_layout.h"

namespace zova {
namespace {

// A code page whose bytes 80h.. hold the given characters, the rest none.
int DefineScreenCodepage(uint32_t number, std::initializer_list<char16_t> units) {
  uint8_t table[2 * kCodepageHighBytes];
  // Every slot first gets the no-character value, then the listed units overwrite slots from the
  // front. The third unit listed therefore answers to byte 82h.
  for (int i = 0; i < kCodepageHighBytes; ++i) StoreLe16(table + 2 * i, kCodepageNoChar);
  int i = 0;
  for (char16_t u : units) StoreLe16(table + 2 * i++, u);
  return CodepageDefine(number, kCodepageKindUnits, table, int(sizeof table));
}

class GlyphTest : public ::testing::Test {
 protected:
  GlyphTest() : current_(CurrentCodepage), screen_(ScreenCodepage), translit_(TranslitEnable) {
    TranslitEnable = false;
  }
  // These globals and glyph tables outlive a test object, so they are put back here. Otherwise the
  // marks replaced in one test would still be in force in the next.
  ~GlyphTest() override {
    CurrentCodepage = current_;
    ScreenCodepage = screen_;
    TranslitEnable = translit_;
    RtlMode = false;
    UiGlyphResetTables();
  }
  int current_, screen_;
  bool translit_;
};

TEST_F(GlyphTest, TablesGiveTheirBytesAndSpacesOutsideThem) {
  ScreenCodepage = -1;
  EXPECT_EQ(UiGlyph(kGlyphWindowFrame, 0), 0xC9);
  EXPECT_EQ(UiGlyph(kGlyphHScroll, 0), '<');
  EXPECT_EQ(UiGlyph(kGlyphHScroll, 9), ' ');
  EXPECT_EQ(UiGlyph(9, 0), ' ');
  const uint8_t marks[] = {'(', ')'};
  UiGlyphSetTable(kGlyphMarks, marks, 2);
  EXPECT_EQ(UiGlyph(kGlyphMarks, 1), ')');
  EXPECT_EQ(UiGlyph(kGlyphMarks, 2), 'x');  // the rest of the table stays
  RtlMode = true;
  EXPECT_EQ(UiGlyph(kGlyphWindowFrame, 0), 0xBB);  // mirrored corner
  EXPECT_EQ(UiGlyph(kGlyphFrame, 7), 0xC0);
}

TEST_F(GlyphTest, AnotherScreenCodePageGetsTheCharacterOrItsSingleLineForm) {
  CurrentCodepage = DefineScreenCodepage(60437, {});
  ScreenCodepage = DefineScreenCodepage(60001, {0x250C, 0x2550, 0x2588});
  EXPECT_EQ(UiGlyph(kGlyphWindowFrame, 0), 0x80);  // ╔ becomes the ┌ of that code page
  EXPECT_EQ(UiGlyph(kGlyphWindowFrame, 1), 0x81);  // ═ exists there
  EXPECT_EQ(UiGlyph(kGlyphProgress, 0), 0x82);
  ScreenCodepage = DefineScreenCodepage(60002, {});
  EXPECT_EQ(UiGlyph(kGlyphWindowFrame, 0), 0xC9);  // neither: the byte unchanged
  EXPECT_EQ(UiGlyph(kGlyphVScroll, 0), '^');       // ASCII fallback
  EXPECT_EQ(UiGlyph(kGlyphProgress, 1), '=');
  EXPECT_EQ(UiGlyph(kGlyphVScroll, 2), ' ');
}

TEST_F(GlyphTest, TransliterationAlwaysTakesTheAsciiFallback) {
  // The first test gets plain table bytes with this same value, so the switch below is what brings
  // the ASCII forms.
  ScreenCodepage = -1;
  TranslitEnable = true;
  EXPECT_EQ(UiGlyph(kGlyphButtonShadow, 2), ' ');
  EXPECT_EQ(UiGlyph(kGlyphProgress, 0), '#');
  EXPECT_EQ(UiGlyph(kGlyphMarks, 3), '=');
  EXPECT_EQ(UiGlyph(kGlyphMarks, 0), '<');
}

TEST(UnicodeToBoxChar, Table) {
  EXPECT_EQ(UnicodeToBoxChar(0x2554), 0xC9);
  EXPECT_EQ(UnicodeToBoxChar(0x25AE), 0xFE);
  EXPECT_EQ(UnicodeToBoxChar(0x25C4), 0x11);
  EXPECT_EQ(UnicodeToBoxChar(0x2022), 0x07);
  EXPECT_EQ(UnicodeToBoxChar('A'), 0);
}

}  // namespace
}  // namespace zova
