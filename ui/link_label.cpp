#include "ui/link_label.h"

#include <cstring>

#include "base/console_events.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/modal.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kLinkEventMask = kEventMouseDown | kEventMouseMove | kEventKeyDown | kEventBroadcast;
constexpr uint16_t kLinkOptions2 = kOpt2Selectable | kOpt2NoMouseSelect;
constexpr int kColorLinkActive = 16;
constexpr uint8_t kLinkForeground = 0x01;  // blue
constexpr TextArg kCommandLimit = 0x10000;
constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyF10 = 0x4400;
constexpr uint16_t kKeyMenu = 0x5D00;
constexpr int16_t kMenuFirstText = 1;
constexpr int16_t kMenuSecondText = 2;

bool SameText(TextArg a, TextArg b) {
  if (a == b) return true;
  if (!a || !b || TextArgIsId(a) || TextArgIsId(b)) return false;
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

bool Inside(const View* view, Point screen) {
  Point local;
  ViewMakeLocal(view, screen, local);
  return RectContainsPoint(ViewExtent(view), local);
}

}  // namespace

LinkLabel::LinkLabel(const Rect& bounds, TextArg caption, bool wide, TextArg act, TextArg second)
    : StaticText(bounds, caption ? caption : act, caption ? wide : false, 0),
      action(act),
      secondAction(second),
      activeColour(ColorText(ColorGet(kColorLinkActive)) | kAttrKeepBackground),
      normalColour((ColorText(ColorGet(kColorDialogText)) & 0xF0) | kLinkForeground),
      actionIsCommand(act < kCommandLimit) {
  eventMask = kLinkEventMask;
  options2 |= kLinkOptions2;
}

LinkLabel::~LinkLabel() {
  if (UiMouseCapture() == this) UiSetMouseCapture(this, false);
}

void LinkLabel::Draw(Canvas& canvas) {
  canvas.attribute = Highlighted() ? activeColour : normalColour;
  canvas.hotKeyAttr = uint8_t(canvas.attribute);
  bool wide = textWide;
  const void* shown = text ? TextResolve(text, &wide) : nullptr;
  Rect client;
  GetClientRect(client);
  if (!shown) {
    CanvasClearRect(canvas, client, canvas.attribute);
    return;
  }
  TextDraw d;
  d.text = shown;
  d.wide = wide;
  d.hotKeys = actionIsCommand;
  CanvasDrawTextEx(canvas, MakeRect(client.a.x, client.a.y, client.b.x, client.a.y + 1), d, nullptr);
}

void LinkLabel::SetDefault(bool on) {
  if (isDefault == on) return;
  ViewMessageOwnerEx(this, kEventBroadcast, on ? kBcIsDefault : kBcNotDefault, uintptr_t(this));
  isDefault = on;
  ViewRedraw(this);
}

// While pressed the other buttons of the group are blocked.
void LinkLabel::SetPressed(bool on) {
  if (pressed == on) return;
  pressed = on;
  ViewMessageOwnerEx(this, kEventBroadcast, on ? kBcPressed : kBcReleased, uintptr_t(this));
  ViewRedraw(this);
}

void LinkLabel::Activate() {
  if (actionIsCommand) {
    ViewNotifyOwner(this, uint16_t(action));
    return;
  }
  Point below;
  ViewMakeGlobal(this, Point{0, 1}, below);
  OpenMenu(below);
}

// Offers the link text (and the second one); the choice does nothing more.
void LinkLabel::OpenMenu(Point screen) {
  if (actionIsCommand) return;
  Menu* menu = MenuNew();
  if (!menu) return;
  MenuAddItem(menu, action, kMenuFirstText);
  if (secondAction && !SameText(secondAction, action)) MenuAddItem(menu, secondAction, kMenuSecondText);
  PopupMenuRunAt(this, screen, menu);
  MenuFree(menu);
}

void LinkLabel::Hover(UiEvent& event) {
  const Point at{event.column(), event.row()};
  if (Inside(this, at)) {
    if (!pressed && !blocked) {
      SetPressed(true);
      UiSetMouseCapture(this, true);
    }
    UiEventClear(event, this);
    return;
  }
  if (!pressed) return;
  SetPressed(false);
  UiSetMouseCapture(this, false);
  // The view below gets the move it would have had.
  UiEvent again = event;
  UiEventClear(event, this);
  EventPost(again);
}

void LinkLabel::TrackClick(const UiEvent& down) {
  SetPressed(true);
  UiEvent e;
  while (UiModalGetEvent(this, e, kEventMouseUp | kEventMouseMove, true)) {
    const Point at{e.column(), e.row()};
    if (!Inside(this, at)) break;  // leaving cancels the click
    if (e.kind != kEventMouseUp) continue;
    // The press ends before the action runs, so the others are unblocked.
    SetPressed(false);
    UiSetMouseCapture(this, false);
    if (down.buttons() & 1)
      Activate();
    else
      OpenMenu(at);
    return;
  }
  SetPressed(false);
  UiSetMouseCapture(this, false);
}

void LinkLabel::OnBroadcast(UiEvent& event) {
  const bool fromOther = event.info() != uintptr_t(this);
  switch (event.code()) {
    case kBcPressDefault:
      if (Highlighted()) {
        UiEventClear(event, this);
        Activate();
      }
      break;
    case kBcIsDefault:
      if (fromOther) SetDefault(false);
      break;
    case kBcPressed:
      if (fromOther) {
        blocked = true;
        ViewRedraw(this);
      }
      break;
    case kBcReleased:
      if (!fromOther) break;
      blocked = false;
      if (pressed) {
        pressed = false;
        UiSetMouseCapture(this, false);
      }
      ViewRedraw(this);
      break;
    default:
      break;
  }
}

void LinkLabel::OnEvent(UiEvent& event) {
  switch (event.kind) {
    case kEventMouseMove:
      Hover(event);
      break;
    case kEventMouseDown: {
      if (!Inside(this, {event.column(), event.row()})) break;
      const UiEvent down = event;
      UiEventClear(event, this);
      TrackClick(down);
      break;
    }
    case kEventKeyDown: {
      if (blocked) break;
      const uint16_t key = event.keyWord();
      if (key == kKeySpace) {
        UiEventClear(event, this);
        Activate();
      } else if (key == kKeyF10 || key == kKeyMenu) {
        UiEventClear(event, this);
        Point below;
        ViewMakeGlobal(this, Point{0, 1}, below);
        OpenMenu(below);
      }
      break;
    }
    case kEventBroadcast:
      OnBroadcast(event);
      break;
    default:
      break;
  }
}

void LinkLabel::OnFocusChange(bool gained) {
  if (pressed) {
    SetPressed(false);
    UiSetMouseCapture(this, false);
  }
  SetDefault(gained);
  ViewRedraw(this);
}

}  // namespace zova
