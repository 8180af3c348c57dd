#include <algorithm>

#include "base/keyboard.h"
#include "ui/events.h"
#include "ui/list_view.h"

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

// Keypad keys that type a digit with Num Lock on.
bool IsKeypadTyping(const UiEvent& e) {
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
  const int32_t f = list->focused;
  const int32_t n = list->count;
  const bool shift = key & kKeyShift;
  const int32_t page = list->pageStep.y;
  switch (key & ~kKeyShift) {
    case kKeyDown: return f + 1 < n ? f + 1 : (shift ? n - 1 : -1);
    case kKeyUp: return f > 0 ? f - 1 : (shift ? 0 : -1);
    default: break;
  }
  switch (key) {
    case kKeyHome: case kKeyHome | kKeyShift: case kKeyHome | kKeyCtrl:
      return f > 0 || key == (kKeyHome | kKeyShift) ? 0 : -1;
    case kKeyEnd: case kKeyEnd | kKeyShift: case kKeyEnd | kKeyCtrl:
      return f + 1 < n || key == (kKeyEnd | kKeyShift) ? n - 1 : -1;
    case kKeyPgDn: case kKeyPgDn | kKeyShift:
      if (!list->vBar) return -1;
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
  const int32_t f = list->focused;
  const int32_t step = list->rows;
  if ((key & ~kKeyShift) == kKeyRight)
    ListFocusItem(list, step > 0 && f + step < list->count ? f + step : list->count - 1, true);
  else
    ListFocusItem(list, step > 0 && f - step >= 0 ? f - step : 0, true);
  return true;
}

bool HorizontalKey(ListView* list, uint16_t key) {
  if (!list->HasRowFlowLayout()) return ColumnFlowKey(list, key);
  Rect r;
  list->GetClientRect(r);
  if ((key & ~kKeyShift) == kKeyRight) {
    if (list->delta.x + r.b.x < list->itemWidth) list->ScrollBy(1, 0);
    return true;
  }
  if ((key & ~kKeyShift) == kKeyLeft) {
    if (list->delta.x > 0) list->ScrollBy(-1, 0);
    return true;
  }
  return false;
}

// Marking and tree keys: 8, minus, equals, plus, keypad *, Space, keypad
// minus and plus, Ins. The mode an expandable item takes, -1 for none.
int ExpandMode(uint16_t key) {
  switch (key) {
    case 0x3900: return kExpandToggle;
    case 0x0D00: case 0x0D03: case 0x4E00: return kExpand;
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
  if (mode >= 0 && list->IsExpandable(list->focused)) return list->ExpandItem(list->focused, mode);
  if (!list->MarkKey(list->focused, key)) return false;
  if (key == kKeyIns && list->focused + 1 < list->count) ListFocusItem(list, list->focused + 1, true);
  return true;
}

bool HeaderHotKey(ListView* list, const UiEvent& e) {
  if (e.keyWord() & (kKeyShift | kKeyCtrl)) return false;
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
  if (key == kKeyEnter || key == kKeyCtrlEnter || key == kKeyAltEnter) return list->EnterKey(key & kKeyModifierMask);
  const int32_t target = NavigationTarget(list, key);
  const bool horizontal = (key & ~kKeyShift) == kKeyRight || (key & ~kKeyShift) == kKeyLeft;
  const bool marking = IsMarkingKey(key);
  if (target == -2 && !horizontal && !marking) return HeaderHotKey(list, e);
  if (list->count <= 0) return false;
  if (list->focused < 0) {
    ListFocusItem(list, 0, true);
    return true;
  }
  if (marking) return MarkingKey(list, key);
  if (horizontal) return HorizontalKey(list, key);
  if (target >= 0) ListFocusItem(list, target, true);
  return true;
}

bool MouseDown(ListView* list, UiEvent& e) {
  list->rightPending = 0;
  Point local;
  ViewMakeLocal(list, {e.column(), e.row()}, local);
  Rect client;
  list->GetClientRect(client);
  if (!RectContainsPoint(client, local)) return false;
  int32_t column = -1;
  const int32_t item = ListHitTest(list, local, &column);
  if (item < 0) {
    if (list->clickOutsideDrops) ListFocusItem(list, -1, false);
    return true;
  }
  const bool doubleClick = e.doubleClick() && item == list->focused;
  ListFocusItem(list, item, false);
  if (e.buttons() & 1) {
    if (doubleClick)
      list->ItemDoubleClicked(true, e.ctrl(), e.shift());
    else
      list->ItemClicked(true);
  }
  return true;
}

}  // namespace

int32_t ListHitTest(ListView* list, Point local, int32_t* column) {
  if (column) *column = -1;
  Rect r;
  list->GetClientRect(r);
  if (!RectContainsPoint(r, local)) return -1;
  const int32_t x = local.x - r.a.x;
  const int32_t y = local.y - r.a.y;
  int32_t row = list->delta.y + y;
  if (list->headerRows > 0) {
    if (y >= list->headerRows) {
      row -= list->headerRows;
    } else {
      row = -1;
      int32_t k = 0;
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

void ListView::OnEvent(UiEvent& event) {
  ScrollView::OnEvent(event);
  bool handled = false;
  switch (event.kind) {
    case kEventMouseDown: handled = MouseDown(this, event); break;
    case kEventMouseUp: handled = true; break;
    case kEventKeyDown: handled = KeyDown(this, event); break;
    default: break;
  }
  if (handled) UiEventClear(event, this);
}

}  // namespace zova
