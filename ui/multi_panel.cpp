#include "ui/multi_panel.h"

#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/panel_window.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint8_t kMultiPanelFlags = kWinTitleWide;

void InitialArea(Rect& rect, bool& tabsShown) {
  tabsShown = false;
  if (Desktop* desktop = CurrentDesktop())
    DesktopClientLayout(desktop, true, rect, tabsShown);
  else
    ScreenRoot()->GetClientRect(rect);
}

Rect InitialBounds() {
  Rect rect;
  bool tabs;
  InitialArea(rect, tabs);
  return rect;
}

PanelWindow* PanelOf(MultiPanelWindow* window, const View* view) {
  for (PanelWindow* panel : window->slots)
    if (panel && static_cast<const View*>(panel) == view) return panel;
  return nullptr;
}

}  // namespace

MultiPanelWindow::MultiPanelWindow(DeviceObject* dev, const char16_t* text, int32_t index)
    : Window(InitialBounds(), TextPtr(text), kMultiPanelFlags, 0), device(dev), insertIndex(index) {
  Rect rect;
  bool tabsShown;
  InitialArea(rect, tabsShown);
  options = tabsShown ? kOptOpenTop : 0;
  if (text) WStrLCopy(tabTitle, text, kTabTitleMax);
  layout = &MainLayoutRecord();
}

// Without tabs above it a window names its device on its top row, which
// its panels cover when it has any.
void MultiPanelWindow::Draw(Canvas& canvas) {
  Window::Draw(canvas);
  if ((options & kOptOpenTop) || !tabTitle[0]) return;
  const Rect area = ViewExtent(this);
  DrawCaptionBar(canvas, MakeRect(area.a.x, area.a.y, area.b.x, area.a.y + 1), tabTitle, true, state & kStateFocused);
}

MultiPanelWindow::~MultiPanelWindow() {
  for (PanelWindow*& panel : slots) {
    PanelWindow* doomed = panel;
    panel = nullptr;
    if (!doomed) continue;
    doomed->host = nullptr;
    ViewDestroy(doomed);
  }
  currentPanel = nullptr;
  MultiPanelFreeButtonBar(this);
}

void MultiPanelWindowInsert(MultiPanelWindow* window) {
  window->state &= ~kStateVisible;
  Desktop* desktop = CurrentDesktop();
  View* group = desktop ? static_cast<View*>(desktop) : ScreenRoot();
  MultiPanelWindow* before = desktop ? desktop->activeWindow : nullptr;
  GroupAddView(group, window);
  if (desktop && before && desktop->activeWindow != before) ViewHide(before);
  window->Setup();
}

MultiPanelWindow* MultiPanelWindowNew(DeviceObject* device, const char16_t* title, int32_t index) {
  Desktop* desktop = CurrentDesktop();
  if (index < 0 && desktop) {
    MultiPanelWindow* active = DesktopActiveWindow(desktop);
    if (active && active->device == device) index = DesktopIndexOf(desktop, active) + 1;
  }
  auto* window = WindowNew<MultiPanelWindow>(device, title, index);
  MultiPanelWindowInsert(window);
  return window;
}

void MultiPanelWindow::Setup() {
  pendingChange = false;
  View::Setup();
  if (Desktop* desktop = CurrentDesktop()) DesktopAddWindow(desktop, this, insertIndex);
  Relayout();
}

void MultiPanelWindow::BeforeClose() {
  for (PanelWindow* panel : slots)
    if (panel) panel->BeforeClose();
  if (Desktop* desktop = CurrentDesktop()) DesktopRemoveWindow(desktop, this);
}

void MultiPanelWindow::AfterClose() {
  View::AfterClose();
  for (PanelWindow* panel : slots)
    if (panel) panel->AfterClose();
}

void MultiPanelWindow::SetBounds(const Rect& bounds) {
  View::SetBounds(bounds);
  Relayout();
}

bool MultiPanelWindow::HandleClose() {
  Desktop* desktop = CurrentDesktop();
  if (!desktop) return false;
  desktop->RequestCloseWindow(this);
  return true;
}

void MultiPanelWindow::OnFocusChange(bool gained) {
  Window::OnFocusChange(gained);
  if (!gained) return;
  if (!current) GroupSelectNext(this, false);
  if (Desktop* desktop = CurrentDesktop(); desktop && DesktopIndexOf(desktop, this) >= 0)
    DesktopShowTab(desktop, this);
}

void MultiPanelWindow::HandleEvent(UiEvent& event) {
  if (!applyingBounds && !writingBack) {
    if (event.kind == kEventMessage && event.target() == this && event.code() == kViewMsgBoundsRequest) {
      auto* request = reinterpret_cast<BoundsRequest*>(event.info());
      PanelWindow* panel = PanelOf(this, request->view);
      if (!panel || !MultiPanelRequestBounds(this, panel, request->rect)) request->rect = ViewBounds(request->view);
    } else if (event.kind == kEventCommand && event.code() == kCmdBoundsChanged) {
      if (PanelWindow* panel = PanelOf(this, EventPayload<kCmdBoundsChanged>(event)))
        MultiPanelAdoptBounds(this, panel);
      UiEventClear(event, this);
      return;
    }
  }
  Window::HandleEvent(event);
  if (event.kind == kEventKeyDown && MultiPanelSplitKey(this, event.keyWord())) UiEventClear(event, this);
}

void MultiPanelWindow::Relayout() {
  if (LayoutHasPreset(*layout)) MultiPanelRelayout(this, false);
}

void MultiPanelWindow::RequestClosePanel(PanelWindow* panel, uintptr_t info) {
  if (Desktop* desktop = CurrentDesktop()) desktop->PostClosePanel(panel, info);
}

bool MultiPanelWindow::IdleStep() {
  if (pendingChange) {
    pendingChange = false;
    MultiPanelApplySplits(this, pendingIndex, pendingState, true, true);
  }
  bool worked = false;
  for (PanelWindow* panel : slots)
    if (panel && panel->PanelIdle()) worked = true;
  return worked;
}

bool MultiPanelWindow::ShowWindow() {
  if (Desktop* desktop = CurrentDesktop()) {
    DesktopSwitchToWindow(desktop, this);
    return true;
  }
  ViewSetVisible(this, true);
  WindowSelect(this);
  return true;
}

void MultiPanelSetTitle(MultiPanelWindow* window, const char16_t* text) {
  window->tabTitle[0] = 0;
  if (text) WStrLCopy(window->tabTitle, text, kTabTitleMax);
  ViewRedraw(window);
  if (Desktop* desktop = CurrentDesktop()) DesktopUpdateTabTitle(desktop, window);
}

bool MultiPanelIsActive(const MultiPanelWindow* window) {
  Desktop* desktop = CurrentDesktop();
  return desktop && DesktopActiveWindow(desktop) == window && ViewIsEnabledChain(window);
}

}  // namespace zova
