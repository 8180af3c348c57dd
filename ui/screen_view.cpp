#include "ui/screen_view.h"

#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "base/screen.h"

namespace zova {
namespace {

constexpr uint16_t kRootState = kStateVisible | kStateSelected | kStateFocused | kStateExposed;
constexpr uint32_t kRootBackground = 0x00;

bool g_initialised = false;
Rect g_screenArea;

}  // namespace

ScreenView::ScreenView() : View(Rect{}) {}

void ScreenView::Draw(Canvas& canvas) { CanvasClearRect(canvas, canvas.LocalClip(), kRootBackground); }

void ScreenView::SetBounds(const Rect& bounds) {
  const Point old = size;
  View::SetBounds(bounds);
  g_screenArea.b.x += size.x - old.x;
  g_screenArea.b.y += size.y - old.y;
  for (int32_t i = 0; i < Count(); ++i) ViewSendCommand(Subview(i), kCmdScreenSizeChanged, 0);
}

void ScreenView::GetClientRect(Rect& out) {
  View::GetClientRect(out);
  RectIntersect(out, g_screenArea);
}

View* ScreenRoot() {
  // The root lives for the whole run.
  static ScreenView* root = new ScreenView;
  return root;
}

Rect& ScreenAreaRect() { return g_screenArea; }

void ScreenViewInit() {
  View* root = ScreenRoot();
  const Rect screen = MakeRect(0, 0, ScreenColumns(), ScreenRows());
  root->origin = screen.a;
  root->size = {screen.b.x, screen.b.y};
  root->state = kRootState;
  root->options = kOptRepaintAtOnce;
  root->options2 = 0;
  root->invalid = Rect{};
  ScreenUpdateFlushAll(false);
  g_screenArea = screen;
  g_initialised = true;
}

void ScreenViewDone() { g_initialised = false; }

bool UiInitialised() { return g_initialised; }

void ScreenRefreshAll() {
  View* root = ScreenRoot();
  ScreenReset();
  ViewRedraw(root);
  if (View* front = root->Subview(0)) ViewRedraw(front);
  root->SetBounds(MakeRect(0, 0, ScreenColumns(), ScreenRows()));
}

}  // namespace zova
