/*
 * Turns a window's list of wanted buttons into a dialog that stands in its kSlotButtonBar slot.
 * Entries are collected as pending, WindowButtonBarCommit copies them to the shown list if they
 * differ and marks the model dirty, and WindowButtonBarApply rebuilds the dialog from that list.
 * The dialog keeps no commands of its own but looks them up in the model at press time, so the
 * shown list and the drawn buttons must match whenever a press is let through.
 */
#include "ui/button_bar.h"

#include <algorithm>

#include "ui/app_commands.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/desktop.h"
#include "ui/draw_helpers.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

constexpr int32_t kButtonPadding = 3;
constexpr int32_t kButtonMinWidth = 8;
constexpr int32_t kDiscountFloor = 3;
constexpr Rect kBarCreationRect{{0, 0}, {1, 2}};
constexpr int32_t kButtonRow = 1;

// A width below the minimum keeps its parity: 8 for even, 9 for odd.
int32_t RaiseToMinimum(int32_t w) { return w >= kButtonMinWidth ? w : kButtonMinWidth + (w & 1); }

int32_t CaptionCells(TextArg text, bool& wide, const void*& resolved) {
  wide = false;
  resolved = TextResolve(text, &wide);
  return resolved ? TextDisplayCells(resolved, wide, true) : 0;
}

// Trailing full stops, spaces and no-break spaces of the text.
int32_t TrailingFillers(const void* text, bool wide) {
  int32_t n = 0;
  if (wide) {
    const auto* s = static_cast<const char16_t*>(text);
    int32_t len = 0;
    while (s[len]) ++len;
    while (len > 0 && (s[len - 1] == u'.' || s[len - 1] == u' ' || s[len - 1] == 0xA0)) --len, ++n;
    return n;
  }
  const auto* s = static_cast<const unsigned char*>(text);
  int32_t len = 0;
  while (s[len]) ++len;
  // A UTF-8 no-break space is the two bytes C2 A0 but counts as one filler, so that the result
  // stays in cells.
  for (;;) {
    if (len > 0 && (s[len - 1] == '.' || s[len - 1] == ' ')) {
      --len;
    } else if (len > 1 && s[len - 2] == 0xC2 && s[len - 1] == 0xA0) {
      len -= 2;
    } else {
      return n;
    }
    ++n;
  }
}

}  // namespace

WindowButtonBar::WindowButtonBar(MultiPanelWindow* window, uint32_t value) : owner(window), arg(value) {}

int32_t ButtonBarButtonWidth(TextArg text, bool) {
  bool wide;
  const void* resolved;
  int32_t w = CaptionCells(text, wide, resolved);
  if (resolved) {
    // Fillers come off one by one until 3 cells are left: "No..." has 5 cells and 3 fillers, drops
    // to 3, and 3 + 3 = 6 is raised to 8.
    const int32_t fillers = TrailingFillers(resolved, wide);
    for (int32_t i = 0; i < fillers && w > kDiscountFloor; ++i) --w;
  }
  return RaiseToMinimum(w + kButtonPadding);
}

// Replaces only the right edge of rect. Trailing stops count here: "Search..." takes 9 + 3 = 12
// cells, against 9 from ButtonBarButtonWidth.
Button* DlgAddButtonFit(Dialog* dialog, Rect rect, TextArg caption, uint32_t flags, uint16_t command) {
  bool wide;
  const void* resolved;
  rect.b.x = rect.a.x + RaiseToMinimum(CaptionCells(caption, wide, resolved) + kButtonPadding);
  return DlgAddButton(dialog, rect, caption, flags, command);
}

ButtonBarDialog::ButtonBarDialog(WindowButtonBar* model) : Dialog(kBarCreationRect, 0, kDialogEmbedded), bar(model) {
  // The layout may give the bar a single row (the main windows' record does):
  // the buttons keep to the bottom edge, so they stay on the row it has.
  DialogSetDefaultGrow(this, kGrowKeepLeft);
  int32_t x = 1;
  for (int32_t i = 0; i < bar->shownCount; ++i) {
    const ButtonBarEntry& e = bar->shown[i];
    // The command number carries the entry's index, which HandleCommand subtracts again.
    const uint16_t command = uint16_t(kCmdButtonBase + i);
    const Rect at = MakeRect(x, kButtonRow, x, kButtonRow + 1);
    int32_t w;
    if (i == 0 && bar->shownWideFirst && e.value < 0) {
      Button* b = DlgAddButtonFit(this, at, e.text, 0, command);
      w = b ? b->size.x : 0;
    } else {
      w = ButtonBarButtonWidth(e.text, e.wide);
      DlgAddButton(this, MakeRect(x, kButtonRow, x + w, kButtonRow + 1), e.text, 0, command);
    }
    x += w + 1;
    if (i == 0 && bar->shownWideFirst) ++x;
  }
  // The gap after the last button is dropped: one 9-cell button without wideFirst moves x from 1
  // to 11 and gives a width of 10.
  creationWidth = x - 1;
}

intptr_t ButtonBarDialog::HandleCommand(uint16_t command, uintptr_t info) {
  if (command < kCmdButtonBase || command - kCmdButtonBase >= bar->shownCount) return Dialog::HandleCommand(command, info);
  // While a new list is pending or not yet applied, the index could name another entry than the
  // button drawn, so the press is consumed without posting.
  if (!bar->dirty && bar->pendingCount == 0) AppPostCommand(bar->shown[command - kCmdButtonBase].command);
  return 1;
}

void WindowButtonBarClear(WindowButtonBar* bar) { bar->pendingCount = 0; }

bool WindowButtonBarAdd(WindowButtonBar* bar, uint16_t command, TextArg text, int32_t value) {
  if (bar->pendingCount >= kButtonBarEntries) return false;
  bar->pending[bar->pendingCount++] = {command, text, false, value, true};
  return true;
}

void WindowButtonBarCommit(WindowButtonBar* bar, bool wideFirst) {
  bar->pendingWideFirst = wideFirst;
  const int32_t n = bar->pendingCount;
  const bool same = n == bar->shownCount && wideFirst == bar->shownWideFirst &&
                    std::equal(bar->pending, bar->pending + n, bar->shown);
  // Zeroed on both paths, because a count left over would block presses and join these entries to
  // the next list. The entries themselves stay in the array for the copy below.
  bar->pendingCount = 0;
  if (same) return;
  bar->shownCount = n;
  bar->shownWideFirst = wideFirst;
  std::copy(bar->pending, bar->pending + n, bar->shown);
  bar->dirty = true;
}

// An empty list differs from a non-empty shown one, so the next Apply takes the panel out of the
// slot.
void WindowButtonBarReset(WindowButtonBar* bar) {
  WindowButtonBarClear(bar);
  WindowButtonBarCommit(bar, false);
}

void WindowButtonBarApply(WindowButtonBar* bar) {
  MultiPanelWindow* owner = bar->owner;
  if (!owner || !bar->dirty) return;
  bar->dirty = false;
  PanelWindow* old = owner->slots[kSlotButtonBar];
  Desktop* desktop = CurrentDesktop();
  const bool wasActive = old && desktop && DesktopActivePanel(desktop) == old;
  ViewPanelWindow* panel = nullptr;
  if (bar->shownCount > 0) {
    auto* dialog = new ButtonBarDialog(bar);
    if (old && old->isButtonBar) {
      auto* kept = static_cast<ViewPanelWindow*>(old);
      View* content = kept->content;
      ViewPanelClearContent(kept);
      if (content) {
        ViewClose(content);
        ViewDestroy(content);
      }
      ViewPanelSetDialog(kept, dialog);
      ViewPanelShowContent(kept);
      panel = kept;
    } else {
      panel = new ViewPanelWindow(owner, dialog->helpId, nullptr, nullptr);
      panel->isButtonBar = true;
      panel->fixedTitle = true;
      ViewClearOptions(panel);
      ViewPanelSetDialog(panel, dialog);
      PanelWindowShow(panel);
    }
  }
  // panel stays null for an empty list, which empties the slot. A kept panel needs no slot change,
  // only the layout flag if its window is the active one.
  if (panel != old) {
    MultiPanelSetPanel(owner, kSlotButtonBar, panel, true, wasActive || !MultiPanelHasOtherPanels(owner, old));
    ViewDestroy(old);
  } else if (desktop && DesktopActiveWindowEx(desktop, false) == owner) {
    desktop->layoutChanged = true;
  }
}

bool MultiPanelEnsureButtonBar(MultiPanelWindow* window) {
  if (!window->buttonBar) window->buttonBar = new WindowButtonBar(window, 0);
  return window->buttonBar != nullptr;
}

void MultiPanelFreeButtonBar(MultiPanelWindow* window) {
  delete window->buttonBar;
  window->buttonBar = nullptr;
}

void MultiPanelButtonBarLanguageChanged(MultiPanelWindow* window) {
  if (!window->buttonBar) return;
  // The entries are unchanged, so a commit would see no difference; the flag is forced because the
  // widths were measured on the former language's texts.
  window->buttonBar->dirty = true;
  WindowButtonBarApply(window->buttonBar);
}

}  // namespace zova
