/*
 * Draws a box frame with an optional title, matched to the dialog or window background behind it.
 */
#include "ui/caption.h"

#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/glyphs.h"

namespace zova {
namespace {

constexpr int kColorCaptionFrame = 37;

}  // namespace

Caption::Caption(const Rect& bounds, TextArg caption) : Control(bounds), text(caption) { options |= kOptTransparent; }

void Caption::Draw(Canvas& canvas) {
  // The frame's foreground on the background it sits on.
  const uint32_t background = ColorBackground(ViewUsesDialogPalette(this));
  // Low four bits from the frame colour, high four from the background: 0x0B on 0x70 gives 0x7B.
  canvas.attribute = (ColorText(ColorGet(kColorCaptionFrame)) & 0x0F) | (background & 0xF0);
  Rect client;
  GetClientRect(client);
  bool wide = false;
  // A zero text gives a null title.
  const void* title = text ? TextResolve(text, &wide) : nullptr;
  DrawBoxFrameSimple(canvas, client, 1, kGlyphFrame, title, ColorGet(kColorDialogText), wide);
}

}  // namespace zova
