#pragma once
// A labelled group frame drawn around a set of controls.
#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

class Caption : public Control {
 public:
  Caption(const Rect& bounds, TextArg text);

  void Draw(Canvas& canvas) override;

  TextArg text = 0;
};

}  // namespace zova
