/*
 * Implements the framed window on top of GroupView: title, menu bar, hotkeys, size limits and
 * drawing. The constructor turns the flags into style, drag mode and anchor and copies the title,
 * so the caller's text is not needed afterwards. A focus change sets the active bit through
 * StateOptionHook and invalidates the parts that show it. Draw works from the outside in, each
 * part shrinking the area left for the next.
 */
#include "ui/window.h"

#include <algorithm>

#include "base/strings.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/menu_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int32_t kMinClientWidth = 5;
// The comparison in Draw is strict, so a title on the frame needs at least 5 columns.
constexpr int32_t kTitleMinWidth = 4;

// The wide flag speaks of a pointer; an id is resolved whatever it says.
void CopyTitle(char16_t* dst, TextArg text, bool wide) {
  if (wide && !TextArgIsId(text))
    WStrLCopy(dst, reinterpret_cast<const char16_t*>(text), kWindowTitleMax);
  else
    TextCopyWide(dst, text, kWindowTitleMax);
}

}  // namespace

void GroupView::NoteDisabled() { ++disableCount; }

void NoteEnabled(GroupView* view) {
  if (view->disableCount > 0) --view->disableCount;
}

void WindowSetEnabledNoted(GroupView* window, bool enable) {
  if (!enable) {
    // Noted only from zero, so repeated disabling does not raise the count further in this branch.
    if (window->disableCount == 0) window->NoteDisabled();
  } else {
    NoteEnabled(window);
  }
  // The two sides are equal exactly when a change is due: disabled (true) and to be enabled
  // (true), or enabled (false) and to be disabled (false).
  if (bool(window->state & kStateDisabled) == enable) window->SetEnabled(enable);
}

Window::Window(const Rect& bounds, TextArg text, uint8_t flags, uint32_t kind)
    : GroupView(bounds), windowKind(kind), normalBounds(bounds) {
  const bool wide = flags & kWinTitleWide;
  if (text) CopyTitle(title, text, wide);
  // On input the wide flag describes the caller's text. The stored one says that there is a title,
  // since the copy held here is wide in either case.
  style = uint8_t((flags & ~kWinTitleWide) | (text ? kWinTitleWide : 0));
  eventMask = kWindowEventMask;
  options2 = kOpt2Selectable;
  dragMode = flags & (kDragMove | kDragResize);
  if (flags & kWinResizable) anchor = kAnchorFree;
  options = kOptFrame;
}

Window::~Window() {
  // The window leaves the tree before its menu bar is freed, because Draw reads menuBar.
  ViewRemoveFromOwner(this);
  MenuFree(menuBar);
  menuBar = nullptr;
}

// The window takes ownership of the menu: it is freed when another replaces it or when the window
// is destroyed. Null leaves the present bar in place.
void Window::InstallMenuBar(Menu* menu) {
  if (!menu) return;
  MenuFree(menuBar);
  menuBar = menu;
  menu->style = kMenuStyleBar;
  options |= kOptMenuRow;
}

Menu* Window::CreateMenuBar() { return nullptr; }

void Window::GetTitle(char16_t* buffer, int maxChars) { WStrLCopy(buffer, title, maxChars); }
void Window::GetTitleText(char16_t* buffer, int maxChars) { GetTitle(buffer, maxChars); }

bool Window::CommandAllowed(uint16_t command) { return command != kCmdClose || (style & kWinClosable); }

bool Window::HandleClose() { return false; }

void Window::EndModal(uint16_t command) {
  // The result is stored before the modal bit falls, so it is already there for code that sees the
  // bit cleared.
  modalResult = command;
  state &= ~kStateModal;
}

void Window::BeforeRunModal() {}

uint16_t Window::HotkeyCommand(uint16_t key) { return WindowHotkeyCommand(this, key); }

void Window::StateOptionHook(uint16_t bits, bool on) {
  // The active bit spreads to all subviews, while focus follows only the current one.
  if (bits & kStateFocused) ViewSetState(this, kStateActive, on);
}

bool Window::SetText(TextArg text, bool wide) {
  // Emptying the title first means that a null text clears it.
  title[0] = 0;
  if (text) CopyTitle(title, text, wide);
  ViewInvalidatePart(this, kPartTitleRow);
  return true;
}

void Window::OnFocusChange(bool gained) {
  StateOptionHook(kStateFocused, gained);
  if (options & kOptTitleRow) ViewInvalidatePart(this, kPartTitleRow);
  if (options & kOptFrame) ViewInvalidatePart(this, kPartAllFrame);
}

void Window::GetSizeLimits(Point& min, Point& max) {
  Rect client;
  GroupClientRect(this, DockCut::kNone, client);
  const int32_t frameColumns = size.x - RectWidth(client);
  const int32_t frameRows = size.y - RectHeight(client);
  // A 30 by 12 window with only a frame has a 28 by 10 client area, so the minimum is 2 + 5 = 7
  // columns and 2 rows. With an empty client area the frame cannot be measured this way, and the
  // present size becomes the minimum.
  min = RectIsEmpty(client) ? size : Point{frameColumns + kMinClientWidth, frameRows};
  if (owner) {
    Rect area;
    owner->GetClientRect(area);
    max = {RectWidth(area), RectHeight(area)};
  } else {
    max = size;
  }
}

void Window::Draw(Canvas& canvas) {
  const bool dialog = ViewUsesDialogPalette(this);
  const bool focused = state & kStateFocused;
  Rect area = ViewExtent(this);
  const FrameColors frames = WindowFrameColors(dialog);
  uint8_t frameAttr = focused ? frames.focused : frames.unfocused;
  if (options & kOptTitleRow) {
    const Rect row = MakeRect(area.a.x, area.a.y, area.b.x, area.a.y + 1);
    // With a frame as well, the caption bar is drawn without text, as the title then appears on
    // the frame.
    DrawCaptionBar(canvas, row, (options & kOptFrame) ? nullptr : title, true, focused);
    ++area.a.y;
  }
  if (options & kOptFrame) {
    canvas.attribute = frameAttr;
    BoxFrame f;
    f.title = RectWidth(area) > kTitleMinWidth && title[0] ? title : nullptr;
    f.titleWide = true;
    f.topBorder = !(options & kOptOpenTop);
    f.titleAttr = (!dialog && titleColorOverride) ? titleColorOverride : frameAttr;
    f.glyphKind = dialog ? kGlyphFrame : kGlyphWindowFrame;
    f.titleMargin = titleMargin;
    f.indent = 1;
    DrawBoxFrame(canvas, area, area, f);
    RectGrow(area, -1, -1);
  }
  // A small window may have nothing left inside its frame, hence the test before a row is taken
  // for the menu.
  if ((options & kOptMenuRow) && !RectIsEmpty(area)) {
    const Rect row = MakeRect(area.a.x, area.a.y, area.b.x, area.a.y + 1);
    CanvasFillRect(canvas, row, ' ', ColorText(ColorGet(kColorMenuBar)));
    MenuBarDraw(canvas, row, menuBar, nullptr, nullptr);
    ++area.a.y;
  }
  if (!RectIsEmpty(area)) CanvasFillRect(canvas, area, ' ', ColorBackground(dialog));
}

void WindowAddHotkey(Window* window, uint16_t key, uint16_t command) {
  if (window->hotkeyCount >= kWindowHotkeysMax) return;
  window->hotkeys[window->hotkeyCount++] = {key, command};
}

void WindowAddHotkeys(Window* window, const HotkeyEntry* table, int count) {
  // Entries beyond the free slots are dropped silently: with 3 slots left and 5 entries, the first
  // 3 are copied.
  const int n = std::min(count, kWindowHotkeysMax - window->hotkeyCount);
  for (int i = 0; i < n; ++i) window->hotkeys[window->hotkeyCount++] = table[i];
}

void WindowSetHotkeys(Window* window, const HotkeyEntry* table, int count) {
  window->hotkeyCount = 0;
  WindowAddHotkeys(window, table, count);
}

uint16_t WindowHotkeyCommand(const Window* window, uint16_t key) {
  // The first match wins, so a later entry for the same key has no effect. A result of 0 means the
  // key is not bound.
  for (int i = 0; i < window->hotkeyCount; ++i)
    if (window->hotkeys[i].key == key) return window->hotkeys[i].command;
  return 0;
}

void WindowCloseViaOwner(Window* window) {
  if (window->tag != 0) ViewSendCommand(window->linkedWindow, kCmdCloseViaOwner, 0);
}

uintptr_t WindowSendCommandSelf(Window* window, uint16_t* command, uintptr_t info) {
  UiEvent event = MessageEvent(kEventCommand, window, *command, info);
  // The event goes straight to OnEvent, past the routing through subviews. If it is consumed,
  // *command becomes 0 and the info left in the event is returned; otherwise *command is
  // untouched. Callers should test *command, since a consumed event may also return 0.
  window->OnEvent(event);
  if (event.kind != kEventNone) return 0;
  *command = 0;
  return event.info();
}

bool WindowSendCommand(Window* window, uint16_t command, uintptr_t info) {
  return ViewPostCommand(window, command, info);
}

bool WindowSelect(Window* window) {
  // Only the stacking order changes here; the selection and the focus stay as they are.
  ViewBringToFront(window);
  return true;
}

}  // namespace zova
