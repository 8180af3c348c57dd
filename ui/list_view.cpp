#include "ui/list_view.h"

#include <algorithm>

#include "base/bits.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kListScrollerFlags = 0x1F;
constexpr uint16_t kOpt2ListExtra = 0x004;
constexpr uint16_t kListEventMask =
    kEventMouseDown | kEventMouseUp | kEventKeyDown | kEventKeyUp | kEventBroadcast;
constexpr char16_t kAbstractText[] = u"$abstract";

uint16_t ScrollerFlags(View* owner, uint16_t flags) {
  if (owner && ViewUsesDialogPalette(owner)) flags |= kBarListFrame;
  if ((flags & kListRowFlow) || !(flags & kListHBar)) flags |= kListVBar;
  return flags & kListScrollerFlags;
}

}  // namespace

ListView::ListView(View* owner, const Rect& bounds, uint16_t flags)
    : ScrollView(bounds, ScrollerFlags(owner, flags)) {
  cursor.x = 1;
  eventMask |= kListEventMask;
  options2 |= kOpt2Selectable | kOpt2ListExtra;
  markClick = (flags & kListMarkClick) ? 1 : 0;
  rowFlow = ((flags & kListRowFlow) || !(flags & kListHBar)) ? 1 : 0;
  plainInactive = (flags & kListPlainInactive) ? 1 : 0;
  itemWidth = RectWidth(bounds);
  if (owner && ViewUsesDialogPalette(owner) && DlgListFrame != 0) options |= kOptFrame;
}

void ListView::Setup() {
  appliedWidth = measuredWidth = 0;
  if (vBar) ScrollViewSetVStep(this, 0, 1);
  if (hBar && itemWidth > 0) {
    Rect r;
    GetClientRect(r);
    ScrollViewSetHStep(this, RectWidth(r) / itemWidth * itemWidth, itemWidth);
  }
  tracking = rightPending = 0;
  focused = -1;
  count = 0;
  itemColumns = 1;
  spare = 0;
  rows = 1;
  cursor.x = 1;
}

void ListView::SetBounds(const Rect& bounds) {
  ScrollView::SetBounds(bounds);
  ListUpdateLayout(this);
}

void ListView::GetScrollArea(Rect& out, bool vertical) {
  GetClientRect(out);
  if (vertical) out.a.y = std::min(out.a.y + headerRows, out.b.y);
}

void ListView::ScrollBy(int32_t dx, int32_t dy) {
  const bool listFocused = state & kStateFocused;
  const int32_t before = listFocused ? VisibleFocusItem() : -1;
  ScrollView::ScrollBy(dx, dy);
  Rect header;
  ListHeaderRect(this, header);
  ViewInvalidateRect(this, header);
  if (!listFocused) return;
  const int32_t after = VisibleFocusItem();
  if (after == before) return;
  if (before >= 0) ListRedrawItem(this, before);
  if (after >= 0) ListRedrawItem(this, after);
}

void ListView::ScrollVertical(int part, int32_t value) { ListScrollAxis(this, true, part, value); }
void ListView::ScrollHorizontal(int part, int32_t value) { ListScrollAxis(this, false, part, value); }

void ListView::FocusNotify(uint16_t code) {
  View::FocusNotify(code);
  rightPending = 0;
  if (count == 0) {
    ListRedrawItem(this, -1);
    return;
  }
  if (focused >= 0) ListRedrawItem(this, focused);
  const int32_t substitute = VisibleFocusItem();
  if (substitute >= 0 && substitute != focused) ListRedrawItem(this, substitute);
}

bool ListView::HasRowFlowLayout() const { return rowFlow || itemWidth == 0; }

// ---- item operations of a plain list

int32_t ListView::VisibleFocusItem() {
  if (count <= 0) return -1;
  Rect r;
  ListBelowHeaderRect(this, r);
  const ListRange v = ListVisibleRange(this, r);
  int32_t first, last;
  if (columnCount > 0 || itemColumns <= 1) {
    first = v.firstRow;
    last = v.lastRow - 1;
  } else {
    first = v.firstCol * rows + v.firstRow;
    last = (v.lastCol - 1) * rows + v.lastRow - 1;
  }
  if (first >= count) return -1;
  return std::clamp(focused, first, std::max(first, std::min(last, count - 1)));
}

void ListView::FillCellInfo(ListCellInfo& info) {
  if (info.request & (kCellMarks | kCellState | kCellColours)) info.state = GetItemState(info.item);
  if (info.request & kCellText)
    info.textLength = GetCellText(info.item, info.column, info.textBuffer, info.textSize - 1);
  if (info.request & (kCellMarks | kCellColours)) {
    info.marks[0] = 0;
    info.markCount = GetMarkChars(info.item, info.marks, int32_t(sizeof info.marks) - 1);
    if (info.markCount > 0) info.markColour = GetCellColor(info.item, -1, info.state);
  }
  if (info.request & kCellColours) info.cellColour = info.textColour = GetCellColor(info.item, info.column, info.state);
  if (info.request & kCellSelectedText) info.textColour = GetCellColor(info.item, info.column, kItemSelected);
  if (info.request & kCellIndent) info.indent = ItemIndent(info.item);
  info.expander = 0;
}

bool ListView::MakeItemVisible(int32_t item, bool) {
  Rect client;
  GetClientRect(client);
  if (item < 0 || item >= count || RectIsEmpty(client)) return false;
  if (!HasRowFlowLayout()) {
    if (hBar) MakeItemColumnVisible(item);
    return true;
  }
  Rect r;
  ListBelowHeaderRect(this, r);
  const int32_t height = RectHeight(r);
  if (item <= delta.y) {
    if (item > 0)
      ScrollViewScrollTo(this, delta.x, item - 1);
    else if (delta.y > 0)
      ScrollViewScrollTo(this, delta.x, 0);
  }
  // One item of context below the target, when there is one.
  if (item + 1 >= delta.y + height) {
    if (item + 1 < count)
      ScrollViewScrollTo(this, delta.x, item + 2 - height);
    else if (item + 1 > delta.y + height)
      ScrollViewScrollTo(this, delta.x, item + 1 - height);
  }
  return true;
}

void ListView::MakeItemColumnVisible(int32_t item) {
  Rect client;
  GetClientRect(client);
  const int32_t w = RectWidth(client);
  const int32_t c = item / rows;
  if (itemWidth * c < delta.x) {
    ScrollViewScrollTo(this, itemWidth * c, delta.y);
    return;
  }
  if (itemWidth < w && itemWidth * (c + 1) - delta.x > w)
    ScrollViewScrollTo(this, itemWidth * (c - w / itemWidth + 1), delta.y);
  if (itemWidth * c - delta.x >= w) ScrollViewScrollTo(this, itemWidth * (c - w / itemWidth), delta.y);
}

void ListView::ShowFocused() {
  if (focused >= 0) MakeItemVisible(focused, false);
}

void ListView::FocusMoved() {}
void ListView::FocusChanged() { ViewNotifyOwner(this, kCmdListFocusChanged); }
bool ListView::ItemClicked(bool) { return false; }
bool ListView::ItemContainsX(int32_t item, int32_t) { return item >= 0; }
bool ListView::ItemReleased(int32_t, bool, bool, bool) { return false; }
bool ListView::ItemActivated(bool, bool, bool) { return false; }
bool ListView::ItemDoubleClicked(bool byMouse, bool ctrl, bool shift) { return ItemActivated(byMouse, ctrl, shift); }
bool ListView::ItemRightPressed(int32_t) { return false; }
bool ListView::EnterItem() { return false; }
bool ListView::CtrlEnterItem() { return false; }

bool ListView::EnterKey(uint16_t modifiers) {
  if ((modifiers & kKeyAlt) || focused < 0) return false;
  return (modifiers & kKeyCtrl) ? CtrlEnterItem() : EnterItem();
}

void ListView::SetItemMark(int32_t, int) {}

bool ListView::MarkCellsClicked(int32_t item) {
  if (!markClick) return false;
  SetItemMark(item, kMarkToggle);
  return true;
}

bool ListView::MarkKey(int32_t item, uint16_t) {
  SetItemMark(item, kMarkToggle);
  return true;
}

bool ListView::IsExpandable(int32_t) { return false; }
int32_t ListView::ParentItem(int32_t) { return -1; }
bool ListView::ExpandItem(int32_t, int) { return false; }

int32_t ListView::GetFocused() { return focused; }

bool ListView::SetFocused(int32_t item) {
  ListFocusItem(this, item, true);
  return true;
}

int32_t ListView::ItemIndent(int32_t) { return 0; }

int32_t ListView::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  if (!markClick) return 0;
  return FormatCheckMark(nullptr, 0, int32_t(GetMark(item)) - 1, std::min(max, 3), buffer);
}

uint32_t ListView::GetItemState(int32_t) { return 0; }

uint8_t ListView::GetMark(int32_t item) {
  return markBytes && item >= 0 && item < count ? markBytes[item] : 0;
}

void ListView::SetMark(int32_t item, uint8_t value) {
  if (!markBytes || item < 0 || item >= count) return;
  markBytes[item] = value;
  ListRedrawItem(this, item);
}

uint32_t ListView::GetCellColor(int32_t item, int32_t column, uint32_t state) {
  if (item < 0) return ListItemColor(this, kListHeader, state);
  if (column < 0) return ListItemColor(this, kListMarkCells, state);
  if (column > 0) state &= ~kItemMarked;
  return ListItemColor(this, item == focused ? kListFocusedItem : kListItem, state);
}

int32_t ListView::GetCellText(int32_t, int32_t, char16_t* buffer, int32_t max) {
  const int32_t n = std::min<int32_t>(int32_t(std::size(kAbstractText)) - 1, std::max(max, 0));
  std::copy_n(kAbstractText, n, buffer);
  return n;
}

bool ListView::ContextMenu(const ListContextRequest&) { return false; }
void ListView::HeaderClicked(int32_t) {}

bool ListView::IsFocusedItem(int32_t item) { return item == focused; }

void ListView::GetItemRect(int32_t item, Rect& out) {
  out = Rect{};
  if (item < 0 || item >= count) return;
  Rect r;
  GetClientRect(r);
  Rect it;
  if (HasRowFlowLayout()) {
    it.a.x = r.a.x - delta.x;
    it.a.y = r.a.y + headerRows - delta.y + item;
    it.b.x = std::max(it.a.x + itemWidth, r.b.x);
  } else {
    const int32_t c = item / rows;
    it.a.x = r.a.x + itemWidth * c - delta.x;
    it.a.y = r.a.y + item % rows;
    it.b.x = it.a.x + itemWidth;
    if (it.b.x <= r.a.x || it.a.x >= r.b.x) return;
  }
  it.b.y = it.a.y + 1;
  if (it.a.y < r.a.y + headerRows || it.b.y > r.b.y) return;
  out = it;
}

// ---- columns

namespace {

// The part of a title text shown for a column: texts beginning with a tab
// hold one part per tab.
int TitlePart(const char16_t* text, int field, const char16_t** start) {
  *start = text;
  if (!text) return 0;
  if (text[0] != u'\t') return int(std::char_traits<char16_t>::length(text));
  const char16_t* p = text;
  for (int i = 0; *p; ++i) {
    const char16_t* begin = p + 1;
    const char16_t* end = begin;
    while (*end && *end != u'\t') ++end;
    if (i == field) {
      *start = begin;
      return int(end - begin);
    }
    p = end;
  }
  return 0;
}

// The character after a single "&" of the shown title part; "&&" is a
// literal ampersand.
char16_t TitleHotKey(const ListColumn& c) {
  char16_t title[kListTextUnits];
  const char16_t* part = nullptr;
  const int n = ListColumnTitle(c, title, kListTextUnits, &part);
  for (int i = 0; i + 1 < n; ++i) {
    if (part[i] != u'&') continue;
    if (part[i + 1] != u'&') return part[i + 1];
    ++i;
  }
  return 0;
}

}  // namespace

int ListColumnTitle(const ListColumn& c, char16_t* buffer, int size, const char16_t** part) {
  *part = nullptr;
  if (size <= 0) return 0;
  buffer[0] = 0;
  const void* text = TextGetAs(c.title, buffer, size - 1, true, c.titleIsWide);
  return TitlePart(static_cast<const char16_t*>(text), c.titleField, part);
}

void ListSetColumn(ListView* list, int32_t k, const ListColumn& descriptor, bool titleIsWide) {
  if (k < 0 || k >= kListMaxColumns) return;
  ListColumn c = descriptor;
  c.titleIsWide = titleIsWide ? 1 : 0;
  c.width = std::clamp(c.width, 0, kListMaxColumnWidth);
  c.hotKey = TitleHotKey(c);
  for (int32_t gap = list->columnCount; gap < k; ++gap) list->columns[gap] = c;
  list->columns[k] = c;
  list->columnCount = std::max(list->columnCount, k + 1);
  int32_t total = 0;
  for (int32_t i = 0; i < list->columnCount; ++i) total += list->columns[i].width;
  list->itemWidth = total;
  list->headerRows = 1;
}

bool ListDeleteColumn(ListView* list, int32_t k) {
  if (k < 0 || k >= list->columnCount) return false;
  const int32_t w = list->columns[k].width;
  list->itemWidth = w < list->itemWidth ? list->itemWidth - w : 0;
  std::copy(list->columns + k + 1, list->columns + list->columnCount, list->columns + k);
  --list->columnCount;
  return true;
}

// ---- items and focus

void ListSetItemCountEx(ListView* list, int32_t n, bool keepFocus) {
  n = std::max(n, 0);
  if (n == list->count) {
    if (list->count != 0 && !keepFocus) {
      list->measuredWidth = 0;
      ViewRedraw(list);
    }
    return;
  }
  if (list->count == 0 || n == 0) keepFocus = false;
  if (!keepFocus) list->measuredWidth = 0;
  Rect oldLast;
  list->GetItemRect(list->count - 1, oldLast);
  const bool grew = n > list->count;
  list->count = n;
  if (!keepFocus || list->focused >= n) ListSetFocused(list, -1, false);
  ListUpdateLayout(list);
  if (!keepFocus) {
    ViewRedraw(list);
    return;
  }
  Rect client;
  list->GetClientRect(client);
  Rect last = oldLast;
  if (!grew) list->GetItemRect(n - 1, last);
  if (RectIsEmpty(last)) {
    if (grew) ViewInvalidateRect(list, client);
    return;
  }
  client.a.y = last.b.y;
  ViewInvalidateRect(list, client);
}

void ListSetItemCount(ListView* list, int32_t n) { ListSetItemCountEx(list, n, false); }
void ListAddItem(ListView* list) { ListSetItemCountEx(list, list->count + 1, true); }

bool ListRemoveLastItem(ListView* list, int32_t index) {
  if (index < 0 || index >= list->count) return false;
  ListSetItemCountEx(list, list->count - 1, true);
  return true;
}

void ListSetFocused(ListView* list, int32_t item, bool scroll) {
  if (item < 0 || item >= list->count) item = -1;
  if (item != list->focused) {
    const bool listFocused = list->state & kStateFocused;
    int32_t before = listFocused ? list->VisibleFocusItem() : -2;
    const int32_t old = list->focused;
    list->focused = item;
    list->FocusMoved();
    int32_t after = listFocused ? list->VisibleFocusItem() : -2;
    auto drop = [&](int32_t redrawn) {
      if (before == redrawn) before = -2;
      if (after == redrawn) after = -2;
    };
    if (item >= 0) {
      ListRedrawItem(list, item);
      if (scroll && list->redrawLock == 0) ViewPaintNow(list);
      drop(item);
    }
    if (old >= 0 && old < list->count) {
      ListRedrawItem(list, old);
      drop(old);
    }
    if (after >= 0) {
      ListRedrawItem(list, after);
      if (before == after) before = -2;
    }
    if (before >= 0 && before < list->count) ListRedrawItem(list, before);
  }
  if (list->focused >= 0 && scroll) list->ShowFocused();
}

void ListFocusItem(ListView* list, int32_t item, bool scroll) {
  ListSetFocused(list, item, scroll);
  list->FocusChanged();
}

void ListRedrawItem(ListView* list, int32_t item) {
  Rect r;
  list->GetItemRect(item, r);
  if (RectIsEmpty(r) && item < 0 && list->count == 0) {
    Rect client;
    list->GetClientRect(client);
    r = MakeRect(client.a.x, client.a.y + list->headerRows, client.a.x + std::max(list->itemWidth, RectWidth(client)),
                 client.a.y + list->headerRows + 1);
  }
  if (!RectIsEmpty(r)) ViewInvalidateRect(list, r);
}

void ListRedrawItems(ListView* list, int32_t first, int32_t n) {
  first = std::max(first, 0);
  const int32_t end = std::min(first + std::max(n, 0), list->count);
  if (first >= end) return;
  if (!list->HasRowFlowLayout()) {
    Rect all{};
    for (int32_t item = first; item < end; ++item) {
      Rect r;
      list->GetItemRect(item, r);
      if (!RectIsEmpty(r)) RectUnion(all, r);
    }
    if (!RectIsEmpty(all)) ViewInvalidateRect(list, all);
    return;
  }
  Rect r;
  ListBelowHeaderRect(list, r);
  const int32_t top = r.a.y - list->delta.y;
  r.a.y = std::max(r.a.y, top + first);
  r.b.y = std::min(r.b.y, top + end);
  if (r.a.y < r.b.y) ViewInvalidateRect(list, r);
}

void ListSetSortMark(ListView* list, int32_t column, bool down) {
  list->sortColumn = column;
  list->sortMarkDown = down ? 1 : 0;
  Rect header;
  ListHeaderRect(list, header);
  if (!RectIsEmpty(header)) ViewInvalidateRect(list, header);
}

void ListEnableAutoWidth(ListView* list) { list->measureWidth = list->applyWidth = 1; }

void ListApplyWidth(ListView* list) {
  if (!list->applyWidth || list->measuredWidth == list->appliedWidth) return;
  list->appliedWidth = list->measuredWidth;
  list->itemWidth = std::min(list->measuredWidth, kListMaxColumnWidth);
  ListUpdateLayout(list);
  ViewRedraw(list);
}

// ---- geometry

namespace {

int32_t ItemColumnsFor(const ListView* list, int32_t w) {
  const int32_t n = w > list->itemWidth ? (list->count + list->rows - 1) / list->rows : list->count / list->rows;
  return std::max(n, 1);
}

// Items fill a column top to bottom, then the next one to the right.
void LayoutColumnFlow(ListView* list) {
  Rect client;
  list->View::GetClientRect(client);  // the layout itself gives up a row for the bar
  const int32_t w = RectWidth(client);
  list->rows = std::max(RectHeight(client), 1);
  list->itemColumns = ItemColumnsFor(list, w);
  int32_t lx = list->itemWidth * list->itemColumns + w % list->itemWidth;
  if (w < lx && list->hBar && list->rows > 1) {
    --list->rows;
    list->itemColumns = ItemColumnsFor(list, w);
    lx = list->itemWidth * list->itemColumns + w % list->itemWidth;
  }
  ScrollViewSetLimit(list, lx, 0);
  if (list->hBar)
    ScrollViewSetHStep(list, w >= list->itemWidth ? list->itemWidth * (w / list->itemWidth) : list->itemWidth,
                       list->itemWidth);
}

}  // namespace

void ListUpdateLayout(ListView* list) {
  if (!list->HasRowFlowLayout()) {
    LayoutColumnFlow(list);
    return;
  }
  // Showing or hiding a bar changes the client: lay out once more then.
  Rect client;
  list->GetClientRect(client);
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t w = RectWidth(client);
    const int32_t h = RectHeight(client);
    list->itemColumns = 1;
    list->rows = list->count;
    ScrollViewSetVStep(list, h - list->headerRows <= 1 ? 1 : std::max(h - list->headerRows - 1, 1), 1);
    if (list->hBar) ScrollViewSetHStep(list, w - 1, 1);
    int32_t lx = list->itemWidth;
    // Columns one cell wider than the view do not make it scroll: the last
    // cell is the one kept free at the end of a row.
    if (w == list->itemWidth - 1) --lx;
    ScrollViewSetLimit(list, std::max(lx, w), list->count + list->headerRows);
    Rect after;
    list->GetClientRect(after);
    if (after == client) break;
    client = after;
  }
}

// The scroll-bar parts on one axis; the maximum comes from the whole client
// (the header rows are part of the limit), and in column flow the position
// stays on a whole item column.
void ListScrollAxis(ListView* list, bool vertical, int part, int32_t value) {
  Rect client;
  list->GetClientRect(client);
  const int32_t maxPos =
      std::max(vertical ? list->limit.y - RectHeight(client) : list->limit.x - RectWidth(client), 0);
  const int32_t at = vertical ? list->delta.y : list->delta.x;
  int32_t step = 0;
  if (part == kBarStepBack || part == kBarStepForward) step = vertical ? list->lineStep.y : list->lineStep.x;
  if (part == kBarPageBack || part == kBarPageForward) step = vertical ? list->pageStep.y : list->pageStep.x;
  if ((part == kBarStepBack || part == kBarPageBack) && at < step) part = kBarToStart;
  if ((part == kBarStepForward || part == kBarPageForward) && at + step > maxPos) part = kBarToEnd;
  int32_t target = value;
  switch (part) {
    case kBarStepBack: case kBarPageBack: target = at - step; break;
    case kBarStepForward: case kBarPageForward: target = at + step; break;
    case kBarThumbReleased:
    case kBarThumbDragged: target = ScaleFromRange32(value, ScrollerGetBarMax(list, vertical), maxPos + 1); break;
    case kBarToStart: target = 0; break;
    case kBarToEnd: target = maxPos; break;
    case kBarMouseDone: target = at; break;
    default: break;
  }
  if (!vertical && !list->HasRowFlowLayout()) target = target / list->itemWidth * list->itemWidth;
  if (part == kBarThumbDragged) ++list->trackDepth;
  if (vertical)
    ScrollViewScrollTo(list, list->delta.x, target);
  else
    ScrollViewScrollTo(list, target, list->delta.y);
  if (part == kBarThumbDragged) --list->trackDepth;
  if (part == kBarThumbReleased) list->UpdateScrollBar(vertical);
}

void ListHeaderRect(ListView* list, Rect& out) {
  out = Rect{};
  if (list->headerRows == 0) return;
  list->GetClientRect(out);
  out.b.y = std::min(out.b.y, out.a.y + list->headerRows);
}

void ListBelowHeaderRect(ListView* list, Rect& out) {
  list->GetClientRect(out);
  out.a.y = std::min(out.a.y + list->headerRows, out.b.y);
}

// The rect is taken relative to the client's origin, which a frame moves.
ListRange ListVisibleRange(ListView* list, const Rect& local) {
  Rect client;
  list->GetClientRect(client);
  const Rect rect = Moved(local, -client.a.x, -client.a.y);
  ListRange v{0, 1, 0, 0};
  if (list->columnCount > 0) v.lastCol = list->columnCount;
  if (!list->HasRowFlowLayout() && list->columnCount == 0) {
    v.firstCol = (rect.a.x + list->delta.x) / list->itemWidth;
    v.lastCol = (rect.b.x + list->delta.x + list->itemWidth - 1) / list->itemWidth;
  }
  v.firstRow = std::max(0, rect.a.y - list->headerRows) + list->delta.y;
  v.lastRow = rect.b.y + list->delta.y - list->headerRows;
  return v;
}

}  // namespace zova
