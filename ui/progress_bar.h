#pragma once
// The progress bar: a determinate fill or a moving block; it binds its
// value (32 bits) to a dialog's data record.
#include <cstdint>

#include "ui/view.h"

namespace zova {

class ProgressBar : public Control {
 public:
  explicit ProgressBar(const Rect& bounds);

  void Draw(Canvas& canvas) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;

  int32_t value = 0;
  uint32_t maximum = 100;
  bool indeterminate = true;
  bool movingBack = true;
};

}  // namespace zova
