#include "ui/view.h"

#include <algorithm>

#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view_state.h"

namespace zova {

View::View(const Rect& bounds) : subviews_(0, kPointerElementSize, uint32_t(kSubviewStep)) {
  origin = bounds.a;
  size = {std::min(RectWidth(bounds), kMaxViewWidth), RectHeight(bounds)};
}

View::~View() {
  ViewRemoveFromOwner(this);
  UiForgetView(this);
  for (int32_t i = Count() - 1; i >= 0; --i) {
    View* child = Subview(i);
    child->owner = nullptr;
    delete child;
  }
  subviews_.DynArraySetCapacity(0);
  current = nullptr;
}

View* View::Subview(int32_t index) const {
  const void* slot = subviews_.DynArrayAt(index);
  return slot ? *static_cast<View* const*>(slot) : nullptr;
}

void View::Draw(Canvas& canvas) {
  CanvasClearRect(canvas, canvas.LocalClip(), ColorBackground(ViewUsesDialogPalette(this)));
}

void View::SetBounds(const Rect& bounds) {
  origin = bounds.a;
  size = {RectWidth(bounds), RectHeight(bounds)};
}

intptr_t View::HandleCommand(uint16_t, uintptr_t) { return 0; }
void View::OnEvent(UiEvent&) {}
void View::HandleEvent(UiEvent& event) { ViewRouteEvent(this, event); }

void View::FocusNotify(uint16_t code) {
  if (code == kViewMsgSelected || code == kViewMsgSelectedByMouse)
    OnFocusChange(true);
  else if (code == kViewMsgUnselected)
    OnFocusChange(false);
}

void View::OnFocusChange(bool) {}
void View::OnEnableChange(bool) {}

void View::SetEnabled(bool enable) {
  if (bool(state & kStateDisabled) != enable) return;
  ViewSetState(this, kStateDisabled, !enable);
  OnEnableChange(enable);
}

void View::OnTimer(uint32_t) {}

void View::GetSizeLimits(Point& min, Point& max) {
  min = {1, 1};
  max = {kMaxViewWidth, kMaxViewWidth};
}

uint32_t View::DataSize() { return 0; }
void View::GetData(void*) {}
void View::SetData(const void*) {}
bool View::Valid(uint16_t) { return true; }
bool View::SetText(TextArg, bool) { return false; }
void View::Setup() {}
void View::BeforeClose() {}
void View::AfterClose() {}
void View::GetClientRect(Rect& out) { GroupClientRect(this, DockCut::kNone, out); }

void ViewClose(View* view) {
  view->BeforeClose();
  ViewRemoveFromOwner(view);
  view->AfterClose();
}

void ViewDestroy(View* view) {
  if (!view) return;
  ViewRemoveFromOwner(view);
  delete view;
}

int32_t ViewGetValue(View* view) {
  if (view->DataSize() > sizeof(int32_t)) return 0;
  int32_t value = 0;
  view->GetData(&value);
  return value;
}

bool ViewSetValue(View* view, int32_t value) {
  if (view->DataSize() > sizeof(int32_t)) return false;
  view->SetData(&value);
  return true;
}

bool ViewUsesDialogPalette(const View* view) {
  for (; view; view = view->owner)
    if (view->options & kOptDialogPalette) return true;
  return false;
}

bool ViewHasShadow(const View* view) { return view->options & kOptShadow; }

IterationLock::IterationLock(View* group) : group_(UiInitialised() ? group : nullptr) {
  if (group_) ++group_->iterationLock;
}

IterationLock::~IterationLock() {
  if (group_) --group_->iterationLock;
}

}  // namespace zova
