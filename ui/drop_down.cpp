/*
 * Shows a list in a modal window next to a field and ends with either a choice or a cancel. The
 * window sizes itself from the item count and the screen, and creates the list inside its client
 * area. A mouse release on an item makes the list notify the window, which ends the run just as
 * Enter does. The chosen index then travels through GetData, and SetData focuses the starting
 * item.
 */
#include "ui/drop_down.h"

#include <algorithm>
#include <cstring>

#include "ui/canvas.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int32_t kListFrameRows = 2;

int32_t ScreenRows() { return ScreenRoot() ? ScreenRoot()->size.y : 0; }

// Below the field, or above it when it would pass the screen bottom and
// there is more room above; cut to the room it has.
Rect DropDownBounds(const Rect& field, int32_t items) {
  // Growing by a row and taking it back below puts the window directly against the field. With 25
  // rows, a field on row 20 and ten items, the height is 12; only 4 rows are free below but 20
  // above, so the window covers rows 8 to 19.
  const Rect grown = MakeRect(field.a.x, field.a.y - 1, field.b.x, field.b.y + 1);
  const int32_t rows = ScreenRows();
  const int32_t height = std::min(items + kListFrameRows, rows * 2 / 3);
  const int32_t below = grown.b.y - 1;
  const int32_t roomBelow = rows - below;
  const int32_t roomAbove = grown.a.y + 1;
  if (below + height > rows && roomAbove > roomBelow) {
    const int32_t h = std::min(height, roomAbove);
    return MakeRect(grown.a.x, roomAbove - h, grown.b.x, roomAbove);
  }
  return MakeRect(grown.a.x, below, grown.b.x, below + std::min(height, roomBelow));
}

}  // namespace

DropDownList::DropDownList(View* owner, const Rect& bounds, uint16_t flags, TextArg list, int32_t n, bool paired,
                           bool wide)
    : ListView(owner, bounds, flags), strings(list), itemCount(n), stringsWide(wide), pairs(paired) {
  // Paired lists hold two strings for each item and show the first of them, so item 3 reads string
  // 6.
  ListSetItemCount(this, pairs ? n / 2 : n);
}

bool DropDownList::ItemReleased(int32_t, bool onItem, bool, bool) {
  if (onItem) ViewNotifyOwner(this, kCmdChooseDropDown);
  return onItem;
}

int32_t DropDownList::GetCellText(int32_t item, int32_t, char16_t* buffer, int32_t max) {
  buffer[0] = 0;
  bool wide = stringsWide;
  int length = 0;
  TextListItemGet(strings, pairs ? 2 * item : item, {buffer, max, true, false, true}, &wide, &length);
  return length;
}

DropDownWindow::DropDownWindow(const Rect& field, TextArg strings, int32_t countArg, bool pairs, bool stringsWide)
    : Window(DropDownBounds(field, pairs ? TextItemCount(strings, countArg) / 2 : TextItemCount(strings, countArg)), 0,
             0, 0) {
  const int32_t n = TextItemCount(strings, countArg);
  itemCount = pairs ? n / 2 : n;
  tag = 0;
  options = kOptShadow | kOptDialogPalette;
  if (!(DlgFrameSetting & kDlgFrameNoDropDownFrame)) options |= kOptFrame;
  Rect client;
  GroupClientRect(this, DockCut::kNone, client);
  list = new DropDownList(this, client, kListRowFlow, strings, n, pairs, stringsWide);
  GroupInsert(this, list);
}

void DropDownWindow::Draw(Canvas& canvas) {
  if (options & kOptFrame) DrawGroupFrame(canvas, ViewExtent(this));
}

void DropDownWindow::OnEvent(UiEvent& event) {
  // The base class and its controls see the event first; if they clear it, no case below matches.
  Window::OnEvent(event);
  uint16_t ending = 0;
  switch (event.kind) {
    case kEventMouseDown: {
      Point local;
      ViewMakeLocal(this, {event.column(), event.row()}, local);
      Rect client;
      GroupClientRect(this, DockCut::kNone, client);
      // A press on the frame also cancels, since it is outside the client area.
      if (!RectContainsPoint(client, local)) ending = kCmdCancelDropDown;
      break;
    }
    case kEventKeyDown:
      if (event.keyWord() == kKeyEsc) ending = kCmdCancelDropDown;
      if (event.keyWord() == kKeyEnter) ending = kCmdChooseDropDown;
      break;
    case kEventCommand:
      if (event.code() == kCmdChooseDropDown) ending = kCmdChooseDropDown;
      break;
    default:
      break;
  }
  if (ending == 0) return;
  // The event is used up before the run ends, so it cannot act on anything else.
  UiEventClear(event, this);
  EndModal(ending);
}

uint32_t DropDownWindow::DataSize() { return sizeof(int32_t); }

// For paired lists this is the index of the pair, not of the string.
void DropDownWindow::GetData(void* record) { std::memcpy(record, &list->focused, sizeof list->focused); }

void DropDownWindow::SetData(const void* record) {
  int32_t index;
  std::memcpy(&index, record, sizeof index);
  ListFocusItem(list, index, true);
}

void DropDownWindow::BeforeRunModal() {
  Window::BeforeRunModal();
  ListSetItemCountEx(list, itemCount, true);
}

}  // namespace zova
