#pragma once
// Showing and running menus: a pop-up menu at a point, or a window's
// horizontal menu bar (which the window draws itself). While a menu runs,
// each open level other than a bar is a MenuBox in the desktop root; up to
// eight submenu levels can be open at once.
#include <cstdint>

#include "base/command_ids.h"
#include "ui/menu.h"
#include "ui/view.h"

namespace zova {

constexpr uint32_t kMenuTimerId = 12;
constexpr int kMenuMaxSubmenuLevels = 8;

class MenuView : public View {
 public:
  MenuView(const Rect& bounds, Menu* menu);
  virtual bool CanScroll();
  virtual bool Scroll(bool page, bool down);
  virtual void ItemRect(const MenuItem* item, Rect& out);
  virtual void RedrawItem(MenuItem* item);
  virtual void SetCurrentItem(MenuItem* item);

  Menu* menu;  // not owned
};

// The framed pop-up box of one menu level.
class MenuBox : public MenuView {
 public:
  // Only the top-left corner of bounds is used; the box sizes itself.
  MenuBox(const Rect& bounds, Menu* menu);
  void Draw(Canvas& canvas) override;
  bool CanScroll() override;
  bool Scroll(bool page, bool down) override;
  void ItemRect(const MenuItem* item, Rect& out) override;
  void SetCurrentItem(MenuItem* item) override;

  int32_t scrollLimit = 0;
  int32_t scrollOffset = 0;
};

// Runs the menu; the chosen command, 0 when cancelled. bounds (screen): the
// point or item to open at, or the bar's area; event in: what opened it.
int16_t MenuExecute(const Rect& bounds, Menu* menu, bool horizontal, UiEvent& event, View* owner);
int16_t PopupMenuRunAt(View* owner, Point point, Menu* menu);
// Posts the chosen command to owner (flag 2: info as command, the choice as
// info) and frees the menu unless flag 1.
constexpr uint32_t kPopupKeepMenu = 1;
constexpr uint32_t kPopupSwapCommand = 2;
bool PopupMenuRun(View* owner, Point point, Menu* menu, uint32_t flags, uintptr_t info);

// rect in: the level's area; out: the item's; empty when not in the menu.
void MenuItemRect(const Menu* menu, const MenuItem* item, Rect& rect, bool horizontal);
void MenuDrawItems(Canvas& canvas, const Rect& area, int32_t offset, const Menu* menu);
void MenuBarDraw(Canvas& canvas, Rect rect, const Menu* menu, const void* right, const void* shortRight);

// The current top window: dialogs without a parent attach to it.
View* ViewTopWindow(View* view);
View* UiGetTopWindow();
inline View* const kTopWindowAny = reinterpret_cast<View*>(~uintptr_t(0));
void UiSetTopWindow(View* expected, View* view);

}  // namespace zova
