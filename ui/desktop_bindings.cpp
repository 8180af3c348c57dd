/*
 * Selects the desktop's windows by the device or volume they are bound to, then walks, counts,
 * searches or sends commands to the selection. Matches holds the one rule for this, shared by the
 * walk, the count and the panel search. Functions without a desktop parameter look up the current
 * one and give null, false or 0, or do nothing, when there is none.
 */
#include <algorithm>

#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/tab_bar.h"

namespace zova {
namespace {

bool Matches(const MultiPanelWindow* window, DeviceObject* device, VolumeBinding match) {
  // The unbound form must be tested first: its volume is null too, and the next line would take it
  // for a plain null.
  if (match.unbound()) return window->device == device && !window->volume;
  if (!match.volume()) return !device || window->device == device;
  return window->volume == match.volume();
}

PanelWindow* FindIn(const MultiPanelWindow* window, DeviceObject* device, const VfsTree* volume, uint32_t kind) {
  if (!window || !Matches(window, device, volume)) return nullptr;
  // Only the low 16 bits of kind count, so 0x10005 searches for 5.
  return MultiPanelFindPanelByKind(window, kind & 0xFFFF);
}

}  // namespace

void DesktopForEachWindow(Desktop* desktop, DeviceObject* device, VolumeBinding volume, const DesktopWindowFn& fn) {
  // Count and array are read again on each turn while i just advances, so the walk keeps its place
  // only if fn leaves the order of the list alone.
  for (int32_t i = 0; i < desktop->windowCount; ++i) {
    MultiPanelWindow* window = desktop->windows[i];
    if (Matches(window, device, volume) && !fn(window)) return;
  }
}

void DesktopBroadcastCommand(Desktop* desktop, DeviceObject* device, VolumeBinding volume, uint16_t command,
                             uintptr_t info) {
  DesktopForEachWindow(desktop, device, volume, [&](MultiPanelWindow* window) {
    // Each window gets its own device, since the one used as a filter may be null.
    MultiPanelCommandAll(window, window->device, command, info);
    return true;
  });
  if (command != kCmdLanguageChanged) return;
  DesktopTabBarRefresh(desktop->tabBar, false);
  desktop->layoutChanged = true;
}

int32_t DesktopWindowsBoundTo(Desktop* desktop, DeviceObject* device, VolumeBinding volume, MultiPanelWindow*** array) {
  if (array) *array = nullptr;
  int32_t count = 0;
  // Sized for every window, so one pass is enough: with five windows and two matches, five slots
  // are allocated and the returned 2 tells how many are filled.
  MultiPanelWindow** found = array && desktop->windowCount > 0 ? new MultiPanelWindow*[size_t(desktop->windowCount)]
                                                              : nullptr;
  for (int32_t i = 0; i < desktop->windowCount; ++i) {
    MultiPanelWindow* window = desktop->windows[i];
    if (!Matches(window, device, volume)) continue;
    if (found) found[count] = window;
    ++count;
  }
  if (count > 0 && array)
    *array = found;
  else
    delete[] found;
  return count;
}

PanelWindow* DesktopFindPanel(DeviceObject* device, const VfsTree* volume, uint32_t kind) {
  Desktop* desktop = CurrentDesktop();
  if (!desktop) return nullptr;
  MultiPanelWindow* active = DesktopActiveWindowEx(desktop, false);
  // The active window wins over the others, which follow in list order.
  if (PanelWindow* panel = FindIn(active, device, volume, kind)) return panel;
  for (int32_t i = 0; i < desktop->windowCount; ++i) {
    if (desktop->windows[i] == active) continue;
    if (PanelWindow* panel = FindIn(desktop->windows[i], device, volume, kind)) return panel;
  }
  return nullptr;
}

bool DesktopPanelIsListed(const PanelWindow* panel) {
  Desktop* desktop = CurrentDesktop();
  // The links are checked in both directions: the panel names a host in the list, and that host
  // has the panel in a slot. The panel is dereferenced, so it must still exist.
  return desktop && panel && panel->host && DesktopIndexOf(desktop, panel->host) >= 0 &&
         MultiPanelSlotOf(panel->host, panel) >= 0;
}

int32_t DesktopCurrentWindowsBoundTo(DeviceObject* device, VolumeBinding volume, MultiPanelWindow*** array) {
  // Cleared before the desktop is looked up, so the caller gets null without one as well.
  if (array) *array = nullptr;
  Desktop* desktop = CurrentDesktop();
  return desktop ? DesktopWindowsBoundTo(desktop, device, volume, array) : 0;
}

void DesktopBroadcast(DeviceObject* device, VolumeBinding volume, uint16_t command, uintptr_t info) {
  if (Desktop* desktop = CurrentDesktop()) DesktopBroadcastCommand(desktop, device, volume, command, info);
}

}  // namespace zova
