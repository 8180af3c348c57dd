#include <algorithm>

#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/tab_bar.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

bool Listed(const Desktop* desktop, const MultiPanelWindow* window) { return DesktopIndexOf(desktop, window) >= 0; }

// The active window goes: its panels are asked the busy query first.
void ForgetActive(Desktop* desktop, MultiPanelWindow* window) {
  if (desktop->activeWindow != window) return;
  View* content = nullptr;
  DesktopQueryBusy(desktop, true, false, &content);
  desktop->activeWindow = nullptr;
  desktop->layoutChanged = true;
}

void QueryOldActive(Desktop* desktop, MultiPanelWindow* window) {
  if (desktop->activeWindow && desktop->activeWindow != window) {
    View* content = nullptr;
    DesktopQueryBusy(desktop, true, false, &content);
  }
}

void HideOthers(Desktop* desktop, MultiPanelWindow* keep) {
  for (int32_t i = 0; i < desktop->windowCount; ++i)
    if (MultiPanelWindow* w = desktop->windows[i]; w != keep && ViewIsVisible(w)) ViewHide(w);
}

void PlaceInClientArea(Desktop* desktop, MultiPanelWindow* window) {
  Rect area;
  bool tabs;
  DesktopClientLayout(desktop, false, area, tabs);
  window->options = uint16_t(tabs ? window->options | kOptOpenTop : window->options & ~kOptOpenTop);
  DesktopPlaceWindow(desktop, window, area);
}

// Drops the window from the array; its former index, or -1.
int32_t DropFromList(Desktop* desktop, MultiPanelWindow* window) {
  const int32_t index = DesktopIndexOf(desktop, window);
  if (index < 0) return -1;
  std::copy(desktop->windows + index + 1, desktop->windows + desktop->windowCount, desktop->windows + index);
  --desktop->windowCount;
  return index;
}

}  // namespace

void DesktopPlaceWindow(Desktop* desktop, MultiPanelWindow* window, const Rect& rect) {
  Rect touched = ViewBounds(window);
  ViewApplyBounds(window, rect);
  RectUnion(touched, rect);
  ViewRedrawRect(desktop, touched);
}

void DesktopClientLayout(Desktop* desktop, bool forNewWindow, Rect& rect, bool& tabsShown) {
  GroupClientRect(desktop, DockCut::kNone, rect);
  const int32_t n = desktop->windowCount;
  tabsShown = n > 1 || (forNewWindow && n == 1);
  if (tabsShown) rect.a.y = std::min(rect.a.y + kTabRows, rect.b.y);
}

int32_t DesktopIndexOf(const Desktop* desktop, const MultiPanelWindow* window) {
  if (!window) return -1;
  for (int32_t i = 0; i < desktop->windowCount; ++i)
    if (desktop->windows[i] == window) return i;
  return -1;
}

MultiPanelWindow* DesktopWindowAt(const Desktop* desktop, int32_t index) {
  return index >= 0 && index < desktop->windowCount ? desktop->windows[index] : nullptr;
}

void DesktopInsertWindow(Desktop* desktop, MultiPanelWindow* window, int32_t index) {
  const int32_t n = desktop->windowCount;
  if (index < 0 || index > n) index = n;
  auto* grown = new MultiPanelWindow*[size_t(n) + 1];
  std::copy(desktop->windows, desktop->windows + index, grown);
  grown[index] = window;
  std::copy(desktop->windows + index, desktop->windows + n, grown + index + 1);
  delete[] desktop->windows;
  desktop->windows = grown;
  desktop->windowCount = n + 1;
  DesktopTabBarItemsChanged(desktop->tabBar, index, -1);
}

void DesktopAddWindow(Desktop* desktop, MultiPanelWindow* window, int32_t index) {
  if (Listed(desktop, window)) return;
  DesktopBusyEnter(desktop, true);
  DesktopInsertWindow(desktop, window, index);
  DesktopBusyEnter(desktop, false);
  window->ShowWindow();
}

void DesktopRemoveWindow(Desktop* desktop, MultiPanelWindow* window) {
  if (DropFromList(desktop, window) < 0) return;
  ForgetActive(desktop, window);
}

void DesktopCloseWindow(Desktop* desktop, MultiPanelWindow* window) {
  const int32_t index = DesktopIndexOf(desktop, window);
  if (index < 0) return;
  ForgetActive(desktop, window);
  DropFromList(desktop, window);
  DesktopTabBarItemsChanged(desktop->tabBar, -1, index);
  ViewClose(window);
}

void DesktopUpdateTabTitle(Desktop* desktop, MultiPanelWindow* window) {
  if (Listed(desktop, window)) DesktopTabBarRefresh(desktop->tabBar, false);
}

MultiPanelWindow* DesktopActiveWindowEx(Desktop* desktop, bool fallback) {
  if (desktop->activeWindow && !Listed(desktop, desktop->activeWindow)) desktop->activeWindow = nullptr;
  if (desktop->activeWindow || !fallback || desktop->windowCount == 0) return desktop->activeWindow;
  for (int32_t i = 0; i < desktop->windowCount; ++i)
    if (static_cast<View*>(desktop->windows[i]) == desktop->current) return desktop->windows[i];
  return desktop->windows[0];
}

PanelWindow* DesktopActivePanelEx(Desktop* desktop, bool fallback) {
  MultiPanelWindow* window = DesktopActiveWindowEx(desktop, fallback);
  return window ? MultiPanelActivePanelEx(window, fallback) : nullptr;
}

void DesktopShowTab(Desktop* desktop, const MultiPanelWindow* window) {
  const int32_t index = DesktopIndexOf(desktop, window);
  if (index >= 0 && desktop->tabBar->current != index) DesktopTabBarSetCurrent(desktop->tabBar, index);
}

void DesktopShowWindow(Desktop* desktop, MultiPanelWindow* window) {
  if (!Listed(desktop, window) || desktop->activeWindow == window) return;
  MultiPanelWindow* old = desktop->activeWindow;
  QueryOldActive(desktop, window);
  PlaceInClientArea(desktop, window);
  ViewSetVisible(window, true);
  if (ViewIsEnabled(desktop)) {
    desktop->activeWindow = window;
    desktop->layoutChanged = true;
    if (window->currentPanel)
      ViewFocus(window->currentPanel);
    else
      WindowSelect(window);
  }
  if (old && old != desktop->activeWindow) ViewHide(old);
}

bool DesktopSwitchTo(Desktop* desktop, MultiPanelWindow* window, PanelWindow* panel) {
  if (desktop->switchingTo) return false;
  if (panel && (panel->host != window || !panel->CanFocus())) return false;
  if (window != desktop->activeWindow && !Listed(desktop, window)) {
    window = nullptr;
    panel = nullptr;
  }
  desktop->switchingTo = panel;
  desktop->switchRedraw = false;
  const bool enabled = ViewIsEnabled(desktop);
  bool changed = false;
  if (window && window != desktop->activeWindow) {
    QueryOldActive(desktop, window);
    window->currentPanel = panel ? panel : window->currentPanel;
    DesktopShowWindow(desktop, window);
    if (!panel && enabled) WindowSelect(window);
    desktop->activeWindow = window;
    desktop->layoutChanged = true;
    changed = true;
  }
  if (panel) {
    ViewSetVisible(panel, true);
    if (enabled) ViewSelectFront(panel, true);
    if (window->currentPanel != panel) MultiPanelSetCurrent(window, panel, true);
  }
  desktop->switchingTo = nullptr;
  if (MultiPanelWindow* active = desktop->activeWindow) {
    DesktopShowTab(desktop, active);
    HideOthers(desktop, active);
    if (changed || desktop->switchRedraw) {
      MultiPanelRelayout(active, false);
      ViewRedraw(active);
    }
  }
  return true;
}

bool DesktopReturnToPrevious(Desktop* desktop) {
  PanelWindow* panel = desktop->previous;
  if (!panel || !panel->host || !Listed(desktop, panel->host)) return false;
  if (!panel->CanFocus()) return DesktopSwitchToWindow(desktop, panel->host);
  return DesktopSwitchTo(desktop, panel->host, panel);
}

bool DesktopSwitchToWindow(Desktop* desktop, MultiPanelWindow* window) {
  PanelWindow* panel = window->currentPanel ? window->currentPanel : MultiPanelFirstFocusable(window);
  if (panel && !panel->CanFocus()) panel = nullptr;
  return DesktopSwitchTo(desktop, window, panel);
}

void DesktopActivate(Desktop* desktop, MultiPanelWindow* window, PanelWindow* panel) {
  if (desktop->closing) {
    desktop->closingReactivate = true;
    return;
  }
  if (!window) return;
  if (window != desktop->activeWindow) QueryOldActive(desktop, window);
  const bool otherSwitch = desktop->switchingTo && desktop->switchingTo != panel;
  if (otherSwitch || !Listed(desktop, window)) return;
  PanelWindow* was = DesktopActivePanelEx(desktop, false);
  bool changed = false;
  if (desktop->activeWindow != window) {
    desktop->activeWindow = window;
    desktop->layoutChanged = true;
    changed = true;
  }
  if (panel && !panel->CanFocus()) panel = nullptr;
  if (panel && window->currentPanel != panel) {
    MultiPanelSetCurrent(window, panel, true);
    changed = true;
  }
  if (was && was != DesktopActivePanelEx(desktop, false)) desktop->previous = was;
  DesktopShowTab(desktop, window);
  if (!changed || DesktopIsBusy(desktop)) return;
  if (desktop->switchingTo)
    desktop->switchRedraw = true;
  else if (panel)
    ViewRedraw(panel);
}

bool DesktopCanSwitch(Desktop* desktop, PanelWindow* panel) {
  if (desktop->switchingTo && desktop->switchingTo != panel) return false;
  MultiPanelWindow* active = DesktopActiveWindowEx(desktop, false);
  if ((!panel || panel->host != active) && !DesktopIdleCheck(desktop)) return false;
  PanelWindow* current = DesktopActivePanel(desktop);
  return !(current && current != panel && current->HandleCommand(kCmdMayLeaveFocus, 0) != 0);
}

bool DesktopSelectTab(Desktop* desktop, int32_t index) {
  if (DesktopIsBusy(desktop) || !ViewIsEnabled(desktop)) return false;
  MultiPanelWindow* window = DesktopWindowAt(desktop, index);
  if (!window || desktop->windowCount < 2 || window == DesktopActiveWindowEx(desktop, false)) return false;
  if (!DesktopIdleOrDefer(desktop, desktop, kCmdSelectTab, uintptr_t(index))) return false;
  return window->ShowWindow();
}

void DesktopNextTab(Desktop* desktop) {
  if (!ViewIsEnabled(desktop) || desktop->windowCount < 2) return;
  const int32_t active = DesktopIndexOf(desktop, DesktopActiveWindowEx(desktop, true));
  DesktopSelectTab(desktop, (active + 1) % desktop->windowCount);
}

bool DesktopTabPickAllowed(Desktop* desktop, bool& allowed) {
  allowed = !DesktopIsBusy(desktop) && ViewIsEnabledChain(desktop) && DesktopCanSwitch(desktop, nullptr);
  return allowed;
}

void DesktopTabPicked(Desktop* desktop) {
  if (DesktopIsBusy(desktop)) return;
  MultiPanelWindow* window = DesktopWindowAt(desktop, desktop->tabBar->current);
  if (!window || window == DesktopActiveWindowEx(desktop, false)) return;
  if (!window->currentPanel) MultiPanelSetCurrent(window, MultiPanelFirstFocusable(window), false);
  DesktopSwitchToWindow(desktop, window);
}

bool DesktopFocusNextPanel(Desktop* desktop, bool forward) {
  MultiPanelWindow* window = DesktopActiveWindow(desktop);
  if (!window) return false;
  PanelWindow* panel = MultiPanelActivePanel(window);
  PanelWindow* next = MultiPanelNextPanel(window, panel, forward);
  const bool alone = !next || next == panel;
  if (panel && panel->FocusStep(false, forward, alone)) return true;
  if (!next || next == panel || !next->Activate()) return false;
  next->FocusStep(true, !forward, false);
  return true;
}

}  // namespace zova
