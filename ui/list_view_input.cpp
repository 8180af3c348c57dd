/*
 * Turns keyboard and mouse events into focus moves, scrolling, marking, tree expansion, header
 * clicks and context menus of a list. ListView::OnEvent passes the event to the scrolling base,
 * then to one handler per kind, whose result says whether the event is cleared. Key handlers work
 * from the focused item, while mouse handlers find theirs with ListHitTest. A press normally stays
 * inside a modal loop until release; the list's tracking field keeps that loop alive, and
 * rightPending leaves the menu to a later mouse-up when no loop ran. Both menu functions end in
 * ListView::ContextMenu.
 */
#include <algorithm>

#include "base/keyboard.h"
#include "ui/events.h"
#include "ui/list_view.h"
#include "ui/modal.h"

namespace zova {
namespace {

constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyIns = 0x5200;
constexpr uint16_t kKeyDel = 0x5300;
constexpr uint16_t kKeyCtrlEnter = kKeyEnter | kKeyCtrl;
constexpr uint16_t kKeyAltEnter = kKeyEnter | kKeyAlt;
constexpr uint16_t kKeyShiftF9 = 0x4303;
constexpr uint16_t kKeyShiftF10 = 0x4403;
constexpr uint16_t kKeyContextMenu = 0x5D00;
// The event kinds the press loop asks for; the release has to be among them, since it is what
// normally ends the loop.
constexpr uint16_t kTrackMask = kEventMouseUp | kEventMouseMove | kEventMouseAuto;
constexpr uint8_t kButtonLeft = 1;
constexpr uint8_t kButtonRight = 2;
constexpr int32_t kContextPointIndent = 8;

// Keypad keys that type a digit with Num Lock on.
bool IsKeypadTyping(const UiEvent& e) {
  // Without a character the same key words are real navigation keys, so only the pair of key and
  // character counts as typing.
  if (e.character() == 0) return false;
  switch (e.keyWord()) {
    case kKeyHome: case kKeyUp: case kKeyPgUp: case kKeyLeft: case kKeyRight:
    case kKeyEnd: case kKeyDown: case kKeyPgDn: case kKeyIns: case kKeyDel: return true;
    default: return false;
  }
}

// The focus a navigation key asks for; -2 when the key is no navigation key,
// -1 when it moves nothing.
int32_t NavigationTarget(ListView* list, uint16_t key) {
  // With Shift, a key at the edge returns the edge item again instead of -1, so the focus call is
  // repeated and the owner is notified anew. With 100 items and focus 99, Down gives -1 and
  // Shift+Down gives 99.
  const int32_t f = list->focused;
  const int32_t n = list->count;
  const bool shift = key & kKeyShift;
  const int32_t page = list->pageStep.y;
  switch (key & ~kKeyShift) {
    case kKeyDown: return f + 1 < n ? f + 1 : (shift ? n - 1 : -1);
    case kKeyUp: return f > 0 ? f - 1 : (shift ? 0 : -1);
    default: break;
  }
  // The accepted modifiers are spelled out here: Ctrl+Home is navigation, but Ctrl+PgDn matches no
  // case and yields -2.
  switch (key) {
    case kKeyHome: case kKeyHome | kKeyShift: case kKeyHome | kKeyCtrl:
      return f > 0 || key == (kKeyHome | kKeyShift) ? 0 : -1;
    case kKeyEnd: case kKeyEnd | kKeyShift: case kKeyEnd | kKeyCtrl:
      return f + 1 < n || key == (kKeyEnd | kKeyShift) ? n - 1 : -1;
    case kKeyPgDn: case kKeyPgDn | kKeyShift:
      if (!list->vBar) return -1;
      // A page that would pass the end stops on the last item: with 100 items and a page of 4,
      // focus 1 goes to 5 and focus 97 to 99. A page of zero or less falls through to a single
      // step.
      if (page > 0) return f + page < n ? f + page : (f + 1 < n || shift ? n - 1 : -1);
      return f + 1 < n ? f + 1 : (shift ? n - 1 : -1);
    case kKeyPgUp: case kKeyPgUp | kKeyShift:
      if (!list->vBar) return -1;
      if (page > 0) return f > page ? f - page : (f > 0 || shift ? 0 : -1);
      return f > 0 ? f - 1 : (shift ? 0 : -1);
    default: return -2;
  }
}

// Column flow: a whole item column to the side.
bool ColumnFlowKey(ListView* list, uint16_t key) {
  // One item column holds rows items, so a side step adds or subtracts that many and stops at the
  // ends. With 3 rows and 20 items, Right goes from 0 to 3 and from 19 stays on 19; Left goes from
  // 19 to 16.
  const int32_t f = list->focused;
  const int32_t step = list->rows;
  if ((key & ~kKeyShift) == kKeyRight)
    ListFocusItem(list, step > 0 && f + step < list->count ? f + step : list->count - 1, true);
  else
    ListFocusItem(list, step > 0 && f - step >= 0 ? f - step : 0, true);
  return true;
}

// Row flow: Right expands a tree item and steps into it, else scrolls;
// Left scrolls back, collapses, or goes to the parent.
bool HorizontalKey(ListView* list, uint16_t key) {
  if (!list->HasRowFlowLayout()) return ColumnFlowKey(list, key);
  const int32_t f = list->focused;
  if ((key & ~kKeyShift) == kKeyRight) {
    if (list->IsExpandable(f) && list->ExpandItem(f, kExpand)) {
      // The count is read after ExpandItem, so rows that the expansion added are included.
      if (f + 1 < list->count)
        ListFocusItem(list, f + 1, true);
      else if (key & kKeyShift)
        ListFocusItem(list, list->count - 1, true);
      return true;
    }
    Rect r;
    list->GetClientRect(r);
    // Scrolls only while something is hidden on the right: with the client's right edge at 20 and
    // itemWidth 30, it stops at delta.x 10. The key is consumed even then.
    if (list->delta.x + r.b.x < list->itemWidth) list->ScrollBy(1, 0);
    return true;
  }
  // Scrolling back comes first, so an item collapses or gives way to its parent only once the list
  // is at its left edge.
  if (list->delta.x > 0) {
    list->ScrollBy(-1, 0);
    return true;
  }
  if (list->IsExpandable(f) && list->ExpandItem(f, kCollapse)) return true;
  const int32_t parent = list->ParentItem(f);
  if (parent >= 0) ListFocusItem(list, parent, true);
  return true;
}

// Marking and tree keys: 8, minus, equals, plus, keypad *, Space, keypad
// minus and plus, Ins. The mode an expandable item takes, -1 for none.
int ExpandMode(uint16_t key) {
  // The default answers for any key at all, so callers must have filtered the key with
  // IsMarkingKey first.
  switch (key) {
    case 0x3900: return kExpandToggle;
    case 0x0D00: case 0x0D03: case 0x4E00: return kExpand;
    // Ins has no tree meaning: -1 sends it on to marking even when the item is expandable.
    case 0x5200: return -1;
    default: return kCollapse;
  }
}

bool IsMarkingKey(uint16_t key) {
  switch (key) {
    case 0x0900: case 0x0C00: case 0x0D00: case 0x0D03: case 0x3700: case 0x3900: case 0x4A00: case 0x4E00:
    case kKeyIns: return true;
    default: return false;
  }
}

bool MarkingKey(ListView* list, uint16_t key) {
  const int mode = ExpandMode(key);
  // On an expandable item the key belongs to the tree alone; marking is not tried even if
  // ExpandItem returns false.
  if (mode >= 0 && list->IsExpandable(list->focused)) return list->ExpandItem(list->focused, mode);
  if (!list->MarkKey(list->focused, key)) return false;
  // Ins steps down only after the mark was accepted, so repeated presses mark a run of items; on
  // the last item the focus stays.
  if (key == kKeyIns && list->focused + 1 < list->count) ListFocusItem(list, list->focused + 1, true);
  return true;
}

bool HeaderHotKey(ListView* list, const UiEvent& e) {
  if (e.keyWord() & (kKeyShift | kKeyCtrl)) return false;
  // If two columns share a hot key, the one with the lower index gets the click.
  for (int32_t k = 0; k < list->columnCount; ++k)
    if (list->columns[k].hotKey && HotKeyCharMatch(e, list->columns[k].hotKey)) {
      list->HeaderClicked(k);
      return true;
    }
  return false;
}

bool KeyDown(ListView* list, const UiEvent& e) {
  if (IsKeypadTyping(e)) return false;
  const uint16_t key = e.keyWord();
  // Enter and the menu keys are dealt with before the checks for an empty list or a missing focus,
  // so EnterKey and ContextMenu must cope with both.
  if (key == kKeyEnter || key == kKeyCtrlEnter || key == kKeyAltEnter) return list->EnterKey(key & kKeyModifierMask);
  if (key == kKeyShiftF9 || key == kKeyShiftF10) {
    ListInvokeFocusedItem(list);
    return true;
  }
  const int32_t target = NavigationTarget(list, key);
  const bool horizontal = (key & ~kKeyShift) == kKeyRight || (key & ~kKeyShift) == kKeyLeft;
  const bool marking = IsMarkingKey(key);
  if (target == -2 && !horizontal && !marking) return HeaderHotKey(list, e);
  // In an empty list these keys are reported as not handled, so OnEvent leaves the event
  // uncleared.
  if (list->count <= 0) return false;
  // The first key only sets the focus on item 0, whichever it is; End does not jump and Ins does
  // not mark yet.
  if (list->focused < 0) {
    ListFocusItem(list, 0, true);
    return true;
  }
  if (marking) return MarkingKey(list, key);
  if (horizontal) return HorizontalKey(list, key);
  // A target of -1 moves nothing, yet the key still counts as handled.
  if (target >= 0) ListFocusItem(list, target, true);
  return true;
}

// A left press on the expander box or the mark cells of an item; false when
// the press is elsewhere. *handled tells whether it was taken.
bool PressOnItemBoxes(ListView* list, int32_t item, int32_t x, bool* handled) {
  ListCellInfo info;
  info.request = kCellMarks | kCellIndent | (list->expanders ? kCellState : 0);
  info.item = item;
  info.column = 0;
  list->FillCellInfo(info);
  Rect r;
  list->GetItemRect(item, r);
  // x0 is where the mark cells begin: two cells per indent level, then three for the expander box.
  // With the item's left edge at 0, indent 1 and expanders on, the box covers 2 to 4 and the marks
  // start at 5.
  const int32_t x0 = r.a.x + 2 * info.indent + (list->expanders ? 3 : 0);
  if (list->expanders && x >= x0 - 3 && x < x0) {
    // The box cells of an item without an expander still swallow the press, so it neither focuses
    // nor tracks.
    if (info.expander != kExpanderNone) list->ExpandItem(item, kExpandToggle);
    *handled = true;
    return true;
  }
  if (info.markCount > 0 && x >= x0 && x < x0 + info.markCount) {
    *handled = list->MarkCellsClicked(item);
    return true;
  }
  return false;
}

// What the press looked like when it began. The tracking loop decides by these values, because the
// release event no longer shows which button was held.
struct Press {
  int32_t item;
  int32_t column;  // header column, -1 elsewhere
  bool left, right;
  bool doubleClick;
  uint8_t shift;
};

// Follows the mouse until the button is released: the focus goes to each
// item passed; the release ends a click, a header click or a context menu.
void TrackPress(ListView* list, Press& press) {
  int32_t last = press.item;
  int32_t lastX = 0;
  // The flag is tested anew each round, so a callback that clears it ends the loop; if it is
  // already 0 on entry, the loop is skipped.
  while (list->tracking) {
    UiEvent ev;
    if (!UiModalGetEvent(list, ev, kTrackMask, true)) break;
    if (ev.kind == kEventMouseUp || ev.kind == kEventMouseAuto) list->ShowFocused();
    Point local;
    ViewMakeLocal(list, {ev.column(), ev.row()}, local);
    const int32_t under = ListHitTest(list, local, nullptr);
    last = under;
    lastX = local.x;
    if (ev.kind == kEventMouseUp) {
      // A header press reports the column it began on, wherever the release falls.
      if (press.left && press.column >= 0)
        list->HeaderClicked(press.column);
      else if (press.left)
        list->ItemReleased(last, last >= 0 && list->ItemContainsX(last, lastX), ev.ctrl(), press.shift);
      else if (press.right) {
        list->rightPending = 0;
        ListContextMenuAt(list, {ev.column(), ev.row()});
      }
      break;
    }
    // Neither button is down although no release arrived: tracking stops without a click or a
    // menu.
    if ((ev.buttons() & (kButtonLeft | kButtonRight)) == 0) break;
    // Off the items the focus stays on the last one passed.
    if (under >= 0 && under != list->focused) {
      press.doubleClick = false;
      ListFocusItem(list, under, false);
      if (press.right && list->focused >= 0) list->ItemRightPressed(list->focused);
    }
  }
  list->tracking = 0;
}

bool MouseDown(ListView* list, UiEvent& e) {
  list->rightPending = 0;
  Point local;
  ViewMakeLocal(list, {e.column(), e.row()}, local);
  Rect client;
  list->GetClientRect(client);
  if (!RectContainsPoint(client, local)) return false;
  Press press{};
  press.item = ListHitTest(list, local, &press.column);
  press.left = e.buttons() & kButtonLeft;
  press.right = e.buttons() & kButtonRight;
  press.doubleClick = e.doubleClick();
  press.shift = e.shift();
  // A header press also has no item, so it drops the focus too when clickOutsideDrops is set.
  if (press.item < 0 && list->clickOutsideDrops) ListFocusItem(list, -1, false);
  list->tracking = press.doubleClick ? 0 : 1;
  if (press.item >= 0) {
    // A double click counts only on the item that is already focused.
    if (press.item != list->focused) press.doubleClick = false;
    if (press.left) {
      bool handled = false;
      if (PressOnItemBoxes(list, press.item, local.x, &handled)) {
        // Each early return from here on resets tracking itself, because TrackPress, which
        // otherwise does so, is not reached.
        list->tracking = 0;
        return handled;
      }
      // The focus must move first: the click and double-click hooks below receive no item index.
      ListFocusItem(list, press.item, false);
      if (press.doubleClick) {
        list->ItemDoubleClicked(true, e.ctrl(), e.shift());
        list->tracking = 0;
        return true;
      }
      if (list->ItemClicked(true)) {
        list->tracking = 0;
        return true;
      }
    } else {
      ListFocusItem(list, press.item, false);
      if (press.right && list->focused >= 0) list->ItemRightPressed(press.item);
    }
  }
  // A right double click is not tracked, so the menu is left for MouseUp to open.
  list->rightPending = !list->tracking && press.right ? 1 : 0;
  TrackPress(list, press);
  return true;
}

// Releases are consumed even with nothing pending, such as the one that follows a click on the
// mark cells.
bool MouseUp(ListView* list, const UiEvent& e) {
  if (list->rightPending) {
    list->rightPending = 0;
    ListContextMenuAt(list, {e.column(), e.row()});
  }
  return true;
}

bool KeyUp(ListView* list, const UiEvent& e) {
  if (e.keyWord() != kKeyContextMenu) return false;
  ListInvokeFocusedItem(list);
  return true;
}

}  // namespace

// Returns the item under a point in view coordinates, or -1. Over the header the result is -1 as
// well, and only *column, when asked for, tells the two apart.
int32_t ListHitTest(ListView* list, Point local, int32_t* column) {
  if (column) *column = -1;
  Rect r;
  list->GetClientRect(r);
  if (!RectContainsPoint(r, local)) return -1;
  const int32_t x = local.x - r.a.x;
  const int32_t y = local.y - r.a.y;
  int32_t row = list->delta.y + y;
  // In column flow each item column to the left adds a full set of rows. With itemWidth 8, 3 rows
  // and delta.x 40, x 9 lies in column 49 / 8 = 6, so its top row is item 18.
  if (list->itemColumns > 1 && list->itemWidth > 0)
    row += (list->delta.x + x) / list->itemWidth * list->rows;
  if (list->headerRows > 0) {
    if (y >= list->headerRows) {
      row -= list->headerRows;
    } else {
      row = -1;
      // Column 0 is also the answer to the right of the last column.
      int32_t k = 0;
      // Starting at -delta.x makes the titles scroll along with the items. Unscrolled, with widths
      // 8, 5 and 7, x 10 falls in column 1, which covers 8 to 12.
      for (int32_t i = 0, at = -list->delta.x; i < list->columnCount; at += list->columns[i++].width)
        if (x >= at && x < at + list->columns[i].width) {
          k = i;
          break;
        }
      if (column) *column = k;
    }
  }
  return row >= 0 && row < list->count ? row : -1;
}

void ListInvokeFocusedItem(ListView* list) {
  ListContextRequest request;
  request.hasItem = list->focused >= 0 ? 1 : 0;
  Point point{0, 0};
  if (list->focused >= 0) {
    // The item is scrolled into view before its rectangle is read, so that the menu point lies on
    // a visible row. For a one-row item the half height is 0: in a list at screen x 20, item 1 on
    // row 2 gives the point 28, 2.
    list->MakeItemVisible(list->focused, false);
    Rect r;
    list->GetItemRect(list->focused, r);
    point = {r.a.x + kContextPointIndent, r.a.y + (r.b.y - r.a.y) / 2};
  }
  Point screen;
  ViewMakeGlobal(list, point, screen);
  request.x = screen.x;
  request.y = screen.y;
  list->ContextMenu(request);
}

void ListContextMenuAt(ListView* list, Point screen) {
  ListContextRequest request;
  request.byMouse = 1;
  request.x = screen.x;
  request.y = screen.y;
  if (list->focused >= 0) {
    Point local;
    ViewMakeLocal(list, screen, local);
    Rect r;
    list->GetItemRect(list->focused, r);
    // A click beside the focused item drops the focus. hasItem is set only after this, so the
    // request describes the focus as the menu will find it.
    if (!RectContainsPoint(r, local)) ListFocusItem(list, -1, false);
  }
  request.hasItem = list->focused >= 0 ? 1 : 0;
  list->ContextMenu(request);
}

void ListView::OnEvent(UiEvent& event) {
  // The base class goes first and may change the event; kind is read afterwards, so an event it
  // has cleared matches no case.
  ScrollView::OnEvent(event);
  bool handled = false;
  switch (event.kind) {
    case kEventMouseDown: handled = MouseDown(this, event); break;
    case kEventMouseUp: handled = MouseUp(this, event); break;
    case kEventKeyDown: handled = KeyDown(this, event); break;
    case kEventKeyUp: handled = KeyUp(this, event); break;
    default: break;
  }
  if (handled) UiEventClear(event, this);
}

}  // namespace zova
