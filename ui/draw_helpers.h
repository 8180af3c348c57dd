#pragma once
// Drawing routines shared by controls, menus and windows: wrapped text, box
// frames with a centred title, the group frame, button faces, caption bars
// and the alternative shade of a colour.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/canvas.h"

namespace zova {

// Returns the row after the last one drawn.
int32_t DrawTextWrapped(Canvas& canvas, const Rect& rect, const void* text, bool wide, bool hotKeys);
int32_t DrawTextWrappedSimple(Canvas& canvas, const Rect& rect, const void* text, bool wide);

struct BoxFrame {
  const void* title = nullptr;
  bool titleWide = false;
  bool titleMarks = false;  // marks glyphs around the title
  bool topBorder = true;    // else an open top
  uint32_t titleAttr = 0;   // text attribute low, hot-key attribute high
  int glyphKind = 4;        // kGlyphFrame or kGlyphWindowFrame
  int titleMargin = 0;
  int indent = 1;  // 2 or more: a blank column outside each side
};
void DrawBoxFrame(Canvas& canvas, const Rect& rect, const Rect& clip, const BoxFrame& frame);
void DrawBoxFrameSimple(Canvas& canvas, const Rect& rect, int indent, int glyphKind, const void* title,
                        uint32_t titleAttr, bool titleWide);
void DrawBoxFrameTitled(Canvas& canvas, const Rect& rect, const void* title, bool titleWide, uint32_t titleAttr,
                        bool windowStyle);
void DrawGroupFrame(Canvas& canvas, const Rect& rect);

// Button face flags.
constexpr uint32_t kFacePressed = 0x02;
constexpr uint32_t kFaceDefault = 0x04;
constexpr uint32_t kFaceFocused = 0x08;
constexpr uint32_t kFaceDisabled = 0x10;
constexpr uint32_t kFaceDialog = 0x20;
// text: a text argument, or 0..6 for the single mark glyph of that index.
void DrawButtonFace(Canvas& canvas, const Rect& rect, uint32_t flags, bool hintWide, TextArg hint, bool textWide,
                    TextArg text);
void DrawCaptionBar(Canvas& canvas, const Rect& rect, const void* text, bool wide, bool active);
uint32_t AttrAltShade(uint32_t attr);

// Display width of a text with the hot-key rule.
int TextDisplayCells(const void* text, bool wide, bool hotKeys);

}  // namespace zova
