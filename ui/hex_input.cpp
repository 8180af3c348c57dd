/*
 * Edits a bounded byte buffer through hexadecimal digits and draws a scrolled window of it. A key
 * press goes either to the digit editor or to the command keys, then the caret is scrolled into
 * view, the field is redrawn and the owner is told if data changed. Caret, nibble and cell state
 * move together: they say which half of which byte the next digit writes. The record functions
 * copy the bytes in and out through a pointer that the caller supplies.
 */
#include "ui/hex_input.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kHexEventMask = 0x111;
constexpr int kColorField = 15;
constexpr int kColorSelected = 16;
constexpr int kColorFieldDisabled = 17;
constexpr int kColorModified = 18;
// Two digits and a blank; drawing, scrolling and cursor placement all count in this unit.
constexpr int32_t kCellsPerByte = 3;
constexpr int32_t kMaxCells = 501;
constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyDel = 0x5300;
constexpr uint16_t kKeyCtrlA = 0x1E04;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyAltCtrl = 0x0C;

int HexValue(uint16_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  // Negative means not a digit, which sends the key on to the command keys.
  return -1;
}

}  // namespace

HexInput::HexInput(const Rect& bounds, int32_t cap) : Control(bounds), capacity(std::max(cap, 0)) {
  // The extra byte keeps the request above zero for a capacity of 0. When allocation fails the
  // capacity drops to 0, so SetData copies nothing, and OnEvent ignores keys while the buffer is
  // null.
  buffer = static_cast<uint8_t*>(MemAllocZero(size_t(capacity) + 1));
  if (!buffer) capacity = 0;
  eventMask = kHexEventMask;
  state |= kStateCursor;
  options2 |= kOpt2Selectable;
}

HexInput::~HexInput() { MemFreeAndNil(buffer); }

// At least 1 even in a field narrower than three cells, because the scroll arithmetic divides by
// it.
int32_t HexInput::BytesPerRow() const { return std::max(size.x / kCellsPerByte, 1); }

void HexInput::Empty() {
  length = caret = nibble = cellState = firstByte = 0;
  selectAll = false;
}

void HexInput::PlaceCaret(int32_t at) {
  // The caret may stand just after the data only while there is room for another byte. With
  // capacity 6, length 4 allows caret 4, but length 6 stops it at 5.
  caret = std::clamp(at, 0, std::max(length < capacity ? length : capacity - 1, 0));
  nibble = 0;
  cellState = caret < length ? 2 : 0;
}

void HexInput::RemoveAt(int32_t at) {
  // Needs 0 <= at < length; the move count would be negative otherwise.
  std::memmove(buffer + at, buffer + at + 1, size_t(length - at - 1));
  --length;
}

// A new byte takes the high nibble first; a digit typed on an existing byte
// with no nibble pending inserts a byte there.
bool HexInput::Digit(int digit) {
  if (selectAll) {
    changed_ = length > 0;
    Empty();
  }
  // Reached with a capacity of 0; the digit is consumed without touching the buffer.
  if (caret >= capacity) return true;
  const uint8_t high = uint8_t(digit << 4);
  // After the data, the digit starts a new byte: A stores A0h, and a following B completes it as
  // ABh in the branch below.
  if (cellState == 0) {
    buffer[caret] = high;
    if (caret == length) ++length;
    cellState = 2;
    nibble = 1;
  } else if (nibble == 1) {
    buffer[caret] = uint8_t((buffer[caret] & 0xF0) | digit);
    // On the last byte of the capacity the caret and the pending nibble stay, so further digits
    // keep replacing the low half.
    if (caret + 1 < capacity) {
      ++caret;
      nibble = 0;
      cellState = caret < length ? 2 : 0;
    }
  } else {
    // In a full field the insertion pushes the last byte out. With capacity 6, length 6 and caret
    // 2, kept is 5, so bytes 2 to 4 move to 3 to 5 and the old byte 5 is lost.
    const int32_t kept = std::min(length, capacity - 1);
    std::memmove(buffer + caret + 1, buffer + caret, size_t(std::max(kept - caret, 0)));
    buffer[caret] = high;
    if (length < capacity) ++length;
    nibble = 1;
  }
  modified = changed_ = true;
  return true;
}

bool HexInput::Key(uint16_t key) {
  const int32_t row = BytesPerRow();
  switch (key) {
    case kKeyBackspace:
    case kKeyDel:
      // Worked out before the edit, because the removal changes the length and caret it depends
      // on.
      changed_ = length > 0 && (selectAll || (key == kKeyBackspace ? caret > 0 : caret < length));
      if (selectAll) {
        Empty();
      } else if (key == kKeyBackspace && caret > 0) {
        RemoveAt(caret - 1);
        PlaceCaret(caret - 1);
      } else if (key == kKeyDel && caret < length) {
        RemoveAt(caret);
        PlaceCaret(caret);
      }
      modified = true;
      return true;
    // Returns at once, since the shared exit below would clear the selection just made.
    case kKeyCtrlA: HexInputSelectAll(this); return true;
    case kKeyHome: PlaceCaret(0); break;
    case kKeyEnd: PlaceCaret(length); break;
    case kKeyLeft: PlaceCaret(caret - 1); break;
    case kKeyRight:
      if (caret < length) PlaceCaret(caret + 1);
      break;
    case kKeyUp:
    case kKeyDown:
      // A one-row field leaves Up and Down unhandled, so the event stays available to others.
      if (size.y < 2) return false;
      PlaceCaret(key == kKeyUp ? caret - row : caret + row);
      break;
    default: return false;
  }
  selectAll = false;
  return true;
}

// The caret's byte stays in sight; a field of several rows scrolls by whole
// rows. The cursor goes on the digit that the next key changes.
void HexInput::KeepCaretVisible() {
  const int32_t row = BytesPerRow();
  const int32_t rows = std::max(size.y, 1);
  const int32_t step = rows > 1 ? row : 1;
  const int32_t shown = row * rows;
  if (caret < firstByte) firstByte = caret / step * step;
  // With 4 bytes in one row and caret 5, the first byte becomes (5 - 4 + 1) = 2. With 3 rows of 3
  // bytes and caret 9, it becomes (9 - 9 + 3) / 3 * 3 = 3, a whole row.
  if (caret >= firstByte + shown) firstByte = (caret - shown + step) / step * step;
  const int32_t cell = (caret - firstByte) * kCellsPerByte + nibble;
  const int32_t rowCells = row * kCellsPerByte;  // a row ends after its last whole byte
  ViewSetCursor(this, cell % rowCells, cell / rowCells, nullptr);
}

void HexInput::OnEvent(UiEvent& event) {
  if ((state & kStateDisabled) || event.kind != kEventKeyDown || !buffer) return;
  const uint16_t key = event.keyWord();
  // A letter held with Alt or Ctrl is a command; without this test Ctrl+A could be taken as the
  // digit A.
  const int digit = (key & kKeyAltCtrl) ? -1 : HexValue(event.character());
  changed_ = false;
  const bool handled = digit >= 0 ? Digit(digit) : Key(key);
  if (!handled) return;
  UiEventClear(event, this);
  KeepCaretVisible();
  ViewRedraw(this);
  // Comes last, so the owner sees the finished bytes and caret.
  if (changed_) ViewNotifyOwner(this, kCmdTextChanged);
}

void HexInput::Draw(Canvas& canvas) {
  const Rect area = ViewExtent(this);
  const bool disabled = state & kStateDisabled;
  const bool focused = state & kStateFocused;
  const uint8_t back = ColorText(ColorGet(disabled ? kColorFieldDisabled : kColorField));
  canvas.attribute = back;
  CanvasClearRect(canvas, area, back);
  int colour = kColorField;
  // The order sets the priority: disabled wins over modified, and modified wins over the
  // all-selected colour.
  if (disabled)
    colour = kColorFieldDisabled;
  else if (modified)
    colour = kColorModified;
  else if (focused && selectAll)
    colour = kColorSelected;
  const uint8_t attr = ColorText(ColorGet(colour));
  const int32_t row = BytesPerRow();
  const int32_t rowCells = row * kCellsPerByte;
  // An empty field gives 0 cells, so the loop never reads the buffer, which may be null.
  const int32_t cells = std::min({RectWidth(area) * std::max(RectHeight(area), 1), kMaxCells,
                                  (length - firstByte) * kCellsPerByte});
  for (int32_t i = 0; i + 1 < cells; i += kCellsPerByte) {
    const uint8_t b = buffer[firstByte + i / kCellsPerByte];
    const Cell pair[2] = {{uint8_t(kHexDigits[b >> 4]), attr}, {uint8_t(kHexDigits[b & 15]), attr}};
    CanvasDrawCells(canvas, area.a.x + i % rowCells, area.a.y + i / rowCells, 2, 1, pair);
  }
  // The cursor's digit is recoloured over the drawn cells, so this must follow the loop.
  if (focused && !selectAll) {
    const Rect c = MakeRect(cursor.x, cursor.y, cursor.x + 1, cursor.y + 1);
    CanvasSetAttr(canvas, c, ColorText(ColorGet(kColorSelected)));
  }
}

void HexInput::OnFocusChange(bool gained) {
  if (gained) HexInputSelectAll(this);
  ViewRedraw(this);
}

void HexInput::OnEnableChange(bool) { ViewRedraw(this); }

uint32_t HexInput::DataSize() { return sizeof(HexInputRecord); }

void HexInput::GetData(void* record) {
  HexInputRecord r;
  // The record comes in with the caller's data pointer, which must have room for the field's
  // bytes. With a null pointer the length is still reported.
  std::memcpy(&r, record, sizeof r);
  r.length = uint32_t(length);
  if (r.data && length > 0) std::memcpy(r.data, buffer, size_t(length));
  std::memcpy(record, &r, sizeof r);
  modified = false;
}

void HexInput::SetData(const void* record) {
  HexInputRecord r;
  std::memcpy(&r, record, sizeof r);
  // Longer data is cut to the capacity, and a null pointer counts as empty.
  length = r.data ? int32_t(std::min<uint32_t>(r.length, uint32_t(capacity))) : 0;
  if (length > 0) std::memcpy(buffer, r.data, size_t(length));
  caret = nibble = firstByte = 0;
  cellState = length > 0 ? 2 : 0;
  modified = selectAll = false;
  ViewRedraw(this);
}

void HexInputSelectAll(HexInput* input) {
  input->selectAll = true;
  // Same caret limit as PlaceCaret: after the data, or on the last byte when full.
  input->caret = input->length >= input->capacity ? std::max(input->capacity - 1, 0) : input->length;
  input->nibble = 0;
  input->cellState = input->caret < input->length ? 2 : 0;
}

}  // namespace zova
