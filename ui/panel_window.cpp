/*
 * Gives a panel its place in a host window: bounds, caption, mark, focus and closing. The
 * constructor takes the bounds from the host and adds two scroll bars; PanelWindowShow then puts
 * the panel into its linked window and runs Setup. BeforeClose detaches the panel and clears host,
 * so the destructor does not remove it a second time. Many virtual methods here are plain defaults
 * for derived panels to override.
 */
#include "ui/panel_window.h"

#include <algorithm>

#include "base/strings.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/desktop.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/multi_panel.h"
#include "ui/scroll_bar.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint8_t kPanelWindowFlags = kWinTitleWide | kWinClosable | kWinResizable | kWinMovable;
constexpr uint16_t kPanelHBarFlags = kBarListFrame | kBarHorizontal;
constexpr uint16_t kPanelVBarFlags = kBarListFrame | kBarCorner;
constexpr int kColorCaptionMarked = 31;
constexpr int kColorCaption = 28;

MultiPanelWindow* HostFor(MultiPanelWindow* host, DeviceObject* device) {
  return host ? host : MultiPanelWindowNew(device, nullptr, -1);
}

Rect HostPanelArea(MultiPanelWindow* host) {
  Rect area;
  MultiPanelClientArea(host, host->layout, area);
  return area;
}

// The margin is three cells for a caption of whatever length. A mark of 1 also colours the title,
// while Draw highlights the caption for a mark above 0.
void RefreshFrameColours(PanelWindow* panel) {
  panel->titleMargin = panel->caption[0] ? kPanelCaptionMax : 0;
  panel->titleColorOverride = panel->mark == 1 ? ColorText(ColorGet(kColorCaptionMarked)) : 0;
  ViewInvalidatePart(panel, kPartTitleRow);
}

}  // namespace

bool PanelOwnedObject::Query() { return false; }

// The host must exist before the Window base can take its bounds from it, so it is found or made
// here once and handed to the private constructor.
PanelWindow::PanelWindow(MultiPanelWindow* hostWindow, uint32_t kind, DeviceObject* device, PanelOwnedObject* owned)
    : PanelWindow(HostTag{}, HostFor(hostWindow, device), kind, owned) {}

PanelWindow::PanelWindow(HostTag, MultiPanelWindow* hostWindow, uint32_t kind, PanelOwnedObject* owned)
    : Window(HostPanelArea(hostWindow), 0, kPanelWindowFlags, kind), host(hostWindow), ownedObject(owned) {
  linkedWindow = host;
  hBar = ViewAddScrollBar(this, kPanelHBarFlags);
  vBar = ViewAddScrollBar(this, kPanelVBarFlags);
  options |= kOptOpenTop;
}

PanelWindow::~PanelWindow() {
  delete ownedObject;
  ownedObject = nullptr;
  // Skipped after BeforeClose, which has already detached the panel.
  if (host) MultiPanelRemovePanel(host, this, false, false);
  ViewDestroy(attachedView);
  attachedView = nullptr;
}

void PanelWindow::Draw(Canvas& canvas) {
  // The frame is drawn first, since the caption overwrites part of its top row.
  Window::Draw(canvas);
  if (!caption[0]) return;
  Rect row = MakeRect(1, 0, 1 + titleMargin, 1);
  RectIntersect(row, canvas.LocalClip());
  if (RectIsEmpty(row)) return;
  canvas.attribute = ColorText(ColorGet(mark > 0 ? kColorCaptionMarked : kColorCaption));
  CanvasDrawText(canvas, MakeRect(1, 0, 1 + titleMargin, 1), caption, false, false, -1);
}

void PanelWindow::SetBounds(const Rect& bounds) {
  // The two right columns are invalidated at the old size and the frame again at the new one, so
  // the order around View::SetBounds matters.
  ViewInvalidateRect(this, MakeRect(size.x - 2, 0, size.x, size.y));
  View::SetBounds(bounds);
  ViewInvalidatePart(this, kPartAllFrame);
  if (!host || !host->applyingBounds) ViewNotifyOwner(this, kCmdBoundsChanged);
}

void PanelWindow::OnFocusChange(bool gained) {
  Window::OnFocusChange(gained);
  if (gained && CurrentDesktop()) DesktopActivate(CurrentDesktop(), host, this);
}

void PanelWindow::BeforeClose() {
  if (attachedView) attachedView->BeforeClose();
  if (!host) return;
  MultiPanelDetach(host, this);
  host = nullptr;
}

void PanelWindow::GetTitle(char16_t* buffer, int maxChars) {
  // A maxChars of 0 still writes the terminator, so the buffer needs room for one character.
  if (maxChars >= 0) buffer[0] = 0;
}

bool PanelWindow::CloseContent(int32_t&) { return true; }
void PanelWindow::ReopenContent(int32_t) {}
void PanelWindow::IndicatorChanged(bool) {}
bool PanelWindow::GoBack() { return false; }
bool PanelWindow::FocusStep(bool, bool, bool) { return false; }
void PanelWindow::SelectPanel() { ViewSelectFront(this, true); }

void PanelWindow::GetMinSize(bool, int32_t& width, int32_t& height, int32_t& preferredWidth) {
  width = height = preferredWidth = 0;
}

Menu* PanelWindow::GetMenu() { return nullptr; }
void PanelWindow::PanelMenuState(Menu*, bool) {}
bool PanelWindow::CanFocus() { return true; }

bool PanelWindow::Activate() {
  if (!host || !CanFocus()) return false;
  Desktop* desktop = CurrentDesktop();
  // Without a desktop there is nothing to switch, which counts as success.
  if (!desktop) return true;
  if (!DesktopCanSwitch(desktop, this)) return false;
  return DesktopSwitchTo(desktop, host, this);
}

bool PanelWindow::IsContentPanel() { return PanelWindowIsContent(this); }
bool PanelWindow::PanelIdle() { return false; }
uint32_t PanelWindow::GetHintMask() { return 0; }

void PanelWindowShow(PanelWindow* panel) {
  if (View* target = panel->linkedWindow) {
    panel->state &= ~kStateVisible;
    // A panel with another owner leaves it before it is added here; Setup runs last, when the
    // panel has its owner.
    if (panel->owner != target) {
      ViewRemoveFromOwner(panel);
      GroupAddView(target, panel);
    }
  }
  panel->Setup();
}

void PanelWindowActivate(PanelWindow* panel) {
  if (panel->isButtonBar || panel->noFocus) return;
  if (panel->host) MultiPanelTitleFromPanel(panel->host, panel);
  RefreshFrameColours(panel);
}

void PanelWindowSetMark(PanelWindow* panel, int32_t mark, bool redraw) {
  panel->mark = mark;
  if (redraw) RefreshFrameColours(panel);
}

// Neither repaints nor updates titleMargin; PanelWindowSetMark with redraw does, and so does
// PanelWindowActivate for a content panel.
void PanelWindowSetCaption(PanelWindow* panel, const char* caption) {
  StrLCopyCount(panel->caption, caption ? caption : "", kPanelCaptionMax);
}

void PanelWindowMinSize(PanelWindow* panel, bool withPreferred, int32_t& width, int32_t& height,
                        int32_t& preferredWidth) {
  width = height = preferredWidth = 0;
  panel->GetMinSize(withPreferred, width, height, preferredWidth);
  // The frame and the attached row are added before the floor of 10 by 5 applies: a 20 by 1
  // content with both needs 22 by 4, raised to 22 by 5. preferredWidth comes back without the
  // frame.
  if (panel->options & kOptFrame) {
    width += 2;
    height += 2;
  }
  if (panel->attachedView) ++height;
  if (panel->isButtonBar || panel->noFocus) return;
  width = std::max(width, kPanelMinWidth);
  height = std::max(height, kPanelMinHeight);
}

bool PanelWindowHostActive(const PanelWindow* panel) { return panel->host && MultiPanelIsActive(panel->host); }

View* PanelWindowDialogOwner(PanelWindow* panel) { return ViewTopWindow(panel->host); }

bool PanelSendCommand(PanelWindow* panel, uint16_t command, uintptr_t info) {
  return panel->HandleCommand(command, info) == 0;
}

DeviceObject* PanelWindowHostSource(const PanelWindow* panel) { return panel->host ? panel->host->device : nullptr; }

bool PanelWindowIsContent(const PanelWindow* panel) { return !panel->isButtonBar && !panel->noFocus; }

// kOptFrame goes too, so PanelWindowMinSize then adds no border.
void ViewClearOptions(View* view) { view->options = 0; }

}  // namespace zova
