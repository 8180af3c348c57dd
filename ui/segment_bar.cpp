#include "ui/segment_bar.h"

#include <algorithm>

#include "ui/canvas.h"

namespace zova {
namespace {

constexpr int64_t kFullPercent = 100;

}  // namespace

SegmentBar::SegmentBar(const Rect& bounds) : Control(bounds) {}

void SegmentBar::Draw(Canvas& canvas) {
  Rect client;
  GetClientRect(client);
  const int32_t width = RectWidth(client);
  int32_t at = 0;
  const uint32_t n = std::min<uint32_t>(count, kSegmentMax);
  for (uint32_t i = 0; i < n && at < width; ++i) {
    int32_t end = int32_t(std::clamp<int64_t>(int64_t(width) * segments[i].end / kFullPercent, INT32_MIN, width));
    if (end <= at) continue;
    if (end == at + 1) ++end;               // one column would not show
    if (end == width - 1) end = width - 2;  // nor would the one column left after it
    end = std::min(end, width);
    if (end <= at) continue;
    CanvasClearRect(canvas, MakeRect(client.a.x + at, client.a.y, client.a.x + end, client.b.y),
                    uint32_t(segments[i].colour & 0x0F) << 4);
    at = end;
  }
  if (at < width)
    CanvasClearRect(canvas, MakeRect(client.a.x + at, client.a.y, client.b.x, client.b.y), kSegmentRestAttr);
}

}  // namespace zova
