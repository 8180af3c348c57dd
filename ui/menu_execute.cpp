#include <algorithm>

#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "base/console_events.h"
#include "ui/screen_access.h"

namespace zova {
namespace {

constexpr uint16_t kPendingScrollUp = 0x20;
constexpr uint16_t kPendingScrollDown = 0x21;
constexpr uint16_t kPendingOpen = 0x30;
constexpr int32_t kLongDelayMs = 500;
constexpr int32_t kShortDelayMs = 1;
constexpr uint32_t kRearmGuardMs = 1000;
constexpr uint16_t kMouseEvents = kEventMouseDown | kEventMouseUp | kEventMouseMove | kEventMouseAuto;

class MenuRun {
 public:
  MenuRun(const Rect& bounds, Menu* menu, bool horizontal, UiEvent& event, View* owner)
      : menu_(menu), bounds_(bounds), horizontal_(horizontal), event_(event), owner_(owner),
        bar_(menu->style == kMenuStyleBar) {}

  int16_t Run();

 private:
  // Level 0 is the root box, or the bar itself (no box).
  Menu* LevelMenu(int level) const { return level == 0 && bar_ ? menu_ : levels_[level]->menu; }
  bool LevelHorizontal(int level) const { return level == 0 && bar_; }
  Rect LevelArea(int level) const;
  Rect ItemScreenRect(int level, const MenuItem* item) const;
  MenuItem* ItemAt(int level, Point p) const;
  void SetCurrent(int level, MenuItem* item);

  bool OpenBox(Menu* submenu, const Rect& anchor, bool belowBar);
  void CloseDeeper(int level);
  void OpenItem(int level, MenuItem* item);
  void Realign(int below);
  void Arm(uint16_t code, void* target, int32_t delayMs);
  void StopTimer();
  void PostOpen(MenuItem* item);

  int16_t HandleAt(int level, UiEvent& event);
  int16_t HandleMouse(int level, UiEvent& event);
  int16_t HandleKey(int level, UiEvent& event);
  void HandleTimer(int level, UiEvent& event);
  MenuItem* Step(int level, bool forward);

  Menu* menu_;
  Rect bounds_;
  bool horizontal_;
  UiEvent& event_;
  View* owner_;
  bool bar_;
  MenuBox* levels_[kMenuMaxSubmenuLevels + 1] = {};
  int count_ = 0;  // open submenu levels
  int32_t timer_ = 0;
  uint16_t pendingCode_ = 0;
  void* pendingTarget_ = nullptr;
  uint32_t armedAt_ = 0;
  Point mouseAtArm_;
  bool startedByMouseDown_ = false;
};

Rect MenuRun::LevelArea(int level) const {
  if (LevelHorizontal(level)) return bounds_;
  const MenuBox* box = levels_[level];
  return ViewBounds(box);
}

Rect MenuRun::ItemScreenRect(int level, const MenuItem* item) const {
  Rect r = bounds_;
  if (LevelHorizontal(level)) {
    MenuItemRect(menu_, item, r, true);
    return r;
  }
  MenuBox* box = levels_[level];
  box->ItemRect(item, r);
  if (!RectIsEmpty(r)) RectMove(r, box->origin.x, box->origin.y);
  return r;
}

MenuItem* MenuRun::ItemAt(int level, Point p) const {
  for (MenuItem* item = LevelMenu(level)->first; item; item = item->next)
    if (!item->IsSeparator() && RectContainsPoint(ItemScreenRect(level, item), p)) return item;
  return nullptr;
}

void MenuRun::SetCurrent(int level, MenuItem* item) {
  if (!LevelHorizontal(level)) {
    levels_[level]->SetCurrentItem(item);
    return;
  }
  MenuItem* old = MenuCurrentItem(menu_);
  if (old == item) return;
  MenuSetCurrentItem(menu_, item);
  if (old) UiMessage(owner_, kEventMessage, kViewMsgMenuItemRedraw, reinterpret_cast<uintptr_t>(old));
  if (item) UiMessage(owner_, kEventMessage, kViewMsgMenuItemRedraw, reinterpret_cast<uintptr_t>(item));
}

bool MenuRun::OpenBox(Menu* submenu, const Rect& anchor, bool belowBar) {
  const int level = bar_ || levels_[0] ? count_ + 1 : 0;
  if (level > kMenuMaxSubmenuLevels) return false;
  MenuBox* box = new MenuBox(Rect{}, submenu);
  Rect screen;
  ScreenRoot()->GetClientRect(screen);
  Rect b = MakeRect(0, 0, box->size.x, box->size.y);
  if (belowBar) {
    const int32_t widened = RectWidth(anchor) + 3;
    RectMove(b, anchor.a.x == 0 ? 0 : anchor.a.x - 1, anchor.b.y);
    if (b.b.y > screen.b.y && RectHeight(b) < b.a.y) RectMove(b, 0, anchor.a.y - b.b.y);
    if (b.b.x > screen.b.x) RectMove(b, widened - RectWidth(b), 0);
    if (b.a.x < screen.a.x) RectMove(b, screen.a.x - b.a.x, 0);
  } else {
    RectMove(b, anchor.b.x, anchor.a.y);
    if (b.b.y > screen.b.y) RectMove(b, 0, -(RectHeight(b) - RectHeight(anchor) + 2));
    if (b.a.y < screen.a.y) RectMove(b, 0, screen.a.y - b.a.y);
    if (b.b.x > screen.b.x) {
      const bool fitsLeft = RectWidth(b) <= anchor.a.x;
      if (fitsLeft || b.b.x - RectWidth(anchor) > screen.b.x) {
        RectMove(b, anchor.a.x - b.b.x, 0);
        if (b.a.x < screen.a.x) RectMove(b, screen.a.x - b.a.x, 0);
      } else {
        RectMove(b, screen.b.x - b.b.x, 0);
      }
    }
  }
  ViewLocate(box, b);
  MenuSetCurrentItem(submenu, MenuMarkedItem(submenu));
  GroupAdd(ScreenRoot(), box);
  levels_[level] = box;
  if (level > 0) count_ = level;
  return true;
}

void MenuRun::CloseDeeper(int level) {
  if (count_ <= level) return;
  StopTimer();
  for (int i = count_; i > level; --i) {
    ViewDestroy(levels_[i]);
    levels_[i] = nullptr;
  }
  count_ = level;
}

void MenuRun::Realign(int below) {
  for (int i = 0; i < std::min(below, count_); ++i) {
    const Menu* child = levels_[i + 1]->menu;
    for (MenuItem* item = LevelMenu(i)->first; item; item = item->next)
      if (item->IsSubmenu() && item->submenu == child && MenuCurrentItem(LevelMenu(i)) != item) SetCurrent(i, item);
  }
}

void MenuRun::OpenItem(int level, MenuItem* item) {
  if (!item || !item->IsSubmenu()) {
    CloseDeeper(level);
    return;
  }
  if (count_ > level && levels_[level + 1]->menu == item->submenu) {
    Realign(count_);
    return;
  }
  CloseDeeper(level);
  Rect anchor = ItemScreenRect(level, item);
  const bool horizontal = LevelHorizontal(level);
  if (!horizontal) RectGrow(anchor, 0, 1);
  if (RectIsEmpty(anchor)) anchor = MakeRect(anchor.a.x, anchor.a.y, anchor.a.x, anchor.a.y);
  OpenBox(item->submenu, anchor, horizontal);
}

void MenuRun::StopTimer() {
  if (timer_) TimerStop(timer_);
  timer_ = 0;
  pendingCode_ = 0;
  pendingTarget_ = nullptr;
}

void MenuRun::Arm(uint16_t code, void* target, int32_t delayMs) {
  const uint32_t now = ClockMs();
  if (timer_ && pendingCode_ == code && pendingTarget_ == target && now - armedAt_ < kRearmGuardMs) return;
  StopTimer();
  armedAt_ = now;
  pendingCode_ = code;
  pendingTarget_ = target;
  timer_ = TimerStart(nullptr, kMenuTimerId, delayMs, true);
}

void MenuRun::PostOpen(MenuItem* item) {
  EventPost(MessageEvent<kCmdMenuOpenItem>(kEventCommand, nullptr, item));
}

MenuItem* MenuRun::Step(int level, bool forward) {
  Menu* menu = LevelMenu(level);
  MenuItem* current = MenuCurrentItem(menu);
  // The items in order, to step backwards as well.
  MenuItem* items[kMaxSubviews];
  int n = 0;
  for (MenuItem* item = menu->first; item && n < kMaxSubviews; item = item->next) items[n++] = item;
  if (n == 0) return nullptr;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (items[i] == current) at = i;
  int i = at;
  for (int tries = 0; tries < n; ++tries) {
    i = forward ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
    if (items[i] == current) break;
    if (!items[i]->IsSeparator() && items[i]->Enabled()) return items[i];
  }
  return current;
}

int16_t MenuRun::HandleMouse(int level, UiEvent& event) {
  const Point p{event.column(), event.row()};
  const Rect area = LevelArea(level);
  if (!RectContainsPoint(area, p)) return 0;
  MenuBox* box = LevelHorizontal(level) ? nullptr : levels_[level];
  if (event.kind == kEventMouseWheel) {
    if (box) box->Scroll(false, WheelDelta(event) < 0);
    UiEventClear(event, box);
    return 0;
  }
  if (box && box->CanScroll() && (p.y == area.a.y || p.y == area.b.y - 1)) {
    const bool down = p.y == area.b.y - 1;
    if (event.kind == kEventMouseMove) {
      Arm(down ? kPendingScrollDown : kPendingScrollUp, box->menu, kLongDelayMs);
      mouseAtArm_ = p;
    } else if (event.kind == kEventMouseUp) {
      box->Scroll(true, down);
    } else if (event.kind == kEventMouseAuto) {
      box->Scroll(false, down);
    }
    UiEventClear(event, box);
    return 0;
  }
  if (event.kind == kEventMouseAuto) {
    UiEventClear(event, box);
    return 0;
  }
  Realign(level);
  MenuItem* item = ItemAt(level, p);
  if (!item) {
    if (box && level == count_) SetCurrent(level, nullptr);
    UiEventClear(event, box);
    return 0;
  }
  if (event.kind == kEventMouseDown || event.kind == kEventMouseMove) {
    SetCurrent(level, item);
    if (item->IsSubmenu()) MenuSetMarkedItem(item->submenu, nullptr);
    const bool slow = event.kind == kEventMouseMove && !LevelHorizontal(level);
    Arm(kPendingOpen, item, slow ? kLongDelayMs : kShortDelayMs);
    UiEventClear(event, box);
    return 0;
  }
  UiEventClear(event, box);
  if (!item->Enabled()) return 0;
  if (item->IsCommand()) return item->command;
  MenuSetMarkedItem(item->submenu, nullptr);
  PostOpen(item);
  return 0;
}

int16_t MenuRun::HandleKey(int level, UiEvent& event) {
  const uint16_t key = event.keyWord();
  const bool h = LevelHorizontal(level);
  const bool deepest = level == count_;
  Menu* menu = LevelMenu(level);
  MenuItem* current = MenuCurrentItem(menu);
  const bool opensDown = (h && key == kKeyDown) || (!h && key == kKeyRight);
  if ((key == kKeyEnter || opensDown) && current && current->IsSubmenu() && deepest) {
    PostOpen(current);
    UiEventClear(event, nullptr);
    return 0;
  }
  if ((h && key == kKeyRight) || (!h && key == kKeyDown) || (h && key == kKeyLeft) || (!h && key == kKeyUp)) {
    const bool forward = key == kKeyRight || key == kKeyDown;
    MenuItem* next = Step(level, forward);
    if (next != current) {
      SetCurrent(level, next);
      if (h && count_ > 0) {
        if (!forward && next->IsSubmenu() && !MenuMarkedItem(next->submenu))
          MenuSetMarkedItem(next->submenu, next->submenu->first);
        PostOpen(next);
      }
    }
    UiEventClear(event, nullptr);
    return 0;
  }
  if (key == kKeyEnter && current && current->IsCommand() && current->Enabled()) {
    UiEventClear(event, nullptr);
    return current->command;
  }
  if (key == kKeyEnter || key == kKeyRight || key == kKeyDown || key == kKeyUp) return 0;
  if (key == kKeyLeft) {
    if (!h && level < count_) {
      CloseDeeper(level);
      UiEventClear(event, nullptr);
    }
    return 0;
  }
  MenuItem* hot = MenuFindHotkey(menu, event);
  if (!hot) return 0;
  UiEventClear(event, nullptr);
  if (!hot->Enabled()) return 0;
  if (hot->IsCommand()) return hot->command;
  SetCurrent(level, hot);
  PostOpen(hot);
  return 0;
}

void MenuRun::HandleTimer(int level, UiEvent& event) {
  Menu* menu = LevelMenu(level);
  MenuBox* box = LevelHorizontal(level) ? nullptr : levels_[level];
  if ((pendingCode_ == kPendingScrollUp || pendingCode_ == kPendingScrollDown) && pendingTarget_ == menu && box) {
    const bool down = pendingCode_ == kPendingScrollDown;
    timer_ = 0;
    pendingCode_ = 0;
    const Point mouse = MousePosition();
    if (mouse == mouseAtArm_ && box->Scroll(true, down)) Arm(down ? kPendingScrollDown : kPendingScrollUp, menu, kLongDelayMs);
    UiEventClear(event, box);
    return;
  }
  MenuItem* current = MenuCurrentItem(menu);
  if (pendingCode_ == kPendingOpen && current && pendingTarget_ == current) {
    timer_ = 0;
    pendingCode_ = 0;
    pendingTarget_ = nullptr;
    OpenItem(level, current);
    UiEventClear(event, box);
  }
}

int16_t MenuRun::HandleAt(int level, UiEvent& event) {
  if (EventKindIn(event.kind, kMouseEvents) || event.kind == kEventMouseWheel) return HandleMouse(level, event);
  if (event.kind == kEventKeyDown) return HandleKey(level, event);
  if (event.kind == kEventCommand && event.code() == kCmdMenuOpenItem && !event.target()) {
    MenuItem* item = EventPayload<kCmdMenuOpenItem>(event);
    if (item && MenuCurrentItem(LevelMenu(level)) == item) {
      OpenItem(level, item);
      UiEventClear(event, nullptr);
    }
    return 0;
  }
  if (event.kind == kEventMessage && event.code() == kViewMsgTimer && event.info() == kMenuTimerId && !event.target())
    HandleTimer(level, event);
  return 0;
}

int16_t MenuRun::Run() {
  if (bar_)
    UiMessage(owner_, kEventCommand, kCmdMenuBarOpened, 0);
  else if (!OpenBox(menu_, MakeRect(bounds_.a.x, bounds_.a.y, bounds_.b.x, bounds_.b.y), horizontal_))
    return 0;
  UiEvent& event = event_;
  bool read = event.kind == kEventNone || event.kind == kEventMouseUp;
  startedByMouseDown_ = event.kind == kEventMouseDown;
  int16_t result = 0;
  while (result == 0) {
    if (read && !UiGetEvent(event, true)) break;
    read = true;
    if (event.kind == kEventEndRun) {
      EventPost(event);
      break;
    }
    const bool mouseUp = event.kind == kEventMouseUp;
    for (int level = count_; level >= 0 && result == 0 && event.kind != kEventNone; --level)
      if (level > 0 || bar_ || levels_[0]) result = HandleAt(level, event);
    if (result != 0) break;
    if (event.kind == kEventKeyDown && event.keyWord() == kKeyEsc) {
      if (count_ == 0) break;
      CloseDeeper(count_ - 1);
    } else if (event.kind == kEventMouseDown && !startedByMouseDown_) {
      EventPost(event);
      break;
    } else if (event.kind == kEventMessage) {
      UiRouteEvent(event);
    }
    if (mouseUp) startedByMouseDown_ = false;
  }
  MenuSetMarkedItem(menu_, MenuCurrentItem(menu_));
  CloseDeeper(0);
  StopTimer();
  if (bar_) {
    SetCurrent(0, nullptr);
    UiMessage(owner_, kEventCommand, kCmdMenuBarClosed, 0);
  } else {
    ViewDestroy(levels_[0]);
  }
  return result;
}

}  // namespace

int16_t MenuExecute(const Rect& bounds, Menu* menu, bool horizontal, UiEvent& event, View* owner) {
  if (!menu) return 0;
  MenuRun run(bounds, menu, horizontal, event, owner);
  return run.Run();
}

int16_t PopupMenuRunAt(View* owner, Point point, Menu* menu) {
  UiEvent event;
  return MenuExecute(MakeRect(point.x, point.y, point.x, point.y), menu, false, event, owner);
}

bool PopupMenuRun(View* owner, Point point, Menu* menu, uint32_t flags, uintptr_t info) {
  if (!owner) return false;
  const int16_t command = PopupMenuRunAt(owner, point, menu);
  if (command != 0) {
    if (flags & kPopupSwapCommand)
      UiPostEvent(owner, kEventCommand, uint16_t(info), uintptr_t(uint16_t(command)));
    else
      UiPostEvent(owner, kEventCommand, uint16_t(command), info);
  }
  if (!(flags & kPopupKeepMenu)) MenuFree(menu);
  return true;
}

}  // namespace zova
