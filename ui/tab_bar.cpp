#include "ui/tab_bar.h"

#include <algorithm>

#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {

DesktopTabBar::DesktopTabBar(Desktop* owner, const Rect& bounds) : ItemBar(bounds), desktop(owner) {
  state = uint16_t((state & ~kStateVisible) | kStateDisabled);
  anchor = kAnchorFill;
}

bool DesktopTabBar::SelectItemHook(int32_t item) { return desktop && DesktopSelectTab(desktop, item); }

void DesktopTabBar::ItemSelected(int32_t) {
  if (desktop) DesktopTabPicked(desktop);
}

void DesktopTabBar::CanSelectItem(int32_t, bool& allow) {
  if (!desktop || !DesktopTabPickAllowed(desktop, allow)) allow = false;
}

int32_t DesktopTabBar::GetItemText(int32_t item, char16_t* buffer, int32_t max) {
  if (max < 0) return 0;
  buffer[0] = 0;
  const MultiPanelWindow* window = desktop ? DesktopWindowAt(desktop, item) : nullptr;
  if (!window) return 0;
  WStrLCopy(buffer, window->tabTitle, max);
  return int32_t(WStrLenMax(buffer, max));
}

bool DesktopTabBar::ItemUsesDialogColours(int32_t item) {
  const MultiPanelWindow* window = desktop ? DesktopWindowAt(desktop, item) : nullptr;
  if (!window) return false;
  const View* first = window->slots[kSlotTree];
  return ((first ? first : static_cast<const View*>(window))->options & kOptDialogPalette) != 0;
}

void DesktopTabBarRefresh(DesktopTabBar* bar, bool relayout) {
  if (bar->busyDepth > 0) {
    (relayout ? bar->pendingRelayout : bar->pendingRefresh) = true;
    return;
  }
  bar->pendingRefresh = false;
  if (bar->pendingRelayout) {
    bar->pendingRelayout = false;
    relayout = true;
  }
  ViewRedraw(bar);
  if (relayout) DesktopTabBarUpdateVisibility(bar);
}

void DesktopTabBarItemsChanged(DesktopTabBar* bar, int32_t newIndex, int32_t oldIndex) {
  if (oldIndex >= 0 && bar->current == oldIndex) {
    bar->current = newIndex;
  } else if (oldIndex >= 0 && newIndex < 0 && bar->current > oldIndex) {
    --bar->current;
  }
  if (oldIndex >= 0 && newIndex < 0) bar->count = std::max(bar->count - 1, 0);
  if (oldIndex < 0 && newIndex >= 0) ++bar->count;
  DesktopTabBarRefresh(bar, true);
}

void DesktopTabBarSetCurrent(DesktopTabBar* bar, int32_t item) { ItemBarSetCurrent(bar, item); }

void DesktopTabBarBusy(DesktopTabBar* bar, bool enter) {
  if (enter) {
    ++bar->busyDepth;
    return;
  }
  --bar->busyDepth;
  if (bar->busyDepth <= 0 && (bar->pendingRefresh || bar->pendingRelayout))
    DesktopTabBarRefresh(bar, bar->pendingRelayout);
}

void DesktopTabBarUpdateVisibility(DesktopTabBar* bar) {
  Desktop* desktop = bar->desktop;
  if (!desktop) return;
  Rect area;
  bool tabs = false;
  DesktopClientLayout(desktop, false, area, tabs);
  if (tabs == bool(bar->state & kStateVisible)) return;
  ViewSetVisible(bar, tabs);
  bar->SetEnabled(tabs);
  MultiPanelWindow* active = DesktopActiveWindowEx(desktop, false);
  if (!active) return;
  active->options = uint16_t(tabs ? active->options | kOptOpenTop : active->options & ~kOptOpenTop);
  DesktopPlaceWindow(desktop, active, area);
}

}  // namespace zova
