#include "ui/text_viewer.h"

#include <algorithm>
#include <cstring>

#include "base/text_layout_measure.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int kColorField = 15;
constexpr uint16_t kScrollerBits = kScrollerHBar | kScrollerVBar | kScrollerBarStyle;

}  // namespace

TextViewer::TextViewer(const Rect& bounds, uint16_t flags)
    : ScrollView(bounds, flags & kScrollerBits), layoutFlag(flags & kTextViewerLayoutFlag) {}

bool TextViewer::SetText(TextArg arg, bool wide) {
  bool resolvedWide = wide;
  text = arg ? TextResolve(arg, &resolvedWide) : nullptr;
  textWide = resolvedWide;
  Rect r;
  GetClientRect(r);
  int lines = 0, widest = 0;
  if (text) TextMeasureCore(text, -1, kMeasureWrap, textWide, &lines, &widest, RectWidth(r));
  ScrollViewSetLimit(this, widest, lines);
  GetClientRect(r);  // a bar that appeared takes a column
  ScrollViewSetVStep(this, std::max(RectHeight(r) - 1, 1), 1);
  ViewRedraw(this);
  return true;
}

void TextViewer::Draw(Canvas& canvas) {
  Rect r;
  GetClientRect(r);
  const uint8_t attr = ColorText(ColorGet(kColorField));
  canvas.attribute = attr;
  CanvasClearRect(canvas, r, attr);
  if (!text) return;
  CanvasSetClip(canvas, Intersection(canvas.LocalClip(), r));
  DrawTextWrappedSimple(canvas, MakeRect(r.a.x, r.a.y - delta.y, r.b.x, r.b.y), text, textWide);
}

uint32_t TextViewer::DataSize() { return sizeof(const void*); }

void TextViewer::GetData(void*) {}

void TextViewer::SetData(const void* record) {
  const void* p = nullptr;
  std::memcpy(&p, record, sizeof p);
  SetText(TextPtr(p), textWide);
}

}  // namespace zova
