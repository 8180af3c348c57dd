#pragma once
// The drop-down of a combo box: a frameless pop-up window holding a list of
// the combo's strings, opened below the field (or above it near the screen
// bottom) and run modally; it ends with 1 for a chosen item, 2 otherwise.
#include <cstdint>

#include "base/command_ids.h"
#include "base/msgtext.h"
#include "ui/list_view.h"
#include "ui/window.h"

namespace zova {

// "dlgframe=": bit 7 set leaves the drop-down without its frame.
inline uint32_t DlgFrameSetting = 0;
constexpr uint32_t kDlgFrameNoDropDownFrame = 0x80;

// How a drop-down ends; a click on an item sends the choice to the window.

class DropDownList : public ListView {
 public:
  DropDownList(View* owner, const Rect& bounds, uint16_t flags, TextArg strings, int32_t itemCount, bool pairs,
               bool stringsWide);

  bool ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;

  TextArg strings = 0;
  int32_t itemCount = 0;  // strings in the list; items are half of them with pairs
  bool stringsWide = false;
  bool pairs = false;  // a display text and a value text per item
};

class DropDownWindow : public Window {
 public:
  // field: the field's rectangle on the screen.
  DropDownWindow(const Rect& field, TextArg strings, int32_t countArg, bool pairs, bool stringsWide);

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;
  void BeforeRunModal() override;

  int32_t itemCount = 0;  // items shown
  DropDownList* list = nullptr;
};

}  // namespace zova
