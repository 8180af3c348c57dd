#pragma once
// Static text: a label, wrapped over its rows, optionally under a frame line.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

// Box flags.
constexpr uint32_t kBoxLeftCorner = 0x1;
constexpr uint32_t kBoxRightCorner = 0x2;
constexpr uint32_t kBoxTopLine = 0x4;

class StaticText : public Control {
 public:
  StaticText(const Rect& bounds, TextArg text, bool wide, uint32_t boxFlags);

  void Draw(Canvas& canvas) override;
  bool SetText(TextArg text, bool wide) override;

  TextArg text = 0;
  bool textWide = false;
  uint32_t boxFlags = 0;
};

}  // namespace zova
