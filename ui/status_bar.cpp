#include "ui/status_bar.h"

#include <cstring>

#include "ui/canvas.h"
#include "ui/colors.h"

namespace zova {
namespace {

constexpr int kColorStatusBar = 33;

}  // namespace

StatusBar::StatusBar(const Rect& bounds, TextArg text) : Control(bounds), leftText(text) { anchor = kAnchorBottom; }

void StatusBar::GetSizeLimits(Point& min, Point& max) {
  View::GetSizeLimits(min, max);
  min.y = max.y = 1;
}

void StatusBar::Draw(Canvas& canvas) {
  const uint32_t attr = ColorGet(kColorStatusBar);
  canvas.attribute = ColorText(attr);
  canvas.hotKeyAttr = ColorHotKey(attr);
  Rect client;
  GetClientRect(client);
  bool wide = leftWide;
  const void* left = leftText ? TextResolve(leftText, &wide) : nullptr;
  if (left)
    CanvasDrawText(canvas, client, left, wide, false, -1);
  else
    CanvasClearRect(canvas, client, canvas.attribute);
  if (!rightText) return;
  const int32_t start = client.b.x - int32_t(std::strlen(rightText));
  CanvasDrawText(canvas, MakeRect(start, client.a.y, client.b.x, client.b.y), rightText, false, false, -1);
}

}  // namespace zova
