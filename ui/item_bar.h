#pragma once
// The item bar: a row of tabs above a framed body, used by paged dialogs and
// by the desktop. It knows only a count and a current item; titles, colours
// and whether a tab may be chosen come from its virtual operations.
#include <cstdint>

#include "base/command_ids.h"
#include "ui/view.h"

namespace zova {

constexpr int32_t kItemTextUnits = 256;

class ItemBar : public Control {
 public:
  explicit ItemBar(const Rect& bounds);

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  // The body inside the frame, below the tab row.
  void GetClientRect(Rect& out) override;

  // True: the hook has dealt with the choice and the bar does nothing more.
  virtual bool SelectItemHook(int32_t item);
  // Called after the bar made item current.
  virtual void ItemSelected(int32_t item);
  virtual void CanSelectItem(int32_t item, bool& allow);
  // The title into a UTF-16 buffer of max units; returns its length.
  virtual int32_t GetItemText(int32_t item, char16_t* buffer, int32_t max);
  virtual bool ItemUsesDialogColours(int32_t item);

  int32_t count = 0;
  int32_t current = -1;
  bool stretch = true;  // tabs share the whole width in proportion to their titles

 private:
  void DrawTab(Canvas& canvas, int32_t item, bool barDialog);
  void DrawLineUnder(Canvas& canvas, int32_t item, const Rect& tab, bool barDialog);
  bool SwitchKey(uint16_t key) const;
  void SelectNext();
};

inline int32_t ItemBarGetCurrent(const ItemBar* bar) { return bar->current; }
// No checks: current := item and redraw.
void ItemBarSetCurrent(ItemBar* bar, int32_t item);
// Through the hook and CanSelectItem; ItemSelected when it became current.
void ItemBarSelect(ItemBar* bar, int32_t item);
// The cells of tab item on row 0; item < 0 gives the whole row.
void ItemBarItemRect(ItemBar* bar, int32_t item, Rect& out);

}  // namespace zova
