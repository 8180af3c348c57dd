/*
 * Adds a list of items to an input line. Without a format the combo is a pure choice whose record
 * is an index; with one, the record is the line's value and the items only help to fill it. Arrow
 * keys and the drop-down both set the item through ComboSetIndex, then notify the owner. The field
 * selected ties it together: -1 means that no item stands for the current content, so the line's
 * text counts.
 */
#include "ui/combo_box.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/drop_down.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/view_draw.h"
#include "ui/window.h"

namespace zova {
namespace {

constexpr uint16_t kKeyAltDown = 0x5008;
constexpr uint16_t kKeyAltUp = 0x4808;
constexpr int kColorField = 15;
constexpr int kColorFocusedField = 16;
constexpr int kColorDisabledField = 17;
constexpr int kGlyphArrow = 4;
constexpr int kGlyphFocusLeft = 1;   // drawn before the chosen text
constexpr int kGlyphFocusRight = 0;  // and after it
constexpr int32_t kItemUnits = 256;

bool IsTextFormat(intptr_t format) { return format == kInputFormatWide || format == kInputFormatNarrow; }

// A combo without format is a choice: it takes the focus but is not typed into.
uint32_t LineFlags(intptr_t format) { return format == kInputFormatNone ? kInputNoEdit : 0; }

void PutCell(Canvas& canvas, int32_t x, int32_t y, uint8_t ch, uint8_t attr) {
  CanvasFillRect(canvas, MakeRect(x, y, x + 1, y + 1), ch, attr);
}

}  // namespace

ComboBox::ComboBox(const Rect& bounds, TextArg list, const void* valueArray, int32_t countArg, bool wide, bool paired,
                   int32_t size, int32_t maxLen, intptr_t fmt)
    : InputLine(bounds, size, maxLen, fmt, true, LineFlags(fmt)),
      strings(list),
      stringsWide(wide || fmt == kInputFormatWide),
      values(valueArray),
      itemCount(std::max(list ? TextItemCount(list, countArg) : countArg, 0)),
      pairs(paired) {}

// Values lie back to back, dataSize bytes each: for 4-byte values, item 2 starts at byte 8.
const uint8_t* ComboBox::ValueAt(int32_t index) const {
  return static_cast<const uint8_t*>(values) + size_t(index) * size_t(dataSize);
}

void ComboSetIndex(ComboBox* combo, int32_t index) {
  const bool nothingToShow = !combo->strings && !combo->values && combo->HasFormat();
  // An index out of range only drops the selection; the text already in the line stays.
  if (index < 0 || index >= combo->Items() || nothingToShow) {
    combo->selected = -1;
    return;
  }
  combo->selected = index;
  if (!combo->strings) {
    // The base method is named explicitly: the combo's own SetData would search the values and
    // call back into this function without end.
    if (combo->values) combo->InputLine::SetData(combo->ValueAt(index));
    return;
  }
  // The item's text in the line's own form, cut to its max length by SetText.
  char16_t text[kItemUnits];
  bool wide = combo->stringsWide;
  int length = 0;
  // In a paired list each item takes two texts and the first is shown, so item 3 is text 6.
  const int n = combo->pairs ? 2 * index : index;
  TextListItemGet(combo->strings, n, {text, kItemUnits - 1, combo->wide, false, true}, &wide, &length);
  combo->SetText(TextPtr(text), combo->wide);
  combo->caret = 0;
  InputLineSelectAll(combo);
  ViewRedraw(combo);
}

void ComboBox::Setup() {
  InputLine::Setup();
  // A choice starts on its first item, or on -1 when the list is empty.
  if (!HasFormat()) ComboSetIndex(this, 0);
}

// The record size depends on the kind of combo, and GetData and SetData must copy exactly this
// layout.
uint32_t ComboBox::DataSize() { return HasFormat() ? InputLine::DataSize() : sizeof(int32_t); }

void ComboBox::GetData(void* record) {
  // A selected value is copied from the array as it is, without parsing the displayed text back.
  if (!HasFormat())
    std::memcpy(record, &selected, sizeof selected);
  else if (values && selected >= 0)
    std::memcpy(record, ValueAt(selected), size_t(dataSize));
  else
    InputLine::GetData(record);
}

void ComboBox::SetData(const void* record) {
  if (!HasFormat()) {
    int32_t index;
    std::memcpy(&index, record, sizeof index);
    ComboSetIndex(this, index);
    return;
  }
  // The line takes the record first, so a value missing from the array is still shown. With 10, 20
  // and 30, a record of 20 selects item 1, while 25 stays as text with selected at -1. Of equal
  // values the first is chosen.
  selected = -1;
  InputLine::SetData(record);
  if (!values) return;
  for (int32_t i = 0; i < Items(); ++i)
    if (std::memcmp(ValueAt(i), record, size_t(dataSize)) == 0) {
      ComboSetIndex(this, i);
      return;
    }
}

bool ComboBox::Valid(uint16_t command) {
  // A choice, a text or a value taken from the array needs no check; only typed values go to the
  // line's own validation.
  if (!HasFormat() || IsTextFormat(format) || (values && selected >= 0)) return true;
  return InputLine::Valid(command);
}

void ComboBox::OnFocusChange(bool gained) { InputLine::OnFocusChange(gained); }

// ---- the drop-down

// Text formats list the value pointers; value formats list the values as
// the format shows them.
void ComboBox::BuildList() {
  const int32_t n = Items();
  if (IsTextFormat(format)) {
    // Each value must be able to hold a pointer. If not, the list stays empty and CreateDropDown
    // returns null.
    if (size_t(dataSize) < sizeof(void*)) return;
    // Two extra slots: the mark at the front and the zero that ends the list.
    std::vector<uintptr_t> slots(size_t(n) + 2, 0);
    slots[0] = format == kInputFormatWide ? kTextListMarkWide : kTextListMarkUtf8;
    for (int32_t i = 0; i < n; ++i) std::memcpy(&slots[size_t(i) + 1], ValueAt(i), sizeof(uintptr_t));
    generatedList.resize(slots.size() * sizeof(uintptr_t));
    std::memcpy(generatedList.data(), slots.data(), generatedList.size());
    return;
  }
  const char* fmt = reinterpret_cast<const char*>(format);
  std::vector<char> text(size_t(maxLength) + 1);
  for (int32_t i = 0; i < n; ++i) {
    const int len = FormatCore(text.data(), fmt, ValueAt(i), size_t(dataSize), maxLength, false);
    // A negative length from a failed format adds an empty text, not a bad range.
    generatedList.insert(generatedList.end(), text.data(), text.data() + std::max(len, 0));
    generatedList.push_back(0);
  }
  // The extra zero ends the list: 10, 20 and 30 become three texts of 3 bytes each plus 1, 10
  // bytes in all.
  generatedList.push_back(0);
}

DropDownWindow* ComboBox::CreateDropDown(const Rect& field) {
  TextArg list = strings;
  if (!list && values && HasFormat()) {
    // The list is built at the first opening and reused afterwards.
    if (generatedList.empty()) BuildList();
    if (generatedList.empty()) return nullptr;
    list = TextPtr(generatedList.data());
  }
  return new DropDownWindow(field, list, itemCount, pairs, stringsWide);
}

void ComboBox::OpenDropDown() {
  Point at;
  ViewMakeGlobal(this, Point{0, 0}, at);
  // The drop-down runs on the desktop, so the field's position is passed in global coordinates.
  DropDownWindow* window = CreateDropDown(MakeRect(at.x, at.y, at.x + size.x, at.y + size.y));
  if (!window) return;
  if (selected >= 0) ListFocusItem(window->list, selected, true);
  const uint16_t ending = ViewExecOnDesktop(window);
  // The list belongs to the window, so its focused item must be read before the window is
  // destroyed.
  const int32_t chosen = window->list->focused;
  ViewDestroy(window);
  if (ending != kCmdChooseDropDown || chosen < 0) return;
  ComboSetIndex(this, chosen);
  // The owner is told even when the same item is chosen again, unlike in StepSelection.
  ViewNotifyOwner(this, kCmdValueChanged);
}

void ComboBox::StepSelection(int step) {
  // An empty list would give clamp an upper bound below its lower one, which is undefined.
  if (Items() <= 0) return;
  // From -1, either arrow key lands on item 0; at the ends the selection stays and no notice is
  // sent.
  const int32_t next = std::clamp(selected + step, 0, Items() - 1);
  if (next == selected) return;
  ComboSetIndex(this, next);
  ViewRedraw(this);
  ViewNotifyOwner(this, kCmdValueChanged);
}

bool ComboBox::ArrowHit(const UiEvent& event) const {
  // A choice opens on a click anywhere in it; a combo that can be typed into opens only on its
  // last column, where the arrow is drawn.
  if (!HasFormat()) return true;
  Point local;
  ViewMakeLocal(this, {event.column(), event.row()}, local);
  return local.x == size.x - 1;
}

void ComboBox::OnEvent(UiEvent& event) {
  if (!(state & kStateFocused) || (state & kStateDisabled)) return;
  if (event.kind == kEventKeyDown) {
    const uint16_t key = event.keyWord();
    if ((key == kKeyDown || key == kKeyUp) && event.character() == 0) {
      UiEventClear(event, this);
      StepSelection(key == kKeyDown ? 1 : -1);
      return;
    }
    if (key == kKeyAltDown || key == kKeyAltUp) {
      UiEventClear(event, this);
      OpenDropDown();
      return;
    }
  }
  if (event.kind == kEventMouseDown && ArrowHit(event)) {
    UiEventClear(event, this);
    OpenDropDown();
    return;
  }
  // A copy of the text, with its terminator, shows afterwards whether the line changed it. The
  // length is compared first, so the byte comparison runs only on equal sizes and catches a
  // character replaced by another. Moving the caret alone keeps the selection.
  const int32_t units = buffer ? length + 1 : 0;
  const size_t bytes = size_t(units) * (wide ? 2 : 1);
  std::vector<uint8_t> before(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + bytes);
  const int32_t oldLength = length;
  InputLine::OnEvent(event);
  // Typing makes the text the value again.
  if (length != oldLength || (buffer && std::memcmp(before.data(), buffer, bytes) != 0)) selected = -1;
}

// ---- drawing

void ComboBox::Draw(Canvas& canvas) {
  const Rect area = ViewExtent(this);
  const bool disabled = state & kStateDisabled;
  const bool focused = state & kStateFocused;
  const int32_t last = area.b.x - 1;
  if (HasFormat()) {
    InputLine::Draw(canvas);
    // The arrow is drawn after the line and covers its last cell.
    PutCell(canvas, last, area.a.y, UiGlyph(kGlyphMarks, kGlyphArrow),
            ColorText(ColorGet(disabled ? kColorDisabledField : kColorField)));
    return;
  }
  const uint8_t attr = ColorText(ColorGet(disabled ? kColorDisabledField : focused ? kColorFocusedField : kColorField));
  CanvasFillRect(canvas, area, ' ', attr);
  PutCell(canvas, area.a.x, area.a.y, focused ? UiGlyph(kGlyphMarks, kGlyphFocusLeft) : uint8_t(' '), attr);
  int32_t end = area.a.x + 1;
  if (selected >= 0 && strings) {
    char16_t text[kItemUnits];
    bool textWide = stringsWide;
    int length = 0;
    TextListItemGet(strings, pairs ? 2 * selected : selected, {text, kItemUnits - 1, true, false, true}, &textWide,
                    &length);
    // Room is kept for the right focus mark and the arrow: in a field 18 cells wide, last is 17
    // and the text gets 17 - 1 - 1 = 15 cells, columns 1 to 15.
    const int32_t shown = std::clamp<int32_t>(length, 0, std::max(last - end - 1, 0));
    canvas.attribute = attr;
    if (shown > 0) CanvasDrawText(canvas, MakeRect(end, area.a.y, end + shown, area.a.y + 1), text, true, false, shown);
    end += shown;
  }
  if (focused && end < last) PutCell(canvas, end, area.a.y, UiGlyph(kGlyphMarks, kGlyphFocusRight), attr);
  PutCell(canvas, last, area.a.y, UiGlyph(kGlyphMarks, kGlyphArrow), attr);
}

}  // namespace zova
