/*
 * Checks the layout by writing into prepared cells and comparing what changed. Lay fills a buffer
 * with a marker, calls TextLayoutLine and turns the cells into two strings, one of characters and
 * one of attribute kinds. LayoutTest installs a custom code page, so that order and letter forms
 * can be read from single bytes, and puts the global settings back afterwards. Cursor checks pass
 * null cells and compare only the column, and the cell writers are checked on cells filled by
 * hand.
 */
#include "base/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kHot = 0x0E;
constexpr uint8_t kUntouchedAttr = 0x70;
constexpr char kUntouched = '~';

// A code page of our own that can show Hebrew letters (E0h = alef) and a few
// Arabic letters with their presentation forms, so the cells reveal order
// and shaping.
constexpr uint32_t kRtlPage = 9100;
constexpr uint32_t kBaseArabicPage = 9101;  // only the unshaped beh

// Builds a table of 128 little-endian units for the bytes 80h to FFh. Byte 80h is at offset 0, so
// a byte below 80h must not be passed. Bytes that are not listed stay without a character.
int DefinePage(uint32_t number, std::initializer_list<std::pair<uint8_t, char16_t>> units) {
  uint8_t table[256];
  for (int i = 0; i < 128; ++i) StoreLe16(table + 2 * i, kCodepageNoChar);
  for (auto [b, u] : units) StoreLe16(table + 2 * (b - 0x80), u);
  return CodepageDefine(number, kCodepageKindUnits, table, 256);
}

int RtlPage() {
  // SetUp runs for each test, so the page is looked up first and defined only once.
  if (CodepageIndexOf(kRtlPage) >= 0) return CodepageIndexOf(kRtlPage);
  std::vector<std::pair<uint8_t, char16_t>> units = {
      {0x80, 0x0628}, {0x81, 0xFE8F}, {0x82, 0xFE90}, {0x83, 0xFE91}, {0x84, 0xFE92},  // beh
      {0x85, 0x0627}, {0x86, 0xFE8D}, {0x87, 0xFE8E},                                  // alef
      {0x88, 0x0644}, {0x89, 0xFEDD}, {0x8A, 0xFEDE}, {0x8B, 0xFEDF}, {0x8C, 0xFEE0},  // lam
      {0x8D, 0xFEFB},                                                                  // lam-alef
  };
  uint8_t table[256];
  for (int i = 0; i < 128; ++i) StoreLe16(table + 2 * i, kCodepageNoChar);
  for (auto [b, u] : units) StoreLe16(table + 2 * (b - 0x80), u);
  // The 27 units from U+05D0 go to the bytes E0h to FAh, so the expected strings show alef, bet
  // and gimel as E0, E1 and E2.
  for (int k = 0; k < 27; ++k) StoreLe16(table + 2 * (0x60 + k), char16_t(0x05D0 + k));
  return CodepageDefine(kRtlPage, kCodepageKindUnits, table, 256);
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentCodepage = RtlPage();
    // With no screen code page nothing is converted for the screen, and the cells hold bytes of
    // the current page.
    ScreenCodepage = -1;
    CodepageTablesRebuild();
  }
  void TearDown() override {
    // The tests change these globals, and a value left behind would alter the layout in later
    // tests.
    RtlMode = false;
    ViewTranslit = false;
    CurrentCodepage = current_;
    ScreenCodepage = screen_;
    CodepageTablesRebuild();
  }

 private:
  // Saved when the fixture is constructed, which happens before SetUp replaces the values.
  int current_ = CurrentCodepage, screen_ = ScreenCodepage;
};

struct Laid {
  std::string chars;  // one byte per cell, "~" where nothing was written
  std::string attrs;  // "n" normal, "h" hot key, "-" untouched, "?" other
};

Laid Lay(const void* text, int length, unsigned flags, int maxCells, int skip = 0) {
  // The eight cells beyond the layout's limit reveal a write past index 255.
  Cell cells[kLineMaxCells + 8];
  for (Cell& c : cells) c = {uint8_t(kUntouched), kUntouchedAttr};
  TextLayoutLine(cells, text, length, nullptr, flags, AttrWord(kNormal, kHot), maxCells, skip);
  Laid out;
  // Trailing cells that still hold both marker values are trimmed; untouched cells before a
  // written one stay in the strings.
  int n = kLineMaxCells + 8;
  while (n > 0 && cells[n - 1].ch == uint8_t(kUntouched) && cells[n - 1].attr == kUntouchedAttr) --n;
  for (int i = 0; i < n; ++i) {
    out.chars += char(cells[i].ch);
    const uint8_t a = cells[i].attr;
    out.attrs += a == kNormal ? 'n' : a == kHot ? 'h' : a == kUntouchedAttr ? '-' : '?';
  }
  return out;
}

Laid LayWide(const std::u16string& s, unsigned flags = 0, int maxCells = 0, int skip = 0) {
  return Lay(s.data(), int(s.size()), flags | kLayoutWide, maxCells, skip);
}

struct LayoutCase {
  const char* what;
  std::u16string text;
  unsigned flags;
  bool rtl;
  int maxCells;
  int skip;
  // Null stands for exactly 256 cells of 'x', the result of asking for 300.
  const char* chars;
  const char* attrs;  // null: not checked
};

TEST_F(LayoutTest, CasesTable) {
  // In the first case the space joins the Latin run, which fills columns 0 to 3; the three Hebrew
  // letters are then written to columns 6, 5 and 4 and read E2 E1 E0. With RtlMode the roles
  // change: Hebrew goes forward and keeps the space after it, and "12" comes out as "21".
  const LayoutCase cases[] = {
      {"latin then hebrew", u"abc \u05D0\u05D1\u05D2", 0, false, 0, 0, "abc \xE2\xE1\xE0", nullptr},
      {"hebrew words keep their space", u"\u05D0\u05D1 \u05D2\u05D3", 0, false, 0, 0, "\xE3\xE2 \xE1\xE0", nullptr},
      {"a number after latin", u"abc 12 \u05D0\u05D1", 0, false, 0, 0, "abc 12 \xE1\xE0", nullptr},
      {"a number after hebrew", u"\u05D0\u05D1 12", 0, false, 0, 0, "\xE1\xE0 12", nullptr},
      {"brace in a reversed run", u"\u05D0{\u05D1", 0, false, 0, 0, "\xE1}\xE0", nullptr},
      {"parenthesis is a run of its own", u"\u05D0(\u05D1", 0, false, 0, 0, "\xE0(\xE1", nullptr},
      {"hot key", u"&File", kLayoutHotKeys, false, 0, 0, "File", "hnnn"},
      {"doubled mark", u"a&&b", kLayoutHotKeys, false, 0, 0, "a&b", "nnn"},
      {"final mark dropped", u"ab&", kLayoutHotKeys, false, 0, 0, "ab", "nn"},
      {"marks are plain without hot keys", u"a&b", 0, false, 0, 0, "a&b", "nnn"},
      {"hot key inside hebrew", u"\u05D0&\u05D1\u05D2", kLayoutHotKeys, false, 0, 0, "\xE2\xE1\xE0", "nhn"},
      {"tab, control, nbsp, surrogate", u"\t\x01\u00A0\xD800\uFEFFz", 0, false, 0, 0, " . ..z", nullptr},
      {"cut at the cell width", u"abcdef", 0, false, 3, 0, "abc", "nnn"},
      {"skipped cells", u"abcdef", 0, false, 3, 2, "cde", nullptr},
      {"more than 256 cells asked", std::u16string(300, u'x'), 0, false, 300, 0, nullptr, nullptr},
      {"beh beh", u"\u0628\u0628", 0, false, 0, 0, "\x82\x83", nullptr},
      {"beh beh beh", u"\u0628\u0628\u0628", 0, false, 0, 0, "\x82\x84\x83", nullptr},
      {"beh alone", u"\u0628", 0, false, 0, 0, "\x80", nullptr},
      {"alef does not join forward", u"\u0627\u0628", 0, false, 0, 0, "\x80\x85", nullptr},
      {"beh then final alef", u"\u0628\u0627", 0, false, 0, 0, "\x87\x83", nullptr},
      {"lam-alef and its space", u"\u0644\u0627", 0, false, 0, 0, "\x8D ", "nn"},
      {"combining mark keeps the join", u"\u0628\u064E\u0628", 0, false, 0, 0, "\x82\x83 ", nullptr},
      {"peh shown as beh", u"\u067E", 0, false, 0, 0, "\x80", nullptr},
      {"rtl: latin run reversed", u"abc", 0, true, 0, 0, "cba", nullptr},
      {"rtl: words reversed as one run", u"ab cd", 0, true, 0, 0, "dc ba", nullptr},
      {"rtl: hebrew forward", u"\u05D0\u05D1", 0, true, 0, 0, "\xE0\xE1", nullptr},
      {"rtl: hebrew then number", u"\u05D0\u05D1 12", 0, true, 0, 0, "\xE0\xE1 21", nullptr},
      {"rtl: one run is mirrored", u"a(b", kLayoutOneRun, true, 0, 0, "b)a", nullptr},
      {"one run keeps logical order", u"\u05D0\u05D1", kLayoutOneRun, false, 0, 0, "\xE0\xE1", nullptr},
  };
  for (const LayoutCase& c : cases) {
    RtlMode = c.rtl;
    const Laid out = LayWide(c.text, c.flags, c.maxCells, c.skip);
    if (!c.chars) {
      EXPECT_EQ(out.chars, std::string(kLineMaxCells, 'x')) << c.what;
      continue;
    }
    EXPECT_EQ(out.chars, c.chars) << c.what;
    if (c.attrs) {
      EXPECT_EQ(out.attrs, c.attrs) << c.what;
    }
  }
}

TEST_F(LayoutTest, TransliteratedViewHasNoShapingOrReordering) {
  ViewTranslit = true;
  EXPECT_EQ(LayWide(u"\u0644\u0627").chars, "..");  // two cells, no added space
  EXPECT_EQ(LayWide(u"a\u4E2D").chars, "a.");
  int cursor = 0;  // Hebrew letters are not reordered
  // The transliterated text is one left-to-right run, so index 0 stays at column 0. Without
  // transliteration the two Hebrew letters form a reversed run, and index 0 moves to column 1.
  TextLayoutLine(nullptr, u"\u05D0\u05D1b", 3, &cursor, kLayoutWide, 0, 0, 0);
  EXPECT_EQ(cursor, 0);
  ViewTranslit = false;
  TextLayoutLine(nullptr, u"\u05D0\u05D1b", 3, &cursor, kLayoutWide, 0, 0, 0);
  EXPECT_EQ(cursor, 1);
  // With the screen mirrored every left-to-right run is reversed, also
  // when transliteration makes the base direction left to right.
  ViewTranslit = true;
  RtlMode = true;
  EXPECT_EQ(LayWide(u"a\u4E2D").chars, ".a");
}

TEST_F(LayoutTest, Cursor) {
  struct Case {
    std::u16string text;
    unsigned flags;
    int in;
    int out;
  } cases[] = {
      {u"abc", 0, 1, 1},
      {u"abc", 0, 3, 3},                            // after the last cell of a forward line
      {u"abc", 0, 4, kCursorNotFound},
      {u"\u05D0\u05D1\u05D2", 0, 0, 2},             // reversed run
      {u"\u05D0\u05D1\u05D2", 0, 3, -1},            // before a reversed run
      {u"&File", kLayoutHotKeys, 0, 0},             // the mark belongs to its letter
      {u"&File", kLayoutHotKeys, 1, 0},
      {u"&File", kLayoutHotKeys, 2, 1},
      {u"a\u064E\u0628", 0, 1, 1},                  // a combining mark goes with the next cell
      {u"\u0644\u0627x", 0, 1, 0},                  // the alef of a lam-alef
  };
  for (const Case& c : cases) {
    int cursor = c.in;
    TextLayoutLine(nullptr, c.text.data(), int(c.text.size()), &cursor, c.flags | kLayoutWide, 0, 0, 0);
    EXPECT_EQ(cursor, c.out) << "index " << c.in;
  }
  int cursor = 2;
  // Length 0 returns before any layout and sets the cursor to 0, whatever it was.
  TextLayoutLine(nullptr, u"abc", 0, &cursor, kLayoutWide, 0, 0, 0);
  EXPECT_EQ(cursor, 0);
  // Layout stops before a run that would begin at the cell limit: the
  // position where it stopped still gets a column, later ones do not.
  cursor = 3;
  // The runs "ab" and "," fill columns 0 to 2, so layout stops at index 3 with column 3.
  TextLayoutLine(nullptr, u"ab,cd,ef", -1, &cursor, kLayoutWide, 0, 3, 0);
  EXPECT_EQ(cursor, 3);
  cursor = 4;
  TextLayoutLine(nullptr, u"ab,cd,ef", -1, &cursor, kLayoutWide, 0, 3, 0);
  EXPECT_EQ(cursor, kCursorNotFound);
}

TEST_F(LayoutTest, ByteTextsAndScreenCodepage) {
  CurrentCodepage = CodepageIndexOf(1252);
  CodepageTablesRebuild();
  // The literal is split because a b right after \xA0 would be read as part of the hexadecimal
  // escape.
  EXPECT_EQ(Lay("a\xA0" "b\x01\xE9", -1, 0, 0).chars, "a b.\xE9");
  CurrentCodepage = CodepageIndexOf(850);
  CodepageTablesRebuild();
  EXPECT_EQ(Lay("\xA0\xFF", -1, 0, 0).chars, "\xA0 ");  // A0h is a letter here; FFh is the no-break space
  CurrentCodepage = CodepageIndexOf(1252);
  CodepageTablesRebuild();
  // From here the two pages differ, so byte texts and UTF-16 texts alike are converted to the
  // screen's page.
  ScreenCodepage = CodepageIndexOf(850);
  EXPECT_EQ(Lay("\xE9\xFF", -1, 0, 0).chars, "\x82\x98");  // e-acute, y-diaeresis in code page 850
  EXPECT_EQ(LayWide(u"\u00E9\u2500").chars, "\x82\xC4");
  // Transliteration takes precedence over the conversion, although the pages still differ.
  ViewTranslit = true;
  EXPECT_EQ(Lay("x\x81", -1, 0, 0).chars, "x.");  // a byte with no character
  ViewTranslit = false;
  // A screen page without presentation forms shows the unshaped letter.
  ScreenCodepage = DefinePage(kBaseArabicPage, {{0x80, 0x0628}});
  // Neither the initial form FE91h nor the final form FE90h is in this page, so both letters fall
  // back to U+0628 at 80h.
  EXPECT_EQ(LayWide(u"\u0628\u0628").chars, "\x80\x80");
}

TEST_F(LayoutTest, AttributesAndCellWriters) {
  Cell cells[300];
  for (Cell& c : cells) c = {'-', 0x1E};
  TextLayoutLine(cells, u"ab", 2, nullptr, kLayoutWide, kAttrKeepBackground | 0x04, 0, 0);
  // The cell keeps the background 10h of 1Eh and takes the foreground 04h.
  EXPECT_EQ(cells[0].attr, 0x14);
  EXPECT_EQ(cells[0].ch, 'a');
  EXPECT_EQ(cells[2].attr, 0x1E);
  CellBufFillChar(cells, '#', 0x2F, 300);
  // The count of 300 is cut to 256, so index 255 is the last one filled.
  EXPECT_EQ(cells[255].ch, '#');
  EXPECT_EQ(cells[256].ch, '-');
  EXPECT_EQ(cells[255].attr, 0x2F);
  CellBufFillChar(cells, '*', 0x30, 0);
  EXPECT_EQ(cells[0].ch, '#');
  const uint8_t raw[3] = {0x00, 0xB3, 0x0A};  // written unchanged, controls too
  CellBufWriteChars(cells, raw, kAttrKeepBackground | 0x01, 3);
  EXPECT_EQ(cells[1].ch, 0xB3);
  EXPECT_EQ(cells[2].ch, 0x0A);
  // The fill left 2Fh here; background 20h with foreground 01h makes 21h.
  EXPECT_EQ(cells[2].attr, 0x21);
}

// The text counts as UTF-16 unless the flag says UTF-8, so the two ids exercise both forms. Other
// ids have no text.
const void* TestMessages(uint32_t id, uint16_t* flags) {
  if (id == 900) return u"Hello, world";
  if (id == 901) {
    *flags |= kMessageFlagUtf8;
    return "utf-8";
  }
  return nullptr;
}

TEST_F(LayoutTest, CellBufWriteTextResolvesIds) {
  SetMessageTextCallback(TestMessages);
  Cell cells[32];
  for (Cell& c : cells) c = {'~', 0};
  bool wide = false;
  CellBufWriteText(cells, 900, 5, &wide, 0x07, 32);  // an id is taken whole
  EXPECT_TRUE(wide);
  // Index 7 lies past the given length of 5, which shows that the length was ignored.
  EXPECT_EQ(cells[7].ch, 'w');
  EXPECT_EQ(cells[11].ch, 'd');
  CellBufWriteText(cells, 901, -1, &wide, 0x07, 32);
  EXPECT_FALSE(wide);
  EXPECT_EQ(cells[0].ch, 'u');
  wide = false;
  CellBufWriteText(cells, TextPtr("xyz"), 2, &wide, 0x07, 32);  // a pointer keeps its length
  EXPECT_EQ(cells[1].ch, 'y');
  EXPECT_EQ(cells[2].ch, 'f');  // left from "utf-8"
  CellBufWriteText(cells, 0, -1, &wide, 0x07, 32);  // no text writes nothing
  // The 'x' comes from the call before, so the call without a text left the cells alone.
  EXPECT_EQ(cells[0].ch, 'x');
  // The callback is global and would otherwise stay installed for later tests.
  SetMessageTextCallback(nullptr);
}

}  // namespace
}  // namespace zova
