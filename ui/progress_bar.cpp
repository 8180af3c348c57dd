#include "ui/progress_bar.h"

#include <algorithm>
#include <cstring>

#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/glyphs.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int kColorProgressWindow = 19;
constexpr int32_t kNarrowBar = 20;
constexpr int32_t kBlockWidth = 10;

// value × width / maximum without overflow, clamped to the bar.
int32_t Scale(int32_t value, int32_t width, uint32_t maximum) {
  const int64_t v = int64_t(value) * width / int64_t(maximum);
  return int32_t(std::clamp<int64_t>(v, 0, width));
}

}  // namespace

ProgressBar::ProgressBar(const Rect& bounds) : Control(bounds) {}

void ProgressBar::Draw(Canvas& canvas) {
  const uint8_t attr =
      ColorText(ColorGet(ViewUsesDialogPalette(this) ? int(kColorDialogText) : kColorProgressWindow));
  const Rect area = ViewExtent(this);
  const int32_t width = RectWidth(area);
  int32_t from = 0;
  int32_t to = width;
  if (indeterminate) {
    const int32_t block = width < kNarrowBar ? width / 2 : kBlockWidth;
    from = maximum ? Scale(value, width - block, maximum) : 0;
    to = std::min(width, from + block);
  } else if (maximum != 0) {
    to = Scale(value, width, maximum);
  }
  CanvasFillRect(canvas, area, UiGlyph(kGlyphProgress, 1), attr);
  if (to > from)
    CanvasFillRect(canvas, MakeRect(area.a.x + from, area.a.y, area.a.x + to, area.b.y), UiGlyph(kGlyphProgress, 0),
                   attr);
}

uint32_t ProgressBar::DataSize() { return sizeof(int32_t); }

void ProgressBar::GetData(void* record) { std::memcpy(record, &value, sizeof value); }

void ProgressBar::SetData(const void* record) {
  int32_t v;
  std::memcpy(&v, record, sizeof v);
  if (v == value) return;
  value = v;
  ViewRedraw(this);
}

}  // namespace zova
