/*
 * Puts panel windows into the slots of a multi-panel window, takes them out again, and answers
 * queries about the slots and the current panel. Attaching and removing both end in
 * MultiPanelSetPanel, which settles the activation flags and then empties or fills one slot;
 * layout, title, focus and indicator follow from there. The steps share the window's slots and
 * currentPanel, plus the flags settingPanel and applyingBounds, which are raised while a change is
 * in progress. A panel's old host must be read before adoption overwrites it, because that window
 * still has to let go of the panel.
 */
#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int kTitleFromPanelMax = 36;

// Gives false when there is no desktop, so a caller that treats a missing desktop differently has
// to test CurrentDesktop() itself, as MultiPanelSetPanel does.
bool IsDesktopActive(const MultiPanelWindow* window, bool fallback) {
  Desktop* desktop = CurrentDesktop();
  return desktop && DesktopActiveWindowEx(desktop, fallback) == window;
}

PanelWindow* FirstOccupied(const MultiPanelWindow* window) {
  for (PanelWindow* panel : window->slots)
    if (panel) return panel;
  return nullptr;
}

// Takes the panel out of the window without the desktop reacting to it.
void CloseSlot(MultiPanelWindow* window, int slot) {
  PanelWindow* old = window->slots[slot];
  // The slot is cleared before ViewClose, so a slot query made during the close no longer finds
  // the old panel. Callers pass an occupied slot.
  window->slots[slot] = nullptr;
  Desktop* desktop = CurrentDesktop();
  const bool wasClosing = desktop && desktop->closing;
  if (desktop) desktop->closing = true;
  ViewClose(old);
  // Puts back the saved value instead of false, so that closing a slot while the desktop is
  // already closing does not end that state early.
  if (desktop) desktop->closing = wasClosing;
}

// Without update the panel is closed and nothing else follows. With it, title and layout are
// refreshed only if panels remain; after the last one just the indicator can change.
void EmptySlot(MultiPanelWindow* window, int slot, bool update, bool activate, bool refocus) {
  if (!window->slots[slot]) return;
  CloseSlot(window, slot);
  if (!update) return;
  bool active = activate && IsDesktopActive(window, false);
  if (MultiPanelPanelCount(window) > 0) {
    if (refocus) {
      if (PanelWindow* first = MultiPanelFirstFocusable(window)) first->Activate();
      // Once focus has been handed on, the indicator update at the end is skipped.
      active = false;
    }
    MultiPanelTitleFromPanel(window, nullptr);
    Desktop* desktop = CurrentDesktop();
    if (!desktop || !desktop->closing) MultiPanelRelayout(window, false);
  }
  if (active) MultiPanelUpdateIndicator(window);
}

// The previous host forgets a panel that moved away from it.
void LeavePreviousHost(MultiPanelWindow* previous, PanelWindow* panel) {
  // The panel lives on in its new window, so its old slot is cleared without a ViewClose.
  const int slot = MultiPanelSlotOf(previous, panel);
  if (slot >= 0) previous->slots[slot] = nullptr;
  if (previous->currentPanel == panel) {
    previous->currentPanel = nullptr;
    // A window that is not the active one gets a replacement current panel right away; the active
    // one is left with none.
    if (!IsDesktopActive(previous, true)) MultiPanelSetCurrent(previous, MultiPanelFirstFocusable(previous), false);
  }
  MultiPanelRelayout(previous, false);
}

void AdoptPanel(MultiPanelWindow* window, PanelWindow* panel, MultiPanelWindow* previous) {
  // FillSlot has already saved the old host, which this line overwrites.
  panel->host = window;
  if (panel->owner != window) {
    ViewRemoveFromOwner(panel);
    window->applyingBounds = true;
    if (window->state & kStateExposed)
      GroupAddView(window, panel);
    else
      GroupInsert(window, panel);
    window->applyingBounds = false;
  }
  if (previous) LeavePreviousHost(previous, panel);
}

// Tries the new panel, then the current one, then the first that can take the focus. If none can,
// the window itself is shown and the indicator is updated by hand.
void ActivateAfterSetting(MultiPanelWindow* window, PanelWindow* panel) {
  if (panel->CanFocus()) {
    panel->Activate();
    return;
  }
  PanelWindow* target = window->currentPanel;
  if (!target || !target->CanFocus()) target = MultiPanelFirstFocusable(window);
  if (target) {
    target->Activate();
    return;
  }
  window->ShowWindow();
  MultiPanelUpdateIndicator(window);
}

void FillSlot(MultiPanelWindow* window, int slot, PanelWindow* panel, bool activate, bool replacing) {
  // While this is set, MultiPanelSetCurrent refuses every change, so the closing, hiding and
  // moving below cannot alter currentPanel through it.
  window->settingPanel = true;
  if (window->slots[slot]) CloseSlot(window, slot);
  // A panel moving inside the window leaves its old slot.
  if (const int oldSlot = MultiPanelSlotOf(window, panel); oldSlot >= 0) window->slots[oldSlot] = nullptr;
  window->slots[slot] = panel;
  // The panel stays hidden while its owner and bounds change and is shown again only after the new
  // layout is done.
  ViewHide(panel);
  MultiPanelWindow* previous = panel->host != window ? panel->host : nullptr;
  AdoptPanel(window, panel, previous);
  MultiPanelRelayoutEx(window, false, replacing ? panel : nullptr);
  window->applyingBounds = true;
  ViewSetVisible(panel, true);
  window->applyingBounds = false;
  if (previous) MultiPanelTitleFromPanel(previous, nullptr);
  // Must be cleared before the activation below, or a MultiPanelSetCurrent call made during it
  // would be refused.
  window->settingPanel = false;
  if (activate) ActivateAfterSetting(window, panel);
  if (!panel->fixedTitle) PanelWindowActivate(panel);
}

}  // namespace

void MultiPanelSetPanel(MultiPanelWindow* window, int slot, PanelWindow* panel, bool update, bool activate) {
  if (slot < 0 || slot >= kPanelSlots) return;
  // With a desktop present, a window that is not the active one cannot take the focus by receiving
  // a panel. Without a desktop the caller's wish stands.
  if (CurrentDesktop() && !IsDesktopActive(window, true)) activate = false;
  PanelWindow* old = window->slots[slot];
  // Also covers null into an empty slot, since both pointers are null then.
  if (old == panel) return;
  // Focus has to move on only when the current panel goes and its replacement, if there is one,
  // cannot take it.
  const bool refocus = activate && update && (!panel || !panel->CanFocus()) && old && old == window->currentPanel;
  // Cleared before the old panel is closed, so that currentPanel does not keep pointing at it.
  if (old && old == window->currentPanel) window->currentPanel = nullptr;
  if (!panel)
    EmptySlot(window, slot, update, activate, refocus);
  else
    FillSlot(window, slot, panel, activate, old != nullptr);
}

void MultiPanelAttach(MultiPanelWindow* window, PanelWindow* panel, int slot, bool activate) {
  if (!panel) return;
  // The preference wins over the requested slot only while the tree slot is free; otherwise the
  // panel goes where the caller asked and replaces what is there.
  if (panel->prefersFirstSlot && !window->slots[kSlotTree]) slot = kSlotTree;
  MultiPanelSetPanel(window, slot, panel, true, activate);
}

void MultiPanelRemovePanel(MultiPanelWindow* window, PanelWindow* panel, bool update, bool activate) {
  const int slot = MultiPanelSlotOf(window, panel);
  if (slot >= 0) MultiPanelSetPanel(window, slot, nullptr, update, activate);
}

// Drops the links to the panel from the host, current and desktop side; the slot array is not
// touched.
void MultiPanelDetach(MultiPanelWindow* window, PanelWindow* panel) {
  if (window->currentPanel == panel) window->currentPanel = nullptr;
  panel->host = nullptr;
  if (Desktop* desktop = CurrentDesktop()) desktop->ForgetView(panel);
}

int MultiPanelSlotOf(const MultiPanelWindow* window, const PanelWindow* panel) {
  // Without this test, null would match the first empty slot.
  if (!panel) return -1;
  for (int i = 0; i < kPanelSlots; ++i)
    if (window->slots[i] == panel) return i;
  return -1;
}

// Kind 0 matches any panel. The slot result is optional and becomes -1 when nothing is found.
PanelWindow* MultiPanelFindPanel(const MultiPanelWindow* window, uint32_t kind, int* slot) {
  for (int i = 0; i < kPanelSlots; ++i) {
    PanelWindow* panel = window->slots[i];
    if (!panel || (kind != 0 && panel->windowKind != kind)) continue;
    if (slot) *slot = i;
    return panel;
  }
  if (slot) *slot = -1;
  return nullptr;
}

PanelWindow* MultiPanelFindPanelByKind(const MultiPanelWindow* window, uint32_t kind) {
  return MultiPanelFindPanel(window, kind, nullptr);
}

int MultiPanelPanelCount(const MultiPanelWindow* window) {
  int n = 0;
  for (const PanelWindow* panel : window->slots)
    if (panel) ++n;
  return n;
}

// The button bar is not counted: a window with a button bar and one other panel fails for n = 2.
bool MultiPanelHasPanels(const MultiPanelWindow* window, int n) {
  if (n == 0) return true;
  int count = 0;
  for (int i = 0; i < kPanelSlots; ++i)
    if (i != kSlotButtonBar && window->slots[i]) ++count;
  return count >= n;
}

bool MultiPanelHasOtherPanels(const MultiPanelWindow* window, const PanelWindow* panel) {
  for (int i = 0; i < kPanelSlots; ++i)
    if ((window->slots[i] && window->slots[i] != panel) || window->shown[i]) return true;
  return false;
}

// Slots marked as shown count even while empty, so one panel plus another shown slot is not
// single. An empty window is.
bool MultiPanelIsSingle(const MultiPanelWindow* window) {
  int used = 0;
  for (int i = 0; i < kPanelSlots; ++i)
    if (i != kSlotButtonBar && (window->slots[i] || window->shown[i])) ++used;
  return used <= 1;
}

bool MultiPanelHasFixedTitle(const MultiPanelWindow* window) {
  for (const PanelWindow* panel : window->slots)
    if (panel && panel->fixedTitle) return true;
  return false;
}

bool MultiPanelCanMovePanel(const MultiPanelWindow* window, PanelWindow* panel) {
  // The slot test comes first and also rejects null, for which the slot is -1, before the panel is
  // dereferenced. A panel in slot 0 cannot be moved.
  return MultiPanelSlotOf(window, panel) > 0 && MultiPanelHasPanels(window, 2) && panel->IsContentPanel();
}

void MultiPanelSetSlotsShown(MultiPanelWindow* window, bool on) {
  // The strip slot ends up false whether on is true or false.
  for (int i = 0; i < kPanelSlots; ++i) window->shown[i] = on && i != kSlotStrip;
}

void MultiPanelSetSlotShown(MultiPanelWindow* window, int slot, bool on) {
  if (slot >= 0 && slot < kPanelSlots) window->shown[slot] = on;
}

PanelWindow* MultiPanelActivePanelEx(const MultiPanelWindow* window, bool fallback) {
  PanelWindow* panel = window->currentPanel;
  if (!panel && fallback) {
    int candidates = 0;
    for (PanelWindow* p : window->slots)
      if (p && p->CanFocus()) {
        panel = p;
        ++candidates;
      }
    // The fallback must be unambiguous: with two focusable panels there is no active one.
    if (candidates != 1) panel = nullptr;
  }
  if (panel && ViewIsVisible(panel) && MultiPanelSlotOf(window, panel) >= 0) return panel;
  return nullptr;
}

bool MultiPanelSetCurrent(MultiPanelWindow* window, PanelWindow* panel, bool notify) {
  if (window->settingPanel) return false;
  // Null is accepted and clears the current panel. A panel in no slot is refused unless it is
  // current already.
  if (panel && panel != window->currentPanel && MultiPanelSlotOf(window, panel) < 0) return false;
  PanelWindow* old = window->currentPanel;
  // Sent before currentPanel changes, so the old panel is still the current one while it handles
  // the command.
  if (notify && old && old != panel && IsDesktopActive(window, true)) old->HandleCommand(kCmdFocusLeft, 0);
  window->currentPanel = panel;
  if (panel && !(window->state & kStateFocused)) ViewSetCurrent(window, panel, false);
  return true;
}

PanelWindow* MultiPanelFirstFocusable(const MultiPanelWindow* window) {
  for (PanelWindow* panel : window->slots) {
    if (!panel || !panel->CanFocus()) continue;
    // The button bar is chosen only if no other slot is occupied or shown, even when the other
    // panels cannot take the focus.
    if (panel->isButtonBar && MultiPanelHasOtherPanels(window, panel)) continue;
    return panel;
  }
  return nullptr;
}

// Walks the slots in a circle from the given panel, or from either end if it is in none. The last
// step comes back to the start, so a lone panel is its own successor even if it cannot take the
// focus.
PanelWindow* MultiPanelNextPanel(const MultiPanelWindow* window, PanelWindow* from, bool forward) {
  const int start = MultiPanelSlotOf(window, from);
  for (int k = 1; k <= kPanelSlots; ++k) {
    int i;
    if (start < 0)
      i = forward ? k - 1 : kPanelSlots - k;
    else
      i = ((start + (forward ? k : -k)) % kPanelSlots + kPanelSlots) % kPanelSlots;
    PanelWindow* panel = window->slots[i];
    if (!panel) continue;
    if (panel == from) return from;
    if (panel->CanFocus()) return panel;
  }
  return nullptr;
}

void MultiPanelUpdateIndicator(MultiPanelWindow* window) {
  Desktop* desktop = CurrentDesktop();
  if (!desktop || DesktopActiveWindowEx(desktop, false) != window) return;
  PanelWindow* panel = window->currentPanel ? window->currentPanel : FirstOccupied(window);
  // The command goes to a real current panel; a first occupied panel standing in for it appears in
  // the indicator without being told. An empty window sets a null panel.
  if (panel && panel == window->currentPanel) panel->HandleCommand(kCmdIndicatorOn, 1);
  desktop->SetIndicator(true, panel);
}

// Stops at the first panel that refuses, so panels in later slots do not see the command.
bool MultiPanelBroadcastCommand(MultiPanelWindow* window, uint16_t command, uintptr_t info) {
  for (PanelWindow* panel : window->slots)
    if (panel && !PanelSendCommand(panel, command, info)) return false;
  return true;
}

void MultiPanelCommandKind(MultiPanelWindow* window, DeviceObject* device, uint32_t kind, uint16_t command,
                           uintptr_t info) {
  // A null device addresses every window, just as kind 0 addresses every panel.
  if (device && device != window->device) return;
  for (PanelWindow* panel : window->slots)
    if (panel && (kind == 0 || panel->windowKind == kind)) panel->HandleCommand(command, info);
  if (command == kCmdLanguageChanged) MultiPanelButtonBarLanguageChanged(window);
}

// The first occupied slot alone names the window: a call for another panel is ignored, and null
// means refresh from whichever is first. An empty panel title leaves the window's title alone.
void MultiPanelTitleFromPanel(MultiPanelWindow* window, PanelWindow* panel) {
  PanelWindow* first = FirstOccupied(window);
  if (!first || (panel && panel != first)) return;
  char16_t title[kTitleFromPanelMax + 1] = {};
  first->GetTitle(title, kTitleFromPanelMax);
  if (title[0]) MultiPanelSetTitle(window, title);
}

}  // namespace zova
