/*
 * Runs the text screen against an emulated PC and compares video memory, BIOS data and palette
 * registers with what the drawing calls should leave there. A typical test calls VideoModeSetup,
 * writes cells into the draw buffer, flushes, and reads the machine's screen back. Characters
 * poked straight into video memory bypass the buffers, so they survive wherever a flush writes
 * nothing. Options such as RtlMode, ScreenFontHeight and ScreenPalette are set before the set-up
 * call that applies them.
 */
#include "base/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/console_test_machine.h"
#include "base/realmode.h"
#include "base/realmode_buffer.h"
#include "base/video.h"
#include "host/bios_data.h"

namespace zova {
namespace {

// Mode numbers fit in AL, so AH stays 0, the BIOS video function that sets a mode.
void SetMode(uint8_t mode) {
  RealModeRegs r{};
  r.setAx(mode);
  RealModeIntr(0x10, r);
}

// Rectangles are half open: the corner (80, 25) lies just outside the last column and row.
const Rect kWholeScreen80x25{{0, 0}, {80, 25}};

// Each test gets a fresh machine. Drawing calls close their updates without flushing, so tests
// call flush before they read the screen.
class ScreenTest : public ::testing::Test {
 protected:
  void flush() { ScreenUpdateFlushAll(true); }
  ConsoleTestMachine m;
};

TEST_F(ScreenTest, SetupTakesTheModeReadsTheScreenAndHidesTheCursor) {
  // Poked before the set-up, so finding it in the shadow buffer shows that the set-up read the
  // existing screen.
  m.pokeScreen(0, 0, 'Q');
  VideoModeSetup();
  EXPECT_EQ(ScreenColumns(), 80);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(Screen.segment, 0xB800);
  EXPECT_EQ(ScreenShadowBuffer()[0].ch, 'Q');
  EXPECT_FALSE(m.hw().video().vga().blink);
  EXPECT_EQ(m.mem().read16(0x450) >> 8, 25);  // below the last row
}

TEST(ScreenModeTest, ModesWithoutAUsableTextScreenBecome80x25) {
  struct Case {
    const char* name;
    int mode;  // set before, -1: none
    int fontHeight;
    int columns, rows;
    uint8_t currentMode;
    uint16_t segment;
  } cases[] = {
      {"80x25 colour text", -1, 0, 80, 25, 3, 0xB800},
      {"40 columns", 0x01, 0, 80, 25, 3, 0xB800},
      {"a graphics mode of 80x30 cells", 0x12, 0, 80, 25, 3, 0xB800},
      {"monochrome text", 0x07, 0, 80, 25, 7, 0xB000},
      {"the 8-line font", -1, 8, 80, 50, 3, 0xB800},
      {"the 14-line font", -1, 14, 80, 28, 3, 0xB800},
  };
  // Each round builds its own machine, so a mode or font set by one case does not carry over to
  // the next. The font rows follow from 400 scan lines: 400 / 8 is 50 rows, 400 / 14 is 28.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleTestMachine m;
    if (c.mode >= 0) SetMode(uint8_t(c.mode));
    ScreenFontHeight = c.fontHeight;
    VideoModeSetup();
    EXPECT_EQ(ScreenColumns(), c.columns);
    EXPECT_EQ(ScreenRows(), c.rows);
    EXPECT_EQ(Screen.currentMode, c.currentMode);
    EXPECT_EQ(Screen.segment, c.segment);
    ScreenDone();
    EXPECT_EQ(m.hw().video().rows(), c.fontHeight ? 25 : c.rows);  // the start mode brings the ROM font back
  }
}

TEST_F(ScreenTest, AFlushWritesOnlyTheCellsThatChanged) {
  VideoModeSetup();
  ScreenFillRect(kWholeScreen80x25, ' ', 0x1F);
  flush();
  EXPECT_EQ(m.screenChar(79, 24), ' ');
  EXPECT_EQ(m.screenAttr(79, 24), 0x1F);

  // Marks the flush must leave alone unless it rewrites their cells.
  m.pokeScreen(0, 0, '#');
  // The box around the three fills below spans columns 0 to 79 of rows 5 to 24. This mark and the
  // one at (5, 9) lie inside it on unchanged cells, while (0, 0) lies outside.
  m.pokeScreen(70, 5, '#');
  m.pokeScreen(5, 9, '#');
  ScreenFillRect({{5, 5}, {6, 6}}, 'X', 0x4E);
  ScreenFillRect({{9, 5}, {10, 6}}, 'Y', 0x4E);
  ScreenFillRect({{0, 10}, {80, 25}}, ' ', 0x1F);  // unchanged cells in the dirty area
  flush();
  EXPECT_EQ(m.screenText(5, 5, 5), "X   Y");
  EXPECT_EQ(m.screenAttr(5, 5), 0x4E);
  EXPECT_EQ(m.screenChar(0, 0), '#');
  EXPECT_EQ(m.screenChar(70, 5), '#');
  EXPECT_EQ(m.screenChar(5, 9), '#');

  // An unchanged frame writes nothing.
  m.pokeScreen(5, 5, '#');
  // The blank fill wipes X and Y in the draw buffer only, and the next two fills put them back. At
  // the flush the buffer equals the last frame shown, so the poked mark stays.
  ScreenFillRect(kWholeScreen80x25, ' ', 0x1F);
  ScreenFillRect({{5, 5}, {6, 6}}, 'X', 0x4E);
  ScreenFillRect({{9, 5}, {10, 6}}, 'Y', 0x4E);
  flush();
  EXPECT_EQ(m.screenChar(5, 5), '#');

  // Character 09h marks an empty cell, shown as a space.
  ScreenFillRect({{1, 1}, {2, 2}}, 0x09, 0x20);
  flush();
  EXPECT_EQ(m.screenChar(1, 1), ' ');
  EXPECT_EQ(m.screenAttr(1, 1), 0x20);
}

TEST_F(ScreenTest, NestedUpdatesFlushOnlyWhenTheOutermostEnds) {
  VideoModeSetup();
  ScreenUpdateBegin({{0, 0}, {10, 1}});
  ScreenFillRect({{0, 0}, {3, 1}}, 'A', 0x07);
  // The inner pair asks for a flush when it ends, but the outer update is still open, so video
  // memory must not change yet.
  ScreenUpdateBegin({{0, 0}, {10, 1}});
  ScreenUpdateEnd(true);
  EXPECT_NE(m.screenChar(0, 0), 'A');
  ScreenUpdateEnd(true);
  EXPECT_EQ(m.screenText(0, 0, 3), "AAA");
}

TEST_F(ScreenTest, RightToLeftShowsTheScreenMirroredWithBracketsSwapped) {
  RtlMode = true;
  VideoModeSetup();
  const Cell word[] = {{'[', 7}, {'a', 7}, {'b', 7}, {']', 7}, {'(', 7}};
  // Column c appears at 79 - c, so the cells at 0 to 4 land at 79 down to 75. Read from 75 they
  // run ( ] b a [, and swapping the brackets gives )[ba].
  ScreenWriteRect({{0, 2}, {5, 3}}, 5, word);
  flush();
  EXPECT_EQ(m.screenText(75, 2, 5), ")[ba]");
}

TEST_F(ScreenTest, BiosOutputGoesInPiecesThatFitTheTransferBufferAndSparesTheLastCell) {
  TransferBufferSetup(FlatSelector(), 0, 0);  // the 4096-byte DOS block: 2048 cells a call
  ASSERT_EQ(TransferBuffer().size, 4096u);
  ScreenBiosOutput = true;
  ScreenFontHeight = 8;
  VideoModeSetup();
  ASSERT_EQ(ScreenRows(), 50);
  m.pokeScreen(79, 49, '#');
  // These are 4000 cells at 2 bytes each, so one call cannot carry them. The first piece ends
  // after 2048 cells, which is 25 rows of 80 plus 48, so the second starts at column 48 of row 25.
  ScreenFillRect({{0, 0}, {80, 50}}, 'A', 0x07);
  ScreenFillRect({{0, 0}, {80, 1}}, 'B', 0x07);
  ScreenFillRect({{3, 3}, {4, 4}}, 0x07, 0x07);
  ScreenFillRect({{4, 3}, {5, 4}}, 0x0D, 0x07);
  flush();
  EXPECT_EQ(m.screenChar(0, 0), 'B');  // no scroll
  EXPECT_EQ(m.screenChar(47, 25), 'A');
  EXPECT_EQ(m.screenChar(48, 25), 'A');  // where the second piece starts
  EXPECT_EQ(m.screenChar(78, 49), 'A');
  EXPECT_EQ(m.screenChar(79, 49), '#');
  EXPECT_EQ(m.screenText(3, 3, 2), "*.");
}

TEST_F(ScreenTest, FontLoadsRefuseHeightsTheTransferBufferOrTheCardCannotTake) {
  // Has room for 40 lines a glyph, more than any height tried below, so the source block is never
  // the limit.
  std::vector<uint8_t> glyphs(256 * 40, 0x55);
  struct Case {
    int height;
    bool smallBuffer;
    // A font takes 256 bytes a line: 16 lines fill the 4096-byte buffer exactly and 17 need 4352.
    // With the larger buffer 32 lines still load, 33 are refused, and so is a height of 0.
    bool loads;
  } cases[] = {{16, true, true}, {17, true, false}, {8, false, true}, {32, false, true}, {33, false, false}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    if (c.smallBuffer) {
      TransferBufferSetup(FlatSelector(), 0, 0);
    } else {
      DpmiUnitInit();
    }
    EXPECT_EQ(VideoLoadFont(glyphs.data(), c.height), c.loads);
    if (c.loads) {
      EXPECT_EQ(m.hw().video().charHeight(), c.height);
    }
  }
  // Without a glyph block the height alone picks the font, and 8 lines give 50 rows.
  EXPECT_TRUE(VideoLoadFont(nullptr, 8));
  EXPECT_EQ(m.hw().video().rows(), 50);
}

TEST_F(ScreenTest, TheCursorKeepsItsPlaceWhileHiddenAndShowsAShapeOffTheLastLine) {
  struct Case {
    uint16_t found, kept;
  } shapes[] = {{0x0607, 0x0607}, {0x0E0F, 0x0D0E}, {0x0007, 0x0607}};
  for (const Case& c : shapes) {
    SCOPED_TRACE(c.found);
    m.mem().write16(kBdaCursorShape, c.found);
    VideoModeSetup();  // again each round: the leak checker sees the old buffers if they stay
    CursorMoveTo(5, 3);
    // The hidden cursor stays parked at row 25 while the move is only remembered. CursorShow then
    // brings it to row 3, column 5, which is 0305h.
    EXPECT_EQ(m.mem().read16(0x450), 25 << 8);
    CursorShow();
    EXPECT_EQ(m.mem().read16(0x450), 0x0305);
    EXPECT_EQ(m.mem().read16(kBdaCursorShape), c.kept);
    CursorMoveTo(6, 3);
    EXPECT_EQ(m.mem().read16(0x450), 0x0306);
    CursorHide();
    ScreenRestoreOnExit();
    EXPECT_EQ(m.mem().read16(kBdaCursorShape), c.found);
    EXPECT_EQ(m.mem().read16(0x450), 24 << 8);
  }
  RtlMode = true;
  VideoModeSetup();
  CursorMoveTo(5, 3);
  CursorShow();
  // Mirrored, column 5 becomes 79 - 5 = 74.
  EXPECT_EQ(m.mem().read16(0x450), 0x0300 | 74);
}

TEST_F(ScreenTest, BufferWritesFillMoveAndKeepBackgrounds) {
  VideoModeSetup();
  for (int row = 0; row < 4; ++row) ScreenFillRect({{0, row}, {10, row + 1}}, uint8_t('a' + row), 0x1F);
  // Rows 0 to 3 hold a, b, c, d and become b, c, d, d. The next scroll copies columns 0 to 4 of
  // rows 0 and 1 to column 2 of rows 1 and 2, which only works if row 1 is read before it is
  // overwritten.
  ScreenScrollRect({{0, 1}, {10, 4}}, 0, 0);  // up one row, over itself
  ScreenScrollRect({{0, 0}, {5, 2}}, 2, 1);   // down and right, over itself
  flush();
  EXPECT_EQ(m.screenText(0, 0, 10), "bbbbbbbbbb");
  EXPECT_EQ(m.screenText(0, 1, 10), "ccbbbbbccc");
  EXPECT_EQ(m.screenText(0, 2, 10), "ddcccccddd");
  ScreenFillRect({{0, 5}, {1, 6}}, '*', 0x1F);
  // The background 1 of 1Fh stays and the foreground becomes 4, hence 14h.
  ScreenFillRect({{0, 5}, {1, 6}}, '+', kAttrKeepBackground | 0x04);
  ScreenSetRectAttr({{0, 2}, {2, 3}}, 0x70);
  flush();
  EXPECT_EQ(m.screenAttr(0, 5), 0x14);
  EXPECT_EQ(m.screenText(0, 2, 2), "dd");
  EXPECT_EQ(m.screenAttr(1, 2), 0x70);
}

TEST_F(ScreenTest, UiTextIsLaidOutIntoTheCells) {
  VideoModeSetup();
  int cursor = 2;
  // The ampersand takes no cell: it marks F as the hot key, drawn with 74h while the other letters
  // get 70h.
  ScreenWriteText(3, 1, "&File", -1, &cursor, kLayoutHotKeys, AttrWord(0x70, 0x74), 10, 0);
  ScreenWriteText(78, 2, "abcd", -1, nullptr, 0, 0x07, 0, 0);  // cut at the screen's edge
  flush();
  EXPECT_EQ(m.screenText(3, 1, 4), "File");
  EXPECT_EQ(m.screenAttr(3, 1), 0x74);
  EXPECT_EQ(m.screenAttr(4, 1), 0x70);
  EXPECT_EQ(m.screenText(78, 2, 2), "ab");
  EXPECT_EQ(TextMeasureWidth(TextPtr("&File"), -1, false), 4);
  // Measured without hot keys, so here the ampersand counts as a cell.
  EXPECT_EQ(TextDisplayWidth(u"a&b"), 3);
}

TEST_F(ScreenTest, ThePaletteReplacesTheTextColoursAndTheStartModeBringsTheRomOnesBack) {
  // Sixteen colours of three bytes each. Colour 6 takes bytes 18 to 20 and colour 15 takes bytes
  // 45 to 47.
  ScreenPalette = static_cast<uint8_t*>(MemAlloc(48));
  for (int i = 0; i < 48; ++i) ScreenPalette[i] = uint8_t(i);
  // A copy taken before the set-up, whereas dac below is a reference that follows later changes.
  const DacColor untouched = m.hw().video().vga().dac[6];
  VideoModeSetup();
  const auto& dac = m.hw().video().vga().dac;
  EXPECT_EQ(dac[20], (DacColor{18, 19, 20}));  // colour 6 lives in register 20
  EXPECT_EQ(dac[63], (DacColor{45, 46, 47}));
  EXPECT_EQ(dac[6], untouched);
  ScreenDone();
  EXPECT_EQ(ScreenPalette, nullptr);
  EXPECT_EQ(m.hw().video().vga().dac[20], (DacColor{42, 21, 0}));
}

TEST_F(ScreenTest, AFlushHidesTheMouseCursorOnlyWhenItLiesInTheBox) {
  std::vector<uint16_t> calls;
  // Logs the show (1) and hide (2) calls and passes every call on to the emulated mouse, so the
  // driver's behaviour stays intact.
  m.machine().setInterruptService(0x33, [&](RealModeRegs& r) {
    if (r.ax() == 0x0003) m.hw().mouse().takeReports();
    if (r.ax() == 0x0001 || r.ax() == 0x0002) calls.push_back(r.ax());
    m.hw().mouse().int33(r);
  });
  VideoModeSetup();
  MouseInstall();
  MouseReport r;
  // Mouse positions count 8 units a cell, so this puts the cursor at column 10 of row 2.
  r.x = 10 * 8;
  r.y = 2 * 8;
  m.hw().pushMouse(r);
  MousePollIdle();
  // Drops the calls logged while the mouse was installed and moved, so that only those of the
  // flushes are compared.
  calls.clear();
  // Same row as the cursor but columns 30 to 39, so the box misses it. The second fill, columns 0
  // to 19, covers it and needs a hide before the write and a show after.
  ScreenFillRect({{30, 2}, {40, 3}}, 'x', 0x07);
  flush();
  EXPECT_TRUE(calls.empty());
  ScreenFillRect({{0, 2}, {20, 3}}, 'x', 0x07);
  flush();
  EXPECT_EQ(calls, (std::vector<uint16_t>{0x0002, 0x0001}));
  EXPECT_TRUE(m.hw().mouse().cursorVisible());
  EXPECT_EQ(m.screenChar(10, 2), 'x');
  MouseRemove();  // while the log above still lives
}

}  // namespace
}  // namespace zova
