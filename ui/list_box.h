#pragma once
// The list box: a list of strings, optionally with a check mark per item.
// With marks it binds one byte per item (1 marked) to a dialog's data
// record, else the 4-byte focused index.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/list_view.h"

namespace zova {

// ListBoxInit flags.
constexpr uint32_t kListBoxTwoColumns = 0x01;
constexpr uint32_t kListBoxNoMarks = 0x02;
constexpr uint32_t kListBoxWide = 0x04;
constexpr uint32_t kListBoxFixedMarks = 0x08;  // the user cannot toggle the marks

// Mark bytes: 0 or 1 unmarked, 2 marked.
constexpr uint8_t kListMarkOff = 1;
constexpr uint8_t kListMarkOn = 2;

class ListBox : public ListView {
 public:
  ListBox(View* owner, const Rect& bounds, TextArg strings, int32_t countArg, uint32_t flags);
  ~ListBox() override;

  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;
  void Setup() override;
  bool ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) override;
  void SetItemMark(int32_t item, int mode) override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;

  TextArg strings = 0;
  int32_t itemCount = 0;
  int32_t initialCount = 0;
  bool stringsWide = false;
  bool marksToggle = true;
  int32_t lastToggled = -1;

 private:
  friend void ListBoxSetStrings(ListBox* box, TextArg strings, int32_t countArg, uint32_t flags);
  bool SetMarkBytes(bool wanted, int32_t count);
};

void ListBoxSetStrings(ListBox* box, TextArg strings, int32_t countArg, uint32_t flags);

}  // namespace zova
