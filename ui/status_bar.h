#pragma once
// The one-row status bar docked at the bottom of its owner: a left text and
// a right-aligned text, set by the status-line functions.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

class StatusBar : public Control {
 public:
  StatusBar(const Rect& bounds, TextArg text);

  void Draw(Canvas& canvas) override;
  void GetSizeLimits(Point& min, Point& max) override;

  TextArg leftText = 0;
  bool leftWide = true;
  const char* rightText = nullptr;  // UTF-8
};

}  // namespace zova
