#pragma once
// The desktop's tab bar: an item bar whose items are the desktop's windows.
// It supplies their titles and colours, turns a choice into a switch of the
// active window, hides itself while only one window exists, and postpones
// its refreshes while the desktop is busy.
#include <cstdint>

#include "ui/item_bar.h"

namespace zova {

class Desktop;

class DesktopTabBar : public ItemBar {
 public:
  DesktopTabBar(Desktop* desktop, const Rect& bounds);

  bool SelectItemHook(int32_t item) override;
  void ItemSelected(int32_t item) override;
  void CanSelectItem(int32_t item, bool& allow) override;
  int32_t GetItemText(int32_t item, char16_t* buffer, int32_t max) override;
  bool ItemUsesDialogColours(int32_t item) override;

  Desktop* desktop;
  int32_t busyDepth = 0;
  bool pendingRelayout = false;
  bool pendingRefresh = false;
};

void DesktopTabBarRefresh(DesktopTabBar* bar, bool relayout);
void DesktopTabBarItemsChanged(DesktopTabBar* bar, int32_t newIndex, int32_t oldIndex);
void DesktopTabBarSetCurrent(DesktopTabBar* bar, int32_t item);
void DesktopTabBarBusy(DesktopTabBar* bar, bool enter);
void DesktopTabBarUpdateVisibility(DesktopTabBar* bar);

}  // namespace zova
