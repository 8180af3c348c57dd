/*
 * Draws the text and box shapes that controls and windows share, straight into a canvas. Text
 * comes as a pointer plus a wide flag, and Unit and At hide the difference between one-byte and
 * two-byte characters. Widths come from the text measuring routine, which also decides where
 * wrapped rows break. Frames are built as rows of cells in a local buffer, while button faces are
 * layered: shadow, face, caption, then marks. Routines that change the canvas attribute or clip
 * for their own use put the old value back before returning.
 */
#include "ui/draw_helpers.h"

#include <algorithm>

#include "base/text_layout_measure.h"
#include "ui/colors.h"
#include "ui/glyphs.h"

namespace zova {
namespace {

// Size of the row buffer on the stack in DrawBoxFrame, which cuts wider frames to it.
constexpr int kMaxFrameWidth = 256;
constexpr uint16_t kWrapFlags = kMeasureWrap | kMeasureFirstLine;
constexpr TextArg kLastGlyphCaption = 6;
constexpr char16_t kDot = '.';

int Unit(const void* text, bool wide, int i) {
  // Narrow text is read as unsigned bytes: a signed character above 0x7F would be negative and
  // pass for a blank in the trimming test below.
  return wide ? static_cast<const char16_t*>(text)[i] : static_cast<const uint8_t*>(text)[i];
}

const void* At(const void* text, bool wide, int units) {
  return wide ? static_cast<const void*>(static_cast<const char16_t*>(text) + units)
              : static_cast<const void*>(static_cast<const char*>(text) + units);
}

uint8_t Fg(uint32_t attr) { return attr & 0x0F; }
uint8_t Bg(uint32_t attr) { return (attr >> 4) & 0x0F; }

Cell GlyphCell(int kind, int index, uint8_t attr) { return Cell{UiGlyph(kind, index), attr}; }

}  // namespace

int TextDisplayCells(const void* text, bool wide, bool hotKeys) {
  if (!text) return 0;
  int lines = 0, width = 0;
  TextMeasureCore(text, -1, (hotKeys ? kMeasureHotKeys : 0) | kMeasureSingleLine, wide, &lines, &width, 0);
  return width;
}

// Measures one row at a time, draws it and moves the text pointer on by the units that row used.
// It stops at the end of the text or the bottom of the rectangle. A null text or negative width
// draws nothing and returns the top row.
int32_t DrawTextWrapped(Canvas& canvas, const Rect& rect, const void* text, bool wide, bool hotKeys) {
  int32_t y = rect.a.y;
  if (RectWidth(rect) < 0 || !text) return y;
  bool centre = Unit(text, wide, 0) == kCentreMark;
  if (centre) text = At(text, wide, 1);
  const uint16_t flags = kWrapFlags | (hotKeys ? kMeasureHotKeys : 0);
  while (y < rect.b.y && Unit(text, wide, 0) != 0) {
    int lines = 0, width = 0;
    const int next = TextMeasureCore(text, -1, flags, wide, &lines, &width, RectWidth(rect));
    // Trailing blanks are left out of the drawing but still skipped in the text. With ten columns,
    // "one two three" may break after eight units: seven are drawn and the next row starts at
    // "three".
    int length = next;
    while (length > 0 && Unit(text, wide, length - 1) <= ' ') --length;
    const Rect row = MakeRect(rect.a.x, y, rect.b.x, y + 1);
    if (length > 0) {
      TextDraw d;
      d.text = text;
      d.wide = wide;
      d.centre = centre;
      d.maximum = length;
      d.hotKeys = hotKeys;
      CanvasDrawTextEx(canvas, row, d, nullptr);
    } else {
      // A row of blanks alone draws no text, so it has to be cleared here.
      CanvasClearRect(canvas, row, canvas.attribute);
    }
    ++y;
    centre = false;
    // Without progress the same text would be drawn again on each row down to the bottom.
    if (next <= 0) break;
    text = At(text, wide, next);
    if (Unit(text, wide, 0) == kCentreMark) text = At(text, wide, 1);
  }
  // The unused rows are cleared unless the caller wants the background kept; the returned row does
  // not count them.
  if (!(canvas.attribute & kAttrKeepBackground) && y < rect.b.y)
    CanvasClearRect(canvas, MakeRect(rect.a.x, y, rect.b.x, rect.b.y), canvas.attribute);
  return y;
}

int32_t DrawTextWrappedSimple(Canvas& canvas, const Rect& rect, const void* text, bool wide) {
  return DrawTextWrapped(canvas, rect, text, wide, false);
}

namespace {

// Lays the title over the top row's cells (frame columns 0 .. width - 1).
void PlaceTitle(Cell* row, int width, uint8_t frameAttr, const BoxFrame& f) {
  // Four cells are set aside for the two corners and the two mark cells beside the title. Width 20
  // with no margin leaves 16.
  const int room = width - f.titleMargin - 4;
  if (!f.title || room <= 0) return;
  const uint8_t attr = ColorText(f.titleAttr);
  const int titleWidth = TextDisplayCells(f.title, f.titleWide, true);
  const bool cut = titleWidth > room;
  const int shown = cut ? room : titleWidth;
  // This is the column of the left mark cell. "Demo" in width 20 gives (20 - 4) / 2 - 1 = 7, with
  // the text in columns 8 to 11 and the right mark at 12. A cut title starts as far left as the
  // margin allows.
  int mark = cut ? f.titleMargin + 1 : std::max((width - titleWidth) / 2 - 1, f.titleMargin + 1);
  // A title on another background gets a blank in the frame's colour on each side, if two more
  // cells are free.
  const bool pad = Bg(attr) != Bg(frameAttr) && room >= shown + 2;
  int x = mark;
  if (pad && x > 1) row[x - 1] = Cell{' ', frameAttr};
  row[x++] = Cell{f.titleMarks ? UiGlyph(kGlyphMarks, 1) : uint8_t(' '), attr};
  const unsigned layout = kLayoutHotKeys | (f.titleWide ? kLayoutWide : 0);
  TextLayoutLine(row + x, f.title, -1, nullptr, layout, AttrWord(attr, ColorHotKey(f.titleAttr)), shown, 0);
  // The dots replace the last three cells shown. With 8 cells starting at column 2 they land in
  // columns 7 to 9.
  if (cut && shown > 4)
    for (int i = shown - 3; i < shown; ++i) row[x + i].ch = uint8_t(kDot);
  x += shown;
  if (x < width - 1) row[x++] = Cell{f.titleMarks ? UiGlyph(kGlyphMarks, 0) : uint8_t(' '), attr};
  if (pad && x < width - 1) row[x] = Cell{' ', frameAttr};
}

}  // namespace

// The canvas attribute colours the frame. Only the border cells are drawn, so the inside keeps its
// content. An indent of 2 or more moves the frame in by one column on each side and blanks the
// outer columns at the end.
void DrawBoxFrame(Canvas& canvas, const Rect& rect, const Rect& clip, const BoxFrame& f) {
  Rect r = rect;
  r.b.x = r.a.x + std::min(RectWidth(r), kMaxFrameWidth);
  if (RectIsEmpty(r)) return;
  const Rect savedClip = canvas.clip;
  CanvasSetClip(canvas, clip);
  const uint8_t attr = uint8_t(canvas.attribute);
  const int outer = f.indent >= 2 ? 1 : 0;
  const int32_t left = r.a.x + outer;
  const int width = RectWidth(r) - 2 * outer;
  const int g = f.glyphKind;
  if (width > 0) {
    Cell row[kMaxFrameWidth];
    // One row: its left glyph, the fill, its right glyph.
    auto buildRow = [&](int first, uint8_t fill, int last) {
      // The left glyph is written last, so it is the one that remains in a frame one column wide.
      row[width - 1] = GlyphCell(g, last, attr);
      std::fill(row, row + width - 1, Cell{fill, attr});
      row[0] = GlyphCell(g, first, attr);
    };
    if (f.topBorder)
      buildRow(0, UiGlyph(g, 1), 2);
    else
      buildRow(3, ' ', 4);
    // The title goes into the buffer before the row is drawn, so frame and title reach the canvas
    // in one call.
    PlaceTitle(row, width, attr, f);
    CanvasDrawCells(canvas, left, r.a.y, width, 1, row);
    for (int32_t y = r.a.y + 1; y < r.b.y - 1; ++y) {
      const Cell side[2] = {GlyphCell(g, 3, attr), GlyphCell(g, 4, attr)};
      CanvasDrawCells(canvas, left, y, 1, 1, &side[0]);
      CanvasDrawCells(canvas, left + width - 1, y, 1, 1, &side[1]);
    }
    // A frame one row high has its top row only; a bottom row would overwrite the title.
    if (RectHeight(r) > 1) {
      buildRow(5, UiGlyph(g, 6), 7);
      CanvasDrawCells(canvas, left, r.b.y - 1, width, 1, row);
    }
  }
  if (outer) {
    CanvasFillRect(canvas, MakeRect(r.a.x, r.a.y, r.a.x + 1, r.b.y), ' ', attr);
    CanvasFillRect(canvas, MakeRect(r.b.x - 1, r.a.y, r.b.x, r.b.y), ' ', attr);
  }
  canvas.clip = savedClip;
}

void DrawBoxFrameSimple(Canvas& canvas, const Rect& rect, int indent, int glyphKind, const void* title,
                        uint32_t titleAttr, bool titleWide) {
  BoxFrame f;
  f.title = title;
  f.titleWide = titleWide;
  f.titleAttr = titleAttr;
  f.glyphKind = glyphKind;
  f.indent = indent;
  DrawBoxFrame(canvas, rect, rect, f);
}

void DrawBoxFrameTitled(Canvas& canvas, const Rect& rect, const void* title, bool titleWide, uint32_t titleAttr,
                        bool windowStyle) {
  DrawBoxFrameSimple(canvas, rect, 1, windowStyle ? kGlyphWindowFrame : kGlyphFrame, title, titleAttr, titleWide);
}

void DrawGroupFrame(Canvas& canvas, const Rect& rect) {
  const uint32_t saved = canvas.attribute;
  canvas.attribute = ColorText(ColorGet(kColorGroupFrame));
  DrawBoxFrameSimple(canvas, rect, 1, kGlyphFrame, nullptr, 0, false);
  canvas.attribute = saved;
}

// The face is one column and one row smaller than the rectangle, which leaves room for the shadow.
// The caption is centred in the unpressed face, and a pressed button moves face and caption one
// column right over its shadow.
void DrawButtonFace(Canvas& canvas, const Rect& rect, uint32_t flags, bool hintWide, TextArg hint, bool textWide,
                    TextArg text) {
  const bool dialog = flags & kFaceDialog;
  const bool pressed = flags & kFacePressed;
  const bool focused = flags & kFaceFocused;
  const bool disabled = flags & kFaceDisabled;
  const bool glyph = text <= kLastGlyphCaption;
  bool wide = textWide;
  // Values 0 to 6 are glyph indexes and must not be resolved as texts.
  const void* caption = glyph ? nullptr : TextResolve(text, &wide);
  Rect face = MakeRect(rect.a.x, rect.a.y, rect.b.x - 1, rect.b.y - 1);
  if (RectHeight(face) < 1) face.b.y = face.a.y + 1;
  const int faceWidth = RectWidth(face);
  int textWidth = glyph ? 1 : TextDisplayCells(caption, wide, true);
  if (!glyph && textWidth >= 4) {
    int units = 0;
    while (Unit(caption, wide, units)) ++units;
    // A final dot counts one cell less, so "Recover..." measures 9 instead of 10.
    if (units > 0 && Unit(caption, wide, units - 1) == kDot) --textWidth;
  }
  int start = 0;
  if (textWidth < faceWidth) start = (faceWidth - textWidth) / 2;
  // Keeps column 0 free for a mark or bracket. "OK" in a face 7 wide starts at (7 - 2) / 2 = 2, or
  // 3 when pressed; a caption of 9 in a face of 9 would start at 0 and is moved to 1.
  if (start == 0 && (focused || textWidth < faceWidth || textWidth >= 4)) ++start;
  if (pressed) ++start;

  const uint8_t base = ColorText(ColorGet(dialog ? kColorDialogText : kColorWindowButton));
  const bool onGrey = Bg(base) == 7;
  const uint8_t shadowAttr = uint8_t(Bg(base) << 4 | ((disabled && onGrey) ? 8 : 0));
  const uint8_t faceAttr = uint8_t(canvas.attribute);
  if (pressed) {
    CanvasFillRect(canvas, MakeRect(face.a.x, face.a.y, face.a.x + 1, face.b.y), ' ', shadowAttr);
    if (RectHeight(face) > 1) CanvasFillRect(canvas, MakeRect(face.a.x, face.b.y - 1, face.b.x, face.b.y), ' ', shadowAttr);
    RectMove(face, 1, 0);
  }
  if (dialog) {
    CanvasFillRect(canvas, face, ' ', faceAttr);
  } else {
    CanvasFillRect(canvas, face, ' ', faceAttr);
    CanvasFillRect(canvas, MakeRect(face.a.x, face.a.y, face.a.x + 1, face.a.y + 1), '[', faceAttr);
    CanvasFillRect(canvas, MakeRect(face.b.x - 1, face.a.y, face.b.x, face.a.y + 1), ']', faceAttr);
  }
  if (!pressed) {
    // Shadow glyphs need a dialog button with a second row; other unpressed buttons get plain
    // blanks in the shadow colour.
    const bool glyphShadow = dialog && RectHeight(rect) > 1 && !(disabled && onGrey);
    if (glyphShadow) {
      for (int32_t y = face.a.y; y < face.b.y; ++y) {
        // The top row has its own glyph, since the shadow begins there; rows further down use the
        // other one.
        const Cell c = GlyphCell(kGlyphButtonShadow, y == face.a.y ? 0 : 2, shadowAttr);
        CanvasDrawCells(canvas, face.b.x, y, 1, 1, &c);
      }
      const Cell blank{' ', shadowAttr};
      CanvasDrawCells(canvas, face.a.x, face.b.y, 1, 1, &blank);
      CanvasFillRect(canvas, MakeRect(face.a.x + 1, face.b.y, face.b.x + 1, face.b.y + 1),
                     UiGlyph(kGlyphButtonShadow, 1), shadowAttr);
    } else {
      CanvasFillRect(canvas, MakeRect(face.b.x, face.a.y, face.b.x + 1, face.b.y + 1), ' ', shadowAttr);
      CanvasFillRect(canvas, MakeRect(face.a.x, face.b.y, face.b.x, face.b.y + 1), ' ', shadowAttr);
    }
  }
  const int32_t textX = rect.a.x + start;
  if (glyph) {
    const Cell c = GlyphCell(kGlyphMarks, int(text), faceAttr);
    CanvasDrawCells(canvas, textX, face.a.y, 1, 1, &c);
  } else {
    const uint32_t savedAttr = canvas.attribute;
    // The face is already filled, so the caption must leave that background alone.
    canvas.attribute |= kAttrKeepBackground;
    // A window button's caption stops before its closing bracket: a caption
    // wider than the face (the bar counts trailing dots less) loses its tail.
    const int32_t textEnd = dialog ? face.b.x : face.b.x - 1;
    CanvasDrawText(canvas, MakeRect(textX, face.a.y, textEnd, face.a.y + 1), caption, wide, false, -1);
    canvas.attribute = savedAttr;
  }
  if (hint && RectHeight(face) > 1) {
    bool hw = hintWide;
    const void* h = TextResolve(hint, &hw);
    CanvasDrawText(canvas, MakeRect(face.a.x, face.a.y + 1, face.b.x, face.a.y + 2), h, hw, true, -1);
  }
  if (dialog) {
    const int leftIndex = focused ? 1 : 5;
    const int rightIndex = focused ? 0 : 6;
    const Cell l = GlyphCell(kGlyphMarks, leftIndex, faceAttr);
    const Cell r = GlyphCell(kGlyphMarks, rightIndex, faceAttr);
    // A blank mark is not drawn, because it would wipe out a caption character that reaches the
    // edge of the face.
    if (l.ch != ' ') CanvasDrawCells(canvas, face.a.x, face.a.y, 1, 1, &l);
    if (r.ch != ' ') CanvasDrawCells(canvas, face.b.x - 1, face.a.y, 1, 1, &r);
  }
  if (focused) CanvasSetCursor(canvas, {textX, face.a.y});
}

void DrawCaptionBar(Canvas& canvas, const Rect& rect, const void* text, bool wide, bool active) {
  const uint8_t attr = ColorText(ColorGet(active ? kColorCaptionActive : kColorCaptionInactive));
  CanvasFillRect(canvas, rect, ' ', attr);
  if (!text) return;
  // The centre mark is a control character and is skipped so that it does not show in the bar.
  if (Unit(text, wide, 0) == kCentreMark) text = At(text, wide, 1);
  const uint32_t saved = canvas.attribute;
  canvas.attribute = attr;
  const Rect inner = MakeRect(rect.a.x + 1, rect.a.y, rect.b.x - 1, rect.a.y + 1);
  CanvasDrawText(canvas, inner, text, wide, true, -1);
  canvas.attribute = saved;
}

// Looks up three whole attributes first, then adjusts the text colour by background. On
// backgrounds 7 and 9 to 14, text colour 7 becomes 8 and bright colours lose their high bit: 0x77
// gives 0x78 and 0x7E gives 0x76. Other backgrounds keep their text colour, except that 15 on 15
// becomes 8. Bits above the low byte pass through, so a hot-key attribute stored there survives.
uint32_t AttrAltShade(uint32_t attr) {
  const uint32_t high = attr & ~0xFFu;
  const uint8_t a = uint8_t(attr);
  switch (a) {
    case 0x11: return high | 0x13;
    case 0x34: return high | 0x3C;
    case 0x14: return high | 0x1C;
    default: break;
  }
  const uint8_t bg = Bg(a);
  uint8_t fg = Fg(a);
  if (bg == 0xF) {
    if (fg == 0xF) fg = 8;
  } else if (bg == 7 || (bg >= 9 && bg <= 14)) {
    if (fg == 7)
      fg = 8;
    else if (fg >= 9 && fg <= 14)
      fg &= 7;
  }
  return high | uint8_t(bg << 4 | fg);
}

}  // namespace zova
