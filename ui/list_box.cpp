#include "ui/list_box.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kListStyle = 0x0004;

uint16_t ListFlags(uint32_t flags) {
  const bool marks = !(flags & kListBoxNoMarks);
  const uint16_t flow = (flags & kListBoxTwoColumns) ? kListHBar : kListVBar;
  return uint16_t(flow | kListStyle | (marks ? kListMarkClick : 0));
}

}  // namespace

ListBox::ListBox(View* owner, const Rect& bounds, TextArg list, int32_t countArg, uint32_t flags)
    : ListView(owner, bounds, ListFlags(flags)) {
  if (flags & kListBoxTwoColumns) itemWidth = std::max(RectWidth(bounds) / 2, 1);
  ListBoxSetStrings(this, list, countArg, flags);
}

ListBox::~ListBox() { MemFreeAndNil(markBytes); }

bool ListBox::SetMarkBytes(bool wanted, int32_t n) {
  if (wanted && markBytes && n == itemCount) return true;
  MemFreeAndNil(markBytes);
  if (!wanted || n <= 0) return !wanted || n == 0;
  markBytes = static_cast<uint8_t*>(MemAllocZero(size_t(n)));
  return markBytes != nullptr;
}

void ListBoxSetStrings(ListBox* box, TextArg list, int32_t countArg, uint32_t flags) {
  const int32_t n = std::max(TextItemCount(list, countArg), 0);
  const bool marks = !(flags & kListBoxNoMarks);
  // Without room for the marks the list shows none rather than reading past them.
  const bool haveMarks = box->SetMarkBytes(marks, n) && marks;
  box->markClick = haveMarks ? 1 : 0;
  box->strings = list;
  box->stringsWide = flags & kListBoxWide;
  box->marksToggle = !(flags & kListBoxFixedMarks);
  box->itemCount = box->initialCount = n;
  ListSetItemCount(box, n);
}

void ListBox::Setup() {
  ListView::Setup();
  lastToggled = -1;
  if (!HasRowFlowLayout()) {
    Rect r;
    GetClientRect(r);
    itemWidth = std::max(RectWidth(r) / 2, 1);
  }
  ListSetItemCount(this, initialCount);
}

uint32_t ListBox::DataSize() { return markBytes ? uint32_t(itemCount) : sizeof(int32_t); }

void ListBox::GetData(void* record) {
  if (!markBytes) {
    std::memcpy(record, &focused, sizeof focused);
    return;
  }
  uint8_t* out = static_cast<uint8_t*>(record);
  for (int32_t i = 0; i < itemCount; ++i) out[i] = GetMark(i) == kListMarkOn ? 1 : 0;
}

void ListBox::SetData(const void* record) {
  if (!markBytes) {
    int32_t index;
    std::memcpy(&index, record, sizeof index);
    ListFocusItem(this, index, true);
    return;
  }
  const uint8_t* in = static_cast<const uint8_t*>(record);
  for (int32_t i = 0; i < itemCount; ++i) SetMark(i, uint8_t(in[i] + 1));
  ViewRedraw(this);
}

bool ListBox::ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) {
  if (!markBytes || !marksToggle) return ListView::ItemReleased(item, onItem, ctrl, shift);
  if (onItem) SetItemMark(item, kMarkToggle);
  return true;
}

void ListBox::SetItemMark(int32_t item, int) {
  if (!markBytes || item < 0 || item >= itemCount) return;
  SetMark(item, GetMark(item) == kListMarkOn ? kListMarkOff : kListMarkOn);
  lastToggled = item;
  ViewNotifyOwner(this, kCmdValueChanged);
}

int32_t ListBox::GetCellText(int32_t item, int32_t, char16_t* buffer, int32_t max) {
  buffer[0] = 0;
  if (!strings) return 0;
  bool wide = stringsWide;
  int length = 0;
  TextListItemGet(strings, item, {buffer, max, true, false, true}, &wide, &length);
  return length;
}

}  // namespace zova
