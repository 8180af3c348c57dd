#include "ui/static_text.h"

#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr char kEmpty[] = "";

}  // namespace

StaticText::StaticText(const Rect& bounds, TextArg caption, bool wide, uint32_t flags)
    : Control(bounds), text(caption), textWide(wide), boxFlags(flags) {
  options |= kOptTransparent;
}

void StaticText::Draw(Canvas& canvas) {
  const uint32_t attr = ColorGet(ViewUsesDialogPalette(this) ? kColorDialogText : kColorWindowButton);
  canvas.attribute = ColorText(attr);
  Rect area = ViewExtent(this);
  if (boxFlags & kBoxTopLine) {
    // Corners outside the view unless asked for, so only the line shows.
    const Rect line = MakeRect(area.a.x - ((boxFlags & kBoxLeftCorner) ? 0 : 1), area.a.y,
                               area.b.x + ((boxFlags & kBoxRightCorner) ? 0 : 1), area.a.y + 2);
    DrawBoxFrameSimple(canvas, line, 1, 4, nullptr, attr, false);
    area.a.y += 1;
  }
  bool wide = textWide;
  const void* shown = text ? TextResolve(text, &wide) : nullptr;
  if (!shown) {
    shown = kEmpty;
    wide = false;
  }
  if (RectHeight(area) > 1)
    DrawTextWrappedSimple(canvas, area, shown, wide);
  else
    CanvasDrawText(canvas, area, shown, wide, false, -1);
}

bool StaticText::SetText(TextArg caption, bool wide) {
  text = caption;
  textWide = wide;
  ViewRedraw(this);
  return true;
}

}  // namespace zova
