#include "base/command_ids.h"
#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/view_state.h"

namespace zova {
namespace {

// Asked of a panel before it is closed; a non-zero answer keeps it.

bool Holds(const MultiPanelWindow* window, const PanelWindow* panel) {
  return panel && MultiPanelSlotOf(window, panel) >= 0;
}

void CloseWholeWindow(Desktop* desktop, MultiPanelWindow* window) {
  ViewHide(window);
  window->currentPanel = nullptr;
  DesktopCloseWindow(desktop, window);
  ViewDestroy(window);
}

struct CloseRequest {
  PanelWindow* keep;
  PanelWindow* keepAlso;
  bool all;
};

// Closes the window, or its panels in the slots handled (all of them for
// slot -1); true when anything went.
bool CloseInWindow(Desktop* desktop, MultiPanelWindow* window, int onlySlot, const CloseRequest& r, bool whole) {
  if (whole && !Holds(window, r.keep) && !Holds(window, r.keepAlso)) {
    CloseWholeWindow(desktop, window);
    return true;
  }
  bool changed = false;
  for (int slot = 0; slot < kPanelSlots; ++slot) {
    PanelWindow* panel = window->slots[slot];
    if (!panel || (onlySlot >= 0 && slot != onlySlot) || panel == r.keep || panel == r.keepAlso) continue;
    if (!r.all && panel->HandleCommand(kCmdMayReplacePanel, 0) != 0) continue;
    MultiPanelRemovePanel(window, panel, false, false);
    ViewDestroy(panel);
    changed = true;
  }
  if (!changed) return false;
  // A window goes with its last panel.
  if (MultiPanelPanelCount(window) == 0)
    CloseWholeWindow(desktop, window);
  else
    MultiPanelRelayout(window, false);
  return true;
}

}  // namespace

bool DesktopCloseWindows(Desktop* desktop, MultiPanelWindow* const* windows, int32_t count, PanelWindow* panel,
                         PanelWindow* keep, PanelWindow* keepAlso, bool all) {
  if (desktop->closing) return false;
  desktop->closing = true;
  desktop->closingReactivate = false;
  MultiPanelWindow* activeWindow = DesktopActiveWindowEx(desktop, false);
  PanelWindow* activePanel = activeWindow ? MultiPanelActivePanel(activeWindow) : nullptr;
  DesktopBusyEnter(desktop, true);
  const CloseRequest request{keep, keepAlso, all};
  bool changed = false;
  for (int32_t i = 0; i < count; ++i)
    if (DesktopIndexOf(desktop, windows[i]) >= 0) changed |= CloseInWindow(desktop, windows[i], -1, request, all);
  if (panel && ViewIsInTree(panel) && panel->host) {
    MultiPanelWindow* host = panel->host;
    changed |= CloseInWindow(desktop, host, MultiPanelSlotOf(host, panel), request,
                             all && MultiPanelPanelCount(host) < 2);
  }
  PanelWindow* target = nullptr;
  if (activePanel && ViewIsInTree(activePanel))
    target = activePanel;
  else if (keep && ViewIsInTree(keep))
    target = keep;
  else if (activeWindow && DesktopIndexOf(desktop, activeWindow) >= 0)
    target = MultiPanelFirstFocusable(activeWindow);
  if (!target) target = DesktopActivePanel(desktop);
  if (changed || desktop->closingReactivate) {
    desktop->closing = false;
    if (!target || !target->Activate()) {
      if (MultiPanelWindow* window = DesktopActiveWindow(desktop)) window->ShowWindow();
    }
  }
  DesktopBusyEnter(desktop, false);
  desktop->closing = false;
  return true;
}

void DesktopMovePanelToNewTab(Desktop* desktop, PanelWindow* panel, bool toNew) {
  MultiPanelWindow* host = panel ? panel->host : nullptr;
  if (!host || !toNew || desktop->closing || !MultiPanelCanMovePanel(host, panel)) return;
  const int slot = MultiPanelSlotOf(host, panel);
  const int32_t hostIndex = DesktopIndexOf(desktop, host);
  const bool keepTitle = slot != kSlotEditor && hostIndex >= 0 && host->tabTitle[0];
  auto* window = MultiPanelWindowNew(host->device, keepTitle ? host->tabTitle : nullptr,
                                     hostIndex >= 0 ? hostIndex + 1 : -1);
  window->volume = host->volume;
  if (slot == kSlotTree) window->layout = host->layout;
  MultiPanelSetPanel(window, slot, panel, true, false);
  MultiPanelRelayout(host, false);
  if (!panel->Activate()) window->ShowWindow();
  desktop->ViewListChanged();
}

}  // namespace zova
