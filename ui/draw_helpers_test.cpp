/*
 * Checks the drawing helpers by the characters and attributes that end up on the screen. Show
 * wraps a drawing callback in a view, adds it to the screen root and pumps the waiting paints,
 * after which the tests read cells back with Row, Char and Attr. AttrAltShade needs no screen and
 * is checked as a plain table.
 */
#include "ui/draw_helpers.h"

#include <gtest/gtest.h>

#include "ui/glyphs.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

TEST(AttrAltShade, Table) {
  const struct {
    uint32_t in, out;
  } cases[] = {{0x1F, 0x1F}, {0x77, 0x78}, {0x7E, 0x76}, {0x7F, 0x7F}, {0x70, 0x70}, {0xFF, 0xF8},
               {0x11, 0x13}, {0x34, 0x3C}, {0x14, 0x1C}, {0x9A, 0x92}, {0x1E0077, 0x1E0078}};
  for (const auto& c : cases) EXPECT_EQ(AttrAltShade(c.in), c.out) << std::hex << c.in;
}

// Draws with a callback into a view of its own.
class Drawn : public View {
 public:
  template <class F>
  Drawn(const Rect& r, F f) : View(r), fn_(f) {}
  void Draw(Canvas& c) override {
    c.attribute = 0x1F;
    // The dots make cells that a helper did not touch stand out from cells it cleared to blanks.
    CanvasFillRect(c, c.LocalClip(), '.', 0x1F);
    fn_(c);
  }

 private:
  std::function<void(Canvas&)> fn_;
};

class DrawHelpersTest : public UiTest {
 protected:
  void Show(const Rect& r, std::function<void(Canvas&)> fn) {
    GroupAdd(ScreenRoot(), new Drawn(r, fn));
    Pump();
  }
};

TEST_F(DrawHelpersTest, FrameTitlesAreCentredOrCutWithDots) {
  Show(MakeRect(0, 0, 20, 4), [](Canvas& c) {
    DrawBoxFrameSimple(c, MakeRect(0, 0, 20, 2), 1, kGlyphFrame, "Demo", 0x1E, false);
    DrawBoxFrameSimple(c, MakeRect(0, 2, 12, 4), 1, kGlyphFrame, "A long title", 0x1E, false);
  });
  EXPECT_EQ(Char(0, 0), UiGlyph(kGlyphFrame, 0));
  // The blank mark cell falls in column (20 - 4) / 2 - 1 = 7, so the six cells from there hold the
  // title between its two blanks.
  EXPECT_EQ(Row(0, 0, 20).substr(7, 6), " Demo ");
  EXPECT_EQ(Attr(8, 0), 0x1E);
  EXPECT_EQ(Char(19, 1), UiGlyph(kGlyphFrame, 7));
  // Room 12 - 4 = 8: cut, the mark cell at column 1, the last three cells dots.
  EXPECT_EQ(Row(2, 1, 10), " A lon... ");
}

TEST_F(DrawHelpersTest, WrappedTextClearsTheRowsItDoesNotNeed) {
  Show(MakeRect(0, 0, 10, 5), [](Canvas& c) { DrawTextWrapped(c, MakeRect(0, 0, 10, 5), "one two three", false, false); });
  EXPECT_EQ(Row(0, 0, 10), "one two   ");
  // The text needs two rows; without the clearing, the rows below would still show dots.
  EXPECT_EQ(Row(1, 0, 10), "three     ");
  EXPECT_EQ(Row(2, 0, 10), "          ");
  EXPECT_EQ(Row(4, 0, 10), "          ");
}

TEST_F(DrawHelpersTest, APressedDialogButtonShiftsRightAndLosesItsShadow) {
  Show(MakeRect(0, 0, 20, 6), [](Canvas& c) {
    c.attribute = 0x20;
    DrawButtonFace(c, MakeRect(0, 0, 8, 2), kFaceDialog, false, 0, false, TextPtr("OK"));
    DrawButtonFace(c, MakeRect(0, 3, 8, 5), kFaceDialog | kFacePressed, false, 0, false, TextPtr("OK"));
  });
  const int normal = int(Row(0, 0, 8).find("OK"));
  const int pressed = int(Row(3, 0, 8).find("OK"));
  // The search gives the caption's column: 2 in the normal face of seven columns, 3 when pressed.
  EXPECT_EQ(pressed, normal + 1);
  EXPECT_EQ(Char(7, 0), UiGlyph(kGlyphButtonShadow, 0));  // right of the face
  EXPECT_EQ(Char(2, 1), UiGlyph(kGlyphButtonShadow, 1));  // below it
  EXPECT_NE(Char(7, 3), UiGlyph(kGlyphButtonShadow, 0));
}

// The button bar gives "&Recover..." ten cells (its trailing dots count
// less): the caption is cut inside the brackets, which both stay.
TEST_F(DrawHelpersTest, AWindowButtonKeepsItsClosingBracket) {
  Show(MakeRect(0, 0, 20, 2), [](Canvas& c) {
    c.attribute = 0x20;
    DrawButtonFace(c, MakeRect(0, 0, 10, 1), 0, false, 0, false, TextPtr("&Recover..."));
    DrawButtonFace(c, MakeRect(10, 0, 20, 1), 0, false, 0, false, TextPtr("&Close"));
  });
  // Nine cells are compared because the tenth column belongs to the shadow. The caption measures
  // 9, starts at column 1 and must stop before the bracket in column 8.
  EXPECT_EQ(Row(0, 0, 9), "[Recover]");
  EXPECT_EQ(Row(0, 10, 9), "[ Close ]");
}

}  // namespace
}  // namespace zova
