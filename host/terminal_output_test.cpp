#include "host/terminal_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zova {
namespace {

constexpr uint8_t kGrey = 0x07;
constexpr uint16_t kHiddenShape = 0x2000;

// A frame of text rows in one attribute, with the cursor hidden unless set.
struct Screen {
  int columns, rows;
  std::vector<uint8_t> cells;
  TextCursor cursor{0, 0, kHiddenShape, 16};
  TextPalette palette = StandardTextPalette();
  const GlyphTable* glyphs = nullptr;

  Screen(std::vector<std::string> lines, uint8_t attribute = kGrey)
      : columns(int(lines[0].size())), rows(int(lines.size())) {
    for (const std::string& l : lines) {
      for (char c : l) {
        cells.push_back(uint8_t(c));
        cells.push_back(attribute);
      }
    }
  }
  void set(int row, int column, uint8_t ch) { cells[size_t(row * columns + column) * 2] = ch; }
  void setAttr(int row, int column, uint8_t a) { cells[size_t(row * columns + column) * 2 + 1] = a; }
  TextFrame frame() const {
    TextFrame f;
    f.cells = cells;
    f.columns = columns;
    f.rows = rows;
    f.glyphs = glyphs;
    f.palette = palette;
    f.cursor = cursor;
    return f;
  }
};

std::string Present(TerminalOutput& out, const Screen& s) {
  std::string bytes;
  EXPECT_TRUE(out.present(s.frame(), bytes));
  return bytes;
}

TEST(TerminalOutputTest, FirstFrameDrawsEveryCell) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"abc", "def"});
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[37;40mabc\x1b[2Hdef\x1b[?25l");
  EXPECT_EQ(Present(out, s), "");  // nothing changed, nothing sent
}

TEST(TerminalOutputTest, OnlyChangedCellsAreSent) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"abcd", "efgh"});
  Present(out, s);
  s.set(1, 2, 'x');
  EXPECT_EQ(Present(out, s), "\x1b[2;3Hx");
  s.set(1, 3, 'y');  // right after the last write: no movement at all
  EXPECT_EQ(Present(out, s), "y");
  s.setAttr(0, 1, 0x1F);  // attribute only: the same glyph again, in the new colours
  EXPECT_EQ(Present(out, s), "\x1b[1;2H\x1b[97;44mb");
}

TEST(TerminalOutputTest, ShortGapsAreRewrittenLongOnesSkipped) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"abcdefghijklmnop"});
  s.setAttr(0, 5, 0x1F);
  Present(out, s);
  s.set(0, 0, 'A');
  s.set(0, 2, 'C');  // one unchanged cell between: cheaper to write it than to skip it
  s.set(0, 4, 'E');
  s.set(0, 6, 'G');  // the cell between has other colours: skipping is cheaper
  s.set(0, 15, 'P');
  EXPECT_EQ(Present(out, s), "\x1b[HAbCdE\x1b[CG\x1b[8CP");
}

TEST(TerminalOutputTest, CursorMovesTheShortestWay) {
  struct Move {
    int row, column;
    std::string bytes;
  } moves[] = {
      {1, 2, "\x1b[2;3H\x1b[3 q\x1b[?25h"},  // first shown: placed, styled and switched on
      {1, 5, "\x1b[3C"},
      {1, 4, "\x1b[D"},
      {1, 0, "\r"},
      {2, 0, "\r\n"},
      {0, 0, "\x1b[H"},
      {3, 0, "\x1b[4H"},
      {0, 7, "\x1b[1;8H"},
      {0, 7, ""},
      {4, 0, "\x1b[?25l"},  // below the screen: hidden, as the BIOS hides it
  };
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"........", "........", "........", "........"});
  Present(out, s);
  for (const Move& m : moves) {
    SCOPED_TRACE(m.row * 100 + m.column);
    s.cursor = {m.column, m.row, 0x0D0E, 16};
    EXPECT_EQ(Present(out, s), m.bytes);
  }
}

TEST(TerminalOutputTest, CursorShapeChoosesStyleAndVisibility) {
  struct Shape {
    uint16_t shape;
    uint8_t height;
    std::string bytes;
  } shapes[] = {
      {0x0D0E, 16, "\x1b[3 q\x1b[?25h"},  // two lines: underline
      {0x0607, 8, ""},
      {0x070F, 16, "\x1b[1 q"},           // half block
      {0x000F, 16, ""},
      {0x2000 | 0x000F, 16, "\x1b[?25l"},  // disabled
      {0x0F0E, 16, ""},                    // start below the end: nothing shown
      {0x0607, 16, "\x1b[3 q\x1b[?25h"},
  };
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"ab"});
  s.cursor = {0, 0, kHiddenShape, 16};
  Present(out, s);
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(sh.shape);
    s.cursor = {0, 0, sh.shape, sh.height};
    std::string bytes = Present(out, s);
    // The cursor sits behind the last cell drawn; only its first showing moves it.
    if (bytes.starts_with("\x1b[H")) bytes.erase(0, 3);
    EXPECT_EQ(bytes, sh.bytes);
  }
}

TEST(TerminalOutputTest, SixteenColoursMapVgaOrderToAnsi) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"abcd"});
  s.setAttr(0, 0, 0x01);  // blue on black
  s.setAttr(0, 1, 0x4E);  // yellow on red
  s.setAttr(0, 2, 0xF6);  // brown on bright white: bit 7 is a bright background
  s.setAttr(0, 3, 0x86);
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[34;40ma\x1b[93;41mb\x1b[33;107mc\x1b[100md\x1b[?25l");
  s.palette[1] = {63, 0, 0};  // no effect on 16 colours
  EXPECT_EQ(Present(out, s), "");
}

TEST(TerminalOutputTest, TrueColourUsesTheDacPalette) {
  TerminalOutput out(TerminalColors::kTrueColor);
  Screen s({"ab"}, 0x1F);
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[38;2;255;255;255;48;2;0;0;170mab\x1b[?25l");
  s.palette[1] = {10, 20, 30};  // the DAC changed: every cell shows it
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[38;2;255;255;255;48;2;40;81;121mab");
}

TEST(TerminalOutputTest, GlyphsComeFromTheCodePageTable) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"ab"});
  s.set(0, 0, 0xC9);
  s.set(0, 1, 0x01);
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[37;40m\xe2\x95\x94\xe2\x98\xba\x1b[?25l");  // ╔☺

  GlyphTable other = Cp437Glyphs();
  other[0xC9] = U'Ж';
  other[0x01] = 0x1B;  // a control in the table must never reach the terminal
  s.glyphs = &other;
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[37;40m\xd0\x96?");
}

// What does not fit is not drawn, and the last row of the terminal says so
// until the terminal is large enough.
TEST(TerminalOutputTest, ATerminalTooSmallSaysSoUntilItIsLargeEnough) {
  TerminalOutput out(TerminalColors::kSixteen);
  out.setTerminalSize(3, 2);
  Screen s({"abcde", "fghij", "klmno"});
  s.cursor = {4, 0, 0x0D0E, 16};  // outside the terminal: hidden
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[37;40mabc\x1b[2H\x1b[0;7mTer\x1b[0m\x1b[?25l");
  s.set(0, 4, 'E');
  EXPECT_EQ(Present(out, s), "");
  out.setTerminalSize(40, 2);  // wide enough, a row short: the notice on its last row
  const std::string notice = Present(out, s);
  EXPECT_NE(notice.find("abcdE"), std::string::npos) << notice;
  EXPECT_NE(notice.find("\x1b[0;7mTerminal too small (40x2 of 5x3): enlarg\x1b[0m"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("fghij"), std::string::npos);
  out.setTerminalSize(5, 3);  // large enough: all of it again, no notice
  EXPECT_EQ(Present(out, s),
            "\x1b[0m\x1b[2J\x1b[H\x1b[37;40mabcdE\x1b[2Hfghij\x1b[3Hklmno\x1b[1;5H\x1b[3 q\x1b[?25h");
}

TEST(TerminalOutputTest, InvalidateRedrawsEverything) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"ab"});
  Present(out, s);
  out.invalidate();
  EXPECT_EQ(Present(out, s), "\x1b[0m\x1b[2J\x1b[H\x1b[37;40mab\x1b[?25l");
}

TEST(TerminalOutputTest, FramesThatDoNotHoldTheirCellsAreRefused) {
  TerminalOutput out(TerminalColors::kSixteen);
  Screen s({"abcd"});
  TextFrame f = s.frame();
  f.cells = f.cells.first(7);
  std::string bytes;
  EXPECT_FALSE(out.present(f, bytes));
  f = s.frame();
  f.columns = 0;
  EXPECT_FALSE(out.present(f, bytes));
  EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace zova
