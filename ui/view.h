#pragma once
// Views: every visible thing of the text interface is a View, a rectangle in
// its owner's coordinates that may own subviews (index 0 front-most). There
// is one tree; its root is the screen view (ScreenRoot), which holds the
// desktop and the pop-up windows.
#include <cstdint>

#include "base/command_payload.h"
#include "base/dyn_array.h"
#include "base/msgtext.h"
#include "ui/rect.h"

namespace zova {

class Canvas;
struct UiEvent;

// State bits.
constexpr uint16_t kStateVisible = 0x001;
constexpr uint16_t kStateCursor = 0x002;  // shows a text cursor
constexpr uint16_t kStateActive = 0x010;
constexpr uint16_t kStateSelected = 0x020;  // it is its owner's current subview
constexpr uint16_t kStateFocused = 0x040;   // on the focus chain from the root
constexpr uint16_t kStateDragging = 0x080;
constexpr uint16_t kStateDisabled = 0x100;
constexpr uint16_t kStateModal = 0x200;      // a window runs modally
constexpr uint16_t kStateModalWait = 0x400;  // waiting in UiModalGetEvent
constexpr uint16_t kStateExposed = 0x800;    // it and all its owners are visible

// Option bits.
constexpr uint16_t kOptHScrollBar = 0x001;
constexpr uint16_t kOptVScrollBar = 0x002;
constexpr uint16_t kOptTransparent = 0x008;
constexpr uint16_t kOptRepaintAtOnce = 0x010;
constexpr uint16_t kOptTitleRow = 0x020;
constexpr uint16_t kOptMenuRow = 0x040;
constexpr uint16_t kOptFrame = 0x080;
constexpr uint16_t kOptShadow = 0x100;
constexpr uint16_t kOptDialogPalette = 0x200;
constexpr uint16_t kOptOpenTop = 0x400;

// options2 bits.
constexpr uint16_t kOpt2Selectable = 0x001;
constexpr uint16_t kOpt2TopOnSelect = 0x002;
constexpr uint16_t kOpt2NoMouseSelect = 0x040;
constexpr uint16_t kOpt2StayOnTop = 0x100;

// Docking inside the owner's client area.
enum Anchor : uint32_t {
  kAnchorFree = 0,
  kAnchorTop = 1,
  kAnchorBottom = 2,
  kAnchorLeft = 3,
  kAnchorRight = 4,
  kAnchorBottomFrame = 5,  // bottom row including the frame row
  kAnchorRightFrame = 6,   // right column including the frame column
  kAnchorFill = 7,
};

// How a free view follows its owner's resizing.
constexpr uint32_t kGrowKeepLeft = 1;
constexpr uint32_t kGrowKeepTop = 2;
constexpr uint32_t kGrowRight = 4;
constexpr uint32_t kGrowBottom = 8;

// dragMode bits.
constexpr uint8_t kDragMove = 1;
constexpr uint8_t kDragResize = 2;
constexpr uint8_t kDragNone = 32;

constexpr int32_t kMaxSubviews = 512;
constexpr int32_t kSubviewStep = 8;  // the subview array grows and shrinks in these steps
constexpr int32_t kMaxViewWidth = 256;

// Frame parts of ViewFramePartRect.
enum FramePart : int {
  kPartExtent = 0,
  kPartTopLeft = 1,
  kPartTopRight = 2,
  kPartBottomLeft = 3,
  kPartBottomRight = 4,
  kPartTopEdge = 5,
  kPartLeftEdge = 6,
  kPartRightEdge = 7,
  kPartBottomEdge = 8,
  kPartTitleRow = 9,
  kPartMenuRow = 10,
  kPartAllFrame = 31,
};

class View {
 public:
  explicit View(const Rect& bounds);
  // Removes the view from its owner and destroys its subviews, last first.
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual void Draw(Canvas& canvas);
  virtual void SetBounds(const Rect& bounds);
  virtual intptr_t HandleCommand(uint16_t command, uintptr_t info);
  virtual void OnEvent(UiEvent& event);
  virtual void HandleEvent(UiEvent& event);
  virtual void FocusNotify(uint16_t code);
  virtual void OnFocusChange(bool gained);
  virtual void OnEnableChange(bool enabled);
  virtual void SetEnabled(bool enable);
  virtual void OnTimer(uint32_t id);
  virtual void GetSizeLimits(Point& min, Point& max);
  virtual uint32_t DataSize();
  virtual void GetData(void* record);
  virtual void SetData(const void* record);
  virtual bool Valid(uint16_t command);
  virtual bool SetText(TextArg text, bool wide);
  virtual void Setup();
  virtual void BeforeClose();
  virtual void AfterClose();
  virtual void GetClientRect(Rect& out);

  int32_t Count() const { return subviews_.Count(); }
  View* Subview(int32_t index) const;

  uint8_t tag = 1;  // 0: stands for a window of its own
  uint16_t eventMask = 0;
  uint16_t state = kStateVisible;
  Point cursor;
  View* owner = nullptr;
  uint16_t options = 0;
  uint32_t anchor = kAnchorFree;
  uint16_t options2 = 0;
  uint8_t dragMode = kDragNone;
  uint16_t helpId = 0;
  Point origin;
  Point size;
  View* current = nullptr;
  uint32_t spare1 = 0;
  View* linkedWindow = nullptr;
  Rect invalid;
  int32_t redrawLock = 0;
  uint8_t style = 0;
  uint32_t grow = 0;
  uint32_t spare2 = 0;
  int32_t iterationLock = 0;

 private:
  friend bool GroupInsertAt(View* group, View* view, View* before);
  friend void GroupRemove(View* group, View* view);
  friend void GroupReorder(View* group, View* view, View* before);
  DynArray subviews_;
};

// Every control class derives from Control, so code can tell controls from
// other views by class.
class Control : public View {
 public:
  using View::View;
};

// A control's notices to its owner (ViewNotifyOwner) carry the control; the
// questions whether a panel may be replaced or a device let go, and the word
// that a device's changes are about to be finished, carry the view that asks.
template <>
struct CommandPayload<kCmdValueChanged> { using Type = View; };
template <>
struct CommandPayload<kCmdTextChanged> { using Type = View; };
template <>
struct CommandPayload<kCmdListFocusChanged> { using Type = View; };
template <>
struct CommandPayload<kCmdBoundsChanged> { using Type = View; };
template <>
struct CommandPayload<kCmdMayReplacePanel> { using Type = View; };
template <>
struct CommandPayload<kCmdDevicesGo> { using Type = View; };
template <>
struct CommandPayload<kCmdChangesFinishing> { using Type = View; };

// Passes a payload straight to the view's command handler.
template <uint16_t Command>
intptr_t ViewHandleCommand(View* view, PayloadType<Command>* payload) {
  return view->HandleCommand(Command, PayloadInfo<Command>(payload));
}

// `before` of the insertion and reorder operations: nullptr is the front,
// kViewBack the back (it is only compared, never followed).
inline View* const kViewBack = reinterpret_cast<View*>(~uintptr_t(0));

// Construction and closing.
void ViewClose(View* view);  // BeforeClose, removal, AfterClose
// Removes the view and frees it.
void ViewDestroy(View* view);

// Geometry.
void ViewGetBounds(const View* view, Rect& out);
void ViewGetExtent(const View* view, Rect& out);
int32_t ViewWidth(const View* view);
Rect ViewBounds(const View* view);
Rect ViewExtent(const View* view);
void ViewMakeLocal(const View* view, Point screen, Point& out);
void ViewMakeGlobal(const View* view, Point local, Point& out);
void ViewMakeGlobalPoint(const View* view, Point& point);
// The client rect without the frame, title and menu rows, less the docked
// subviews: none, all, or only those behind `behind`.
enum class DockCut { kNone, kAll };
void GroupClientArea(const View* view, DockCut cut, Rect& rect);
void GroupClientArea(const View* view, const View* behind, Rect& rect);
void GroupClientRect(const View* view, DockCut cut, Rect& out);
void GroupClientRect(const View* view, const View* behind, Rect& out);
void ViewFramePartRect(const View* view, int part, Rect& out);
int ViewFramePartAt(const View* view, Point point);

// Tree operations.
bool GroupInsertAt(View* group, View* view, View* before);
View* GroupInsert(View* group, View* view);
bool GroupInsertShow(View* group, View* view, View* before);
View* GroupAdd(View* group, View* view);
inline View* GroupAddView(View* group, View* view) { return GroupAdd(group, view); }
void DesktopInsert(View* view);
void GroupRemove(View* group, View* view);
void ViewRemoveFromOwner(View* view);
void GroupReorder(View* group, View* view, View* before);
void ViewBringToFront(View* view);
void ViewSelectFront(View* view, bool front);
void ViewFocusFront(View* view);
int32_t ViewIndexOf(const View* group, const View* view);
// Calls test on each subview from the front under the iteration lock; the
// first subview it accepts, or null.
template <class Test>
View* ViewForEachUntil(View* group, Test&& test);
// The view is the root or reachable from it. Compares pointers only, so a
// pointer to a freed view is answered safely.
bool ViewIsInTree(const View* view);
template <class Fn>
intptr_t ViewCallIfInTree(View* view, Fn&& fn) {
  return ViewIsInTree(view) ? fn(view) : 0;
}

// Showing, hiding and bounds.
void ViewSetVisible(View* view, bool visible);
inline void ViewSetVisibleCore(View* view, bool visible) { ViewSetVisible(view, visible); }
void ViewHide(View* view);
void GroupShowChild(View* group, View* view, bool select);
void ViewMoveTo(View* view, int32_t x, int32_t y);
void ViewLocate(View* view, Rect rect);
void ViewGrowBounds(View* view, int32_t dax, int32_t day, int32_t dbx, int32_t dby);

// The record message 264 carries to the owner, which may change the rect.
struct BoundsRequest {
  View* view;
  Rect rect;
};
// The layout of the subviews when a view's bounds change.
struct LayoutRecord {
  Rect outer;  // the new extent
  Rect free;   // what is left for the docked subviews laid out so far
  int32_t dx;  // change of client width and height
  int32_t dy;
};
// Sets the bounds and lays out the subviews.
void ViewApplyBounds(View* view, const Rect& rect);
void ViewRelayout(View* child, LayoutRecord& layout);
void GroupResizeDocked(View* group, View* child, Rect rect);

// Data.
int32_t ViewGetValue(View* view);
bool ViewSetValue(View* view, int32_t value);

// Uses the dialog colour set: the view or an owner has kOptDialogPalette.
bool ViewUsesDialogPalette(const View* view);
bool ViewHasShadow(const View* view);

// Iteration guard: the subview array stays put while one is alive.
class IterationLock {
 public:
  explicit IterationLock(View* group);
  ~IterationLock();
  IterationLock(const IterationLock&) = delete;
  IterationLock& operator=(const IterationLock&) = delete;

 private:
  View* group_;
};

template <class Test>
View* ViewForEachUntil(View* group, Test&& test) {
  IterationLock lock(group);
  for (int32_t i = 0; i < group->Count(); ++i)
    if (View* v = group->Subview(i); test(v)) return v;
  return nullptr;
}

}  // namespace zova
