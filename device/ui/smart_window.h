#pragma once
// The "SMART Values" window: the title line, the attribute list, the
// "Thresholds" check box that loads the thresholds once, and "&Close".
#include <cstdint>

#include "device/smart.h"
#include "ui/cluster.h"
#include "ui/dialog.h"
#include "ui/list_view.h"
#include "ui/static_text.h"

namespace zova {

class SmartList : public ListView {
 public:
  SmartList(View* owner, const Rect& bounds, const SmartView& view);
  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;

  const SmartView& view;
};

class SmartWindow : public Dialog {
 public:
  SmartWindow(const SmartView& view);
  void OnEvent(UiEvent& event) override;

  SmartView view;
  StaticText* title = nullptr;
  SmartList* list = nullptr;
  Cluster* thresholds = nullptr;
};

// Reads the SMART data; when that fails nothing is shown and false comes
// back. Otherwise the window runs modally and goes when it closes.
bool SmartShow(View* owner, const DeviceDescriptor& d, const char16_t* title);

}  // namespace zova
