/*
 * Implements the application's root view: it paints the menu row and the background, and routes
 * commands and keys to the active window, the tabs or the menu. The constructor publishes the
 * object through a file-level pointer that CurrentDesktop() returns, and DesktopStartApp then
 * inserts it and runs Setup. HandleEvent takes some Tab keys and busy-time events before the base
 * class sees them, while OnEvent opens the menu and moves the focus. Several virtual methods do
 * little or nothing here and act as hooks for a derived application. The free functions work
 * directly on the desktop's public fields.
 */
#include "ui/desktop.h"

#include <algorithm>

#include "base/utf.h"
#include "ui/app_commands.h"
#include "ui/button_bar.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/screen_view.h"
#include "ui/tab_bar.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kKeyF9 = 0x4300;
constexpr uint16_t kKeyF10 = 0x4400;
// One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair needs four for two units), so
// three per unit hold kWindowTitleMax units.
constexpr int kRightTextMax = kWindowTitleMax * 3;

Desktop* g_desktop = nullptr;

// The title from its first space on, as the menu bar's right text.
void TitleTail(const char16_t* title, char* out, int max) {
  // The space itself is kept: "Name 12" gives " 12". A title without a space stops at its
  // terminator and gives an empty string, which Draw turns into null.
  const char16_t* space = title;
  while (*space && *space != u' ') ++space;
  WideToUtf8(space, out, -1, max);
}

bool IsTabKey(uint16_t key) { return key == kKeyTab || key == kKeyShiftTab; }

// An embedded dialog keeps Tab to itself; in a panel the desktop moves the
// focus through its controls and on to the next panel instead.
bool ActivePanelShowsDialog(Desktop* desktop) {
  // The cast of a null panel gives null, so having no active panel simply answers false.
  auto* panel = dynamic_cast<ViewPanelWindow*>(DesktopActivePanel(desktop));
  return panel && panel->content && panel->contentShown && panel->contentIsDialog;
}

}  // namespace

Desktop* CurrentDesktop() { return g_desktop; }

Desktop::Desktop(TextArg text) : Application(text) {
  anchor = kAnchorFill;
  options2 = 0;
  options = kOptMenuRow;
  Rect client;
  GroupClientRect(this, DockCut::kNone, client);
  tabBar = new DesktopTabBar(this, client);
  GroupInsert(this, tabBar);
  // Published last, when the tab bar is already in place for code that goes through
  // CurrentDesktop().
  g_desktop = this;
}

Desktop::~Desktop() {
  WindowDetachMenuBar(this);
  // The tab bar's pointer back is cut before it is destroyed, so its teardown cannot reach the
  // desktop through it.
  tabBar->desktop = nullptr;
  ViewDestroy(tabBar);
  tabBar = nullptr;
  delete[] windows;
  windows = nullptr;
  windowCount = 0;
  activeWindow = nullptr;
  // If another desktop has been constructed since, it has taken over the pointer and stays
  // current.
  if (g_desktop == this) g_desktop = nullptr;
}

void DesktopStartApp(Desktop* desktop) {
  DesktopInsert(desktop);
  AppSetObject(desktop);
  if (!UiGetTopWindow()) UiSetTopWindow(nullptr, desktop);
  // Setup is virtual and runs here, after construction, so a derived class's override and its
  // HotkeyProvider are reached; a call from the constructor would stop at this class.
  desktop->Setup();
}

void Desktop::Draw(Canvas& canvas) {
  Rect area = ViewExtent(this);
  if (options & kOptMenuRow) {
    const Rect row = MakeRect(area.a.x, area.a.y, area.b.x, area.a.y + 1);
    CanvasFillRect(canvas, row, ' ', ColorText(ColorGet(kColorMenuBar)));
    char right[kRightTextMax + 1];
    TitleTail(title, right, kRightTextMax);
    MenuBarDraw(canvas, row, menuBar, right[0] ? right : nullptr, nullptr);
    // The background starts below the menu row. A desktop one row high leaves an empty area, which
    // is not filled.
    ++area.a.y;
  }
  if (!RectIsEmpty(area)) CanvasFillRect(canvas, area, ' ', ColorBackground(false));
}

intptr_t Desktop::HandleCommand(uint16_t command, uintptr_t info) {
  const bool enabled = ViewIsEnabled(this);
  switch (command) {
    case kCmdClose: {
      MultiPanelWindow* window = DesktopActiveWindow(this);
      // Valid is asked last, and its refusal leaves the window open.
      if (!enabled || !window || !window->Valid(kCmdClose)) return 0;
      RequestCloseWindow(window);
      return 1;
    }
    case kCmdNextTab:
      if (enabled) DesktopNextTab(this);
      return enabled ? 1 : 0;
    case kCmdMenuBarOpened:
    case kCmdMenuBarClosed:
      if (!enabled) return 0;
      menuActive = command == kCmdMenuBarOpened;
      StatusTextUpdate(menuActive ? kCmdMenuBarOpened : 0);
      return 1;
    case kCmdSelectTab:
      // The index travels as an unsigned word; going through intptr_t first brings a negative one
      // back, so an all-ones word becomes -1.
      DesktopSelectTab(this, int32_t(intptr_t(info)));
      return 1;
    case kCmdScreenSizeChanged:
      DesktopRelayout(this);
      return 0;
    default:
      // The base class goes first, and HandleAppCommand sees only what it answered with 0.
      if (const intptr_t handled = Application::HandleCommand(command, info)) return handled;
      return HandleAppCommand(command, info);
  }
}

void Desktop::HandleEvent(UiEvent& event) {
  // This test stands before the busy check, so the focus leaves a panel showing a dialog by Tab
  // even while the desktop is busy.
  if (event.kind == kEventKeyDown && IsTabKey(event.keyWord()) && ViewIsEnabled(this) && ActivePanelShowsDialog(this)) {
    DesktopFocusNextPanel(this, event.keyWord() == kKeyTab);
    UiEventClear(event, this);
    return;
  }
  // While busy, the selected message addressed to this desktop and the Tab keys are dealt with
  // here and cleared; everything else still goes to the base class.
  if (DesktopIsBusy(this)) {
    if (event.kind == kEventMessage && event.target() == this && event.code() == kViewMsgSelected) {
      FocusNotify(kViewMsgSelected);
      UiEventClear(event, this);
      return;
    }
    if (event.kind == kEventKeyDown && IsTabKey(event.keyWord())) {
      OnEvent(event);
      UiEventClear(event, this);
      return;
    }
  }
  Application::HandleEvent(event);
}

void Desktop::OnEvent(UiEvent& event) {
  Application::OnEvent(event);
  if (event.kind != kEventKeyDown) return;
  const uint16_t key = event.keyWord();
  // A menu bar without items is not opened, and the key then stays uncleared by this branch.
  if ((key == kKeyF9 || key == kKeyF10) && menuBar && menuBar->first) {
    MenuSetCurrentItem(menuBar, menuBar->first);
    ViewInvalidatePart(this, kPartMenuRow);
    UiEvent none;
    Rect row;
    ViewFramePartRect(this, kPartMenuRow, row);
    const int16_t command = MenuExecute(row, menuBar, true, none, this);
    // Zero means there is nothing to post. The cast undoes the signed result: command 0x9000 comes
    // back as -28672 and becomes 0x9000 again.
    if (command) ViewPostCommand(this, uint16_t(command), reinterpret_cast<uintptr_t>(this));
    UiEventClear(event, this);
  } else if (IsTabKey(key)) {
    DesktopFocusNextPanel(this, key == kKeyTab);
    UiEventClear(event, this);
  }
}

void Desktop::Setup() {
  Application::Setup();
  DesktopLoadHotkeys(this);
}

void Desktop::NoteDisabled() {
  Application::NoteDisabled();
  View* content = nullptr;
  // The answer and the content are both dropped, so the call matters only for what the panels do
  // when they receive the query.
  DesktopQueryBusy(this, true, true, &content);
}

void Desktop::ResetPass() {
  Application::ResetPass();
  DesktopResetState(this);
}

// Done means that RunDeferred reported no work. The result is written without a test, so done must
// not be null.
void Desktop::IdleWork(bool, View*, bool* done) { *done = !RunDeferred(); }

int Desktop::HotkeyProvider(HotkeyEntry*, int) { return 0; }

// The first panel in slot order with a non-empty title names the tab. A negative maxChars leaves
// the buffer untouched, but 0 still writes the terminator, so the buffer needs room for at least
// one unit.
void Desktop::TabTitle(MultiPanelWindow* window, char16_t* buffer, int maxChars) {
  if (maxChars < 0) return;
  buffer[0] = 0;
  for (PanelWindow* panel : window->slots) {
    if (!panel) continue;
    panel->GetTitle(buffer, maxChars);
    if (buffer[0]) return;
  }
}

Menu* Desktop::MenuTreeProvider() { return nullptr; }
void Desktop::SetIndicator(bool on, PanelWindow* object) { DesktopSetIndicator(this, on, object); }
void Desktop::StatusTextUpdate(uint16_t) {}
bool Desktop::ReturnToPreviousWindow() { return false; }
void Desktop::PostMovePanel(PanelWindow*) {}
void Desktop::PostClosePanel(PanelWindow* panel, uintptr_t) { ViewDestroy(panel); }
void Desktop::CloseWindow(MultiPanelWindow*) {}
void Desktop::RequestCloseWindow(MultiPanelWindow* window) {
  // The desktop handles the closing while the window still exists; after ViewDestroy the caller's
  // pointer must not be used.
  DesktopCloseWindow(this, window);
  ViewDestroy(window);
}
bool Desktop::RunDeferred() { return DesktopRunDeferred(this); }

// The pointers are cleared directly and not through DesktopSetIndicator, so IndicatorChanged is
// not called on a view that is being forgotten.
void Desktop::ForgetView(View* view) {
  if (indicator && static_cast<View*>(indicator) == view) indicator = nullptr;
  if (previous && static_cast<View*>(previous) == view) previous = nullptr;
}

void Desktop::ViewListChanged() {}

void DesktopLoadHotkeys(Desktop* desktop) {
  HotkeyEntry table[kDesktopHotkeysMax];
  const int n = desktop->HotkeyProvider(table, kDesktopHotkeysMax);
  // The provider's count is clamped to the table: 200 becomes 128 and -1 becomes 0.
  WindowSetHotkeys(desktop, table, n > 0 ? std::min(n, kDesktopHotkeysMax) : 0);
}

void WindowDetachMenuBar(Window* window) { window->menuBar = nullptr; }

// The bar shows a tree its provider keeps: the desktop never frees it.
void DesktopUpdateMenuBar(Desktop* desktop, View* view, uintptr_t) {
  Menu* menu = nullptr;
  // The search runs from the view outward through its owners, and a panel without a menu does not
  // end it. A null view goes straight to the desktop's own provider.
  for (View* v = view; v && !menu; v = v->owner)
    if (auto* panel = dynamic_cast<PanelWindow*>(v)) menu = panel->GetMenu();
  if (!menu) menu = desktop->MenuTreeProvider();
  // An unchanged tree returns before anything is detached or repainted.
  if (menu == desktop->menuBar) return;
  WindowDetachMenuBar(desktop);
  if (menu) {
    menu->style = kMenuStyleBar;
    desktop->menuBar = menu;
  }
  ViewInvalidatePart(desktop, kPartMenuRow);
}

void DesktopApplyButtonBar(Desktop* desktop) {
  MultiPanelWindow* active = DesktopActiveWindowEx(desktop, false);
  if (active && active->buttonBar) WindowButtonBarApply(active->buttonBar);
}

void DesktopSetRequest(Desktop* desktop, bool withMenu) {
  desktop->requestFlags |= withMenu ? kRequestMenu : kRequestRefresh;
}

// Both request bits are read and cleared together, and other bits stay. With 0x60 set, the result
// and *withMenu are true and a second call returns false; with 0x20 alone, *withMenu is false.
bool DesktopTakeRequests(Desktop* desktop, bool* withMenu) {
  const uint32_t taken = desktop->requestFlags & (kRequestMenu | kRequestRefresh);
  desktop->requestFlags &= ~(kRequestMenu | kRequestRefresh);
  if (withMenu) *withMenu = taken & kRequestMenu;
  return taken != 0;
}

void DesktopSetIndicator(Desktop* desktop, bool on, PanelWindow* object) {
  // Switching off ignores which panel was passed: whichever one holds the indicator loses it.
  if (!on) object = nullptr;
  if (object == desktop->indicator) return;
  PanelWindow* old = desktop->indicator;
  // The field changes before either panel is told, so a handler that reads it sees the new holder.
  // The old panel hears first.
  desktop->indicator = object;
  if (old) old->IndicatorChanged(false);
  if (object) object->IndicatorChanged(true);
}

void DesktopClearIndicator(Desktop* desktop) { DesktopSetIndicator(desktop, false, nullptr); }
// Reports the menu flag that HandleCommand keeps between the opened and closed commands; no window
// size is looked at.
bool DesktopIsZoomed(const Desktop* desktop) { return desktop->menuActive; }
void DesktopClearLayoutChanged(Desktop* desktop) { desktop->layoutChanged = false; }

void DesktopRelayout(Desktop* desktop) {
  Rect screen;
  ScreenRoot()->GetClientRect(screen);
  // The desktop takes the new screen size first, so that the client area worked out below is based
  // on it. Only the active window is placed here.
  ViewApplyBounds(desktop, screen);
  if (MultiPanelWindow* active = DesktopActiveWindowEx(desktop, false)) {
    Rect area;
    bool tabs;
    DesktopClientLayout(desktop, false, area, tabs);
    DesktopPlaceWindow(desktop, active, area);
  }
}

bool DesktopTabBarRoom(const Desktop* desktop) {
  // The extra one stands for a window about to be added. At 80 columns, 25 windows pass (26 * 3 =
  // 78) and 26 do not (81).
  return (desktop->windowCount + 1) * kTabCellsPerWindow < desktop->size.x;
}

void LayoutSetPreset(PanelLayoutRecord* layout, int32_t preset) {
  layout->preset = preset;
  layout->set = 1;
  Desktop* desktop = CurrentDesktop();
  MultiPanelWindow* active = desktop ? DesktopActiveWindowEx(desktop, false) : nullptr;
  // The preset is stored even without a desktop; panels move at once only if the active window
  // uses this very record.
  if (active && active->layout == layout) MultiPanelRelayout(active, false);
}

}  // namespace zova
