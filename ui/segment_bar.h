#pragma once
// A horizontal bar of coloured segments, each ending at a percentage of the
// width. The user fills the entries and the count and redraws.
#include <cstdint>

#include "ui/view.h"

namespace zova {

constexpr int32_t kSegmentMax = 64;
constexpr uint8_t kSegmentRestAttr = 0x70;

struct Segment {
  uint8_t colour = 0;  // background colour 0..15
  int32_t end = 0;     // percentage of the width where the segment ends
};

class SegmentBar : public Control {
 public:
  explicit SegmentBar(const Rect& bounds);

  void Draw(Canvas& canvas) override;

  Segment segments[kSegmentMax];
  uint32_t count = 0;
};

}  // namespace zova
