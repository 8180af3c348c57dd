/*
 * Turns raw events into window behaviour in two stages. HandleEvent looks first at menu redraw
 * messages, hot keys and a lone Alt, and passes the rest to the base view; OnEvent offers what
 * reaches it to the command handler, the menu bar, the frame and the built-in commands. Whoever
 * takes an event clears it, and commands chosen by key or menu are posted to the queue, not run on
 * the spot. The modal functions pump events until the window's modal state bit is dropped.
 */
#include <algorithm>

#include "ui/app_commands.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_drag.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "ui/window.h"
#include "base/console_events.h"
#include "base/screen.h"

namespace zova {
namespace {

constexpr uint16_t kKeyAltAlone = 0x3800;
constexpr uint16_t kKeyAltAloneAlt = 0x3808;
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyShiftF1 = 0x3B03;
constexpr uint16_t kKeyShiftF11 = 0x5703;
constexpr uint16_t kKeyCtrlUp = 0x4804;
constexpr uint16_t kKeyCtrlLeft = 0x4B04;
constexpr uint16_t kKeyCtrlRight = 0x4D04;
constexpr uint16_t kKeyCtrlDown = 0x5004;
constexpr uint8_t kLeftButton = 1;
constexpr uint32_t kDragModeKeyboardResize = 0x32;

// Drag modes by frame part (index = part).
constexpr uint32_t kFrameDragModes[] = {0, 0xC2, 0x92, 0x62, 0x32, 0, 0xE2, 0xB2, 0x72};

bool IsAltAlone(uint16_t key) { return key == kKeyAltAlone || key == kKeyAltAloneAlt; }

bool AddressedHere(const UiEvent& event, const View* window) {
  return event.target() == nullptr || event.target() == window;
}

}  // namespace

Rect Window::MenuRowOnScreen() const {
  Rect r;
  ViewFramePartRect(this, kPartMenuRow, r);
  Point p;
  ViewMakeGlobal(this, {0, 0}, p);
  RectMove(r, p.x, p.y);
  return r;
}

// True means the event was used up. A key bound to a command posts it without opening the menu; a
// hot key or a click in the menu row opens the menu, and the event is then cleared even if nothing
// was chosen.
bool Window::MenuBarEvent(UiEvent& event) {
  if (!menuBar) return false;
  if (event.kind == kEventMouseDown) {
    if (!RectContainsPoint(MenuRowOnScreen(), {event.column(), event.row()})) return false;
  } else if (event.kind == kEventKeyDown) {
    if (const int16_t command = MenuFindCommandByKey(menuBar, event.keyWord())) {
      ViewPostCommand(this, uint16_t(command), 0);
      UiEventClear(event, this);
      return true;
    }
    MenuItem* hot = MenuFindHotkey(menuBar, event);
    if (!hot) return false;
  } else {
    return false;
  }
  const int16_t command = MenuExecute(MenuRowOnScreen(), menuBar, true, event, this);
  if (command) ViewPostCommand(this, uint16_t(command), 0);
  UiEventClear(event, this);
  return true;
}

bool Window::FrameDrag(UiEvent& event) {
  if (event.kind != kEventMouseDown || !(event.buttons() & kLeftButton)) return false;
  Point local;
  ViewMakeLocal(this, {event.column(), event.row()}, local);
  const int part = ViewFramePartAt(this, local);
  uint32_t mode = 0;
  // The range check keeps the index within the nine-entry table; the top edge is left out because
  // it acts like the title row below.
  if (part >= kPartTopLeft && part <= kPartBottomEdge && part != kPartTopEdge) {
    mode = kFrameDragModes[part];
  } else if (part == kPartTopEdge || part == kPartTitleRow) {
    // A window that can only resize uses its title to drag the top edge; one that can also move is
    // moved instead, and then only while its anchor is free.
    if ((dragMode & kDragResize) && !(dragMode & kDragMove))
      mode = 0xD2;
    else if ((dragMode & kDragMove) && anchor == kAnchorFree)
      mode = kDragMove;
  }
  if (mode == 0) return false;
  Point min, max;
  GetSizeLimits(min, max);
  Rect limits = ViewExtent(this);
  if (owner) owner->GetClientRect(limits);
  ViewDrag(this, event, mode, limits, min, max);
  UiEventClear(event, this);
  return true;
}

// True for a movable window even when a limit stops the step, so the key is used up and goes no
// further.
bool Window::CtrlArrowMove(uint16_t key) {
  if (key != kKeyCtrlUp && key != kKeyCtrlLeft && key != kKeyCtrlRight && key != kKeyCtrlDown) return false;
  if (!(dragMode & kDragMove) || anchor != kAnchorFree) return false;
  Rect r = ViewBounds(this);
  const int32_t columns = ScreenColumns();
  const int32_t rows = ScreenRows();
  // Part of the window stays on the screen: with 80 columns the left edge stops at 74, since 74 +
  // 6 is not below 80, and moving left stops once the right edge is at 5.
  if (key == kKeyCtrlUp && r.b.y > 1) RectMove(r, 0, -1);
  if (key == kKeyCtrlLeft && r.b.x > 5) RectMove(r, -1, 0);
  if (key == kKeyCtrlRight && r.a.x + 6 < columns) RectMove(r, 1, 0);
  if (key == kKeyCtrlDown && r.a.y + 1 < rows) RectMove(r, 0, 1);
  ViewLocate(this, r);
  return true;
}

void Window::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) {
    // Runs before the disabled check, so a disabled window still answers commands. The answer is
    // stored after the clear, which therefore cannot wipe it.
    if (const intptr_t value = HandleCommand(event.code(), event.info())) {
      UiEventClear(event, this);
      event.word4 = uintptr_t(value);
      return;
    }
  }
  if (state & kStateDisabled) return;
  if (MenuBarEvent(event) || FrameDrag(event)) return;
  if (event.kind == kEventCommand) {
    const uint16_t command = event.code();
    if ((command == kCmdKeyboardResize || command == kCmdKeyboardMove) && AddressedHere(event, this)) {
      Point min, max;
      GetSizeLimits(min, max);
      Rect limits = ViewExtent(this);
      if (owner) owner->GetClientRect(limits);
      // The drag gets a copy because the event is cleared before it starts.
      const UiEvent start = event;
      UiEventClear(event, this);
      ViewDrag(this, start, command == kCmdKeyboardResize ? kDragModeKeyboardResize : kDragMove, limits, min, max);
    } else if (command == kCmdClose) {
      if (HandleClose()) UiEventClear(event, this);
    } else if (command == kCmdHelp && helpId) {
      AppSendMessage(kCmdShowHelpId, helpId);
    }
    return;
  }
  if (event.kind != kEventKeyDown) return;
  const uint16_t key = event.keyWord();
  if (key == kKeyF1 || key == kKeyShiftF1 || key == kKeyShiftF11) {
    UiEventClear(event, this);
    ViewSendCommand(this, kCmdHelp, 0);
  } else if (CtrlArrowMove(key)) {
    UiEventClear(event, this);
  }
}

void Window::HandleEvent(UiEvent& event) {
  if (event.kind == kEventMessage && event.target() == this && event.code() == kViewMsgMenuItemRedraw && menuBar) {
    Rect row;
    ViewFramePartRect(this, kPartMenuRow, row);
    Rect item = row;
    MenuItemRect(menuBar, reinterpret_cast<const MenuItem*>(event.info()), item, true);
    ViewRedrawRect(this, item);
    UiEventClear(event, this);
    return;
  }
  if (event.kind == kEventKeyDown && !(state & kStateDisabled)) {
    // Each key press renews this flag, so Alt down, F down, Alt up opens nothing: F has reset it
    // before Alt is released.
    altAlone_ = IsAltAlone(event.keyWord());
    if (const uint16_t command = HotkeyCommand(event.keyWord())) {
      ViewPostCommand(this, command, 0);
      UiEventClear(event, this);
      return;
    }
  } else if (event.kind == kEventKeyUp && altAlone_ && IsAltAlone(event.keyWord()) && menuBar && menuBar->first) {
    altAlone_ = false;
    EventPost(MessageEvent<kCmdMenuOpenItem>(kEventCommand, nullptr, menuBar->first));
    MenuSetCurrentItem(menuBar, menuBar->first);
    UiEvent none;
    const int16_t command = MenuExecute(MenuRowOnScreen(), menuBar, true, none, this);
    if (command) ViewPostCommand(this, uint16_t(command), 0);
    UiEventClear(event, this);
    return;
  }
  View::HandleEvent(event);
}

uint16_t WindowRunModal(Window* window) {
  if (window->state & kStateModal) return 0;
  window->state |= kStateModal;
  window->modalResult = 0;
  UiEvent event;
  for (;;) {
    if (!UiGetEvent(event, true)) continue;
    if (event.kind == kEventEndRun) {
      // Put back so that an enclosing loop sees the end of the run too.
      EventPost(event);
      return 0;
    }
    // Keys and mouse events go to the modal window first, whatever has the focus or lies under the
    // pointer; what it leaves uncleared is then routed as usual.
    const bool direct = IsKeyKind(event.kind) || event.kind == kEventMouseMove || event.kind == kEventMouseUp ||
                        (event.kind == kEventMouseAuto && event.buttons() != 0) || event.kind == kEventMouseDown;
    if (direct) window->HandleEvent(event);
    if (!(window->state & kStateModal)) return window->modalResult;
    if (event.kind != kEventNone) UiRouteEvent(event);
    if (!(window->state & kStateModal)) return window->modalResult;
  }
}

// Borrows the window for the root, then returns it to its former owner; a window that had none is
// left without one.
uint16_t ViewExecOnDesktop(Window* window) {
  if (!window || !UiInitialised()) return 0;
  View* root = ScreenRoot();
  View* focused = UiFocusedView();
  if (focused == window) focused = nullptr;
  View* oldOwner = window->owner;
  const bool moved = oldOwner != root;
  if (moved) {
    ViewRemoveFromOwner(window);
    GroupAdd(root, window);
  } else {
    ViewFocusFront(window);
  }
  window->BeforeRunModal();
  const uint16_t code = WindowRunModal(window);
  if (moved) {
    ViewRemoveFromOwner(window);
    if (oldOwner) GroupAdd(oldOwner, window);
  }
  // The former focus may have left the tree during the run, so that is checked first.
  if (focused && ViewIsInTree(focused)) ViewSelectFront(focused, false);
  return code;
}

}  // namespace zova
