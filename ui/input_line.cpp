/*
 * Keeps an editable text in a buffer of either UTF-8 bytes or UTF-16 units and ties it to a data
 * record. Lengths and caret positions count these units, so moves and deletions in a byte buffer
 * step over whole characters. A key is offered to typing, then editing, then caret movement; the
 * first taker ends the search, and the owner is told after a change. SetData turns the record into
 * text and GetData turns it back, either through a text pointer in the record or by formatting and
 * parsing a value. GetData also decides what Valid answers.
 */
#include "ui/input_line.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/codepage_convert.h"
#include "base/mem.h"
#include "base/msgtext.h"
#include "base/parse.h"
#include "base/utf.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kInputEventMask = 0x111;

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyDel = 0x5300;
constexpr uint16_t kKeyCtrlA = 0x1E04;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyModAltCtrl = 0x0C;
constexpr uint16_t kLineBreak = 0x0D;

// Max length of a value field by its data size.
int32_t MaxLengthForSize(int32_t size) {
  switch (size) {
    // Room for the digits of the largest unsigned value: 255 takes 3, 65535 takes 5, 16777215
    // takes 8 and 4294967295 takes 10. Sizes 5 to 8 share the 20 digits of the 64-bit maximum.
    case 1: return 3;
    case 2: return 5;
    case 3: return 8;
    case 4: return 10;
    case 5: case 6: case 7: case 8: return 20;
    default: return size;
  }
}

// Continuation bytes have the form 10xxxxxx. In C3h A9h, the second byte masks to 80h and matches,
// the first masks to C0h and does not.
bool IsUtf8Continuation(uint16_t unit) { return (unit & 0xC0) == 0x80; }

// The digit-group form tried when a plain number did not parse whole.
const char* GroupedFormat(const char* fmt) {
  static const char* const kPairs[][2] = {{"%l", "% l"}, {"%I", "% I"}, {"%IX", "% IX"}};
  for (const auto& pair : kPairs)
    if (std::strcmp(fmt, pair[0]) == 0) return pair[1];
  // Null tells GetData that there is no second form to try.
  return nullptr;
}

}  // namespace

InputLine::InputLine(const Rect& bounds, int32_t size, int32_t maxLen, intptr_t fmt, bool editable, uint32_t flags)
    : Control(bounds), maxLength(maxLen), dataSize(std::min(size, kInputDataMax)), format(fmt) {
  const bool valueFormat = !TextFormat() && format != kInputFormatNone;
  // A maximum of 0 asks for one derived from the data size. A no-edit line without a value format
  // keeps 0 and gets its buffer later, in SetText.
  if (maxLength == 0 && (!(flags & kInputNoEdit) || valueFormat)) maxLength = MaxLengthForSize(dataSize);
  noEditing = flags & kInputNoEdit;
  secret = flags & kInputSecret;
  upperCase = flags & kInputUpperCase;
  multiLine = wrap = flags & kInputMultiLine;
  layoutFlag = flags & kInputLayoutFlag;
  // Must be settled before Reallocate, which sizes the buffer in units.
  wide = format == kInputFormatWide || format == kInputFormatNone;
  if (maxLength > 0 && dataSize > 0 && Reallocate(maxLength)) {
    Terminate();
  } else {
    // With no buffer the line becomes display-only, so the paths that type or delete refuse to
    // run.
    noEditing = true;
    multiLine = wrap = false;
  }
  if (editable) {
    state |= kStateCursor;
    options2 |= kOpt2Selectable;
  } else {
    options |= kOptTransparent;
    state |= kStateDisabled;
  }
  eventMask = kInputEventMask;
}

InputLine::~InputLine() {
  // The text of a secret is overwritten while the buffer is still owned, before it goes back to
  // the allocator.
  if (secret && buffer) std::memset(buffer, 0, size_t(maxLength + 2) * size_t(UnitSize()));
  MemFreeAndNil(buffer);
}

bool InputLine::Reallocate(int32_t units) {
  // The new block comes first, so a failure returns with the old buffer and text intact. The two
  // spare units leave room for the terminator.
  void* grown = MemAllocZero(size_t(units + 2) * size_t(UnitSize()));
  if (!grown) return false;
  if (buffer) {
    std::memcpy(grown, buffer, size_t(std::min(length, units)) * size_t(UnitSize()));
    // Uses the old maxLength for the old block, so callers change maxLength after this call, not
    // before.
    if (secret) std::memset(buffer, 0, size_t(maxLength + 2) * size_t(UnitSize()));
    MemFreeAndNil(buffer);
  }
  buffer = grown;
  return true;
}

uint16_t InputLine::UnitAt(int32_t i) const {
  return wide ? static_cast<const char16_t*>(buffer)[i] : static_cast<const uint8_t*>(buffer)[i];
}

void InputLine::SetUnit(int32_t i, uint16_t unit) {
  if (wide)
    static_cast<char16_t*>(buffer)[i] = char16_t(unit);
  else
    static_cast<uint8_t*>(buffer)[i] = uint8_t(unit);
}

void InputLine::Terminate() { SetUnit(length, 0); }

void InputLine::Clear() {
  length = caret = firstColumn = 0;
  selectAll = false;
  Terminate();
}

void InputLine::RemoveAt(int32_t at) {
  int32_t end = at + 1;
  // A UTF-8 character goes as a whole, never leaving a broken sequence.
  if (!wide)
    while (end < length && IsUtf8Continuation(UnitAt(end))) ++end;
  // Runs through index length to carry the terminator along. For bytes 61 C3 A9 62 and at = 1, end
  // is 3, so 62h and the zero move to 1 and 2 and the length falls from 4 to 2.
  for (int32_t i = end; i <= length; ++i) SetUnit(at + i - end, UnitAt(i));
  length -= end - at;
}

bool InputLine::InsertUnits(const uint16_t* units, int32_t count) {
  // A byte sequence that does not fit whole before the end is refused, so no part of a character
  // is stored.
  if (caret >= maxLength || (!wide && caret + count > maxLength)) return false;
  // A full line loses units at its end: with maxLength 5, inserting X at caret 1 of "abcde" keeps
  // 4 units and gives "aXbcd".
  const int32_t kept = std::min(length, maxLength - count);
  // Copies from the back, as a forward copy would overwrite units not yet moved.
  for (int32_t i = kept - 1; i >= caret; --i) SetUnit(i + count, UnitAt(i));
  for (int32_t i = 0; i < count; ++i) SetUnit(caret + i, units[i]);
  length = std::max(kept + count, caret + count);
  Terminate();
  // In a full line the caret rests on the last unit, so the next plain character typed replaces
  // it.
  caret = std::min(caret + count, maxLength - 1);
  return true;
}

bool InputLine::TypeChar(const UiEvent& event) {
  const uint16_t key = event.keyWord();
  const KeyChar typed{key, event.charIsWide(), event.character()};
  const bool lineBreak = multiLine && key == kKeyEnter;
  // False passes the key on to the editing and movement keys. Enter counts as text only in a
  // multi-line field, where it is stored as a single 0Dh.
  if ((key & kKeyModAltCtrl) || !(lineBreak || KeyEventIsText(typed, false)) || noEditing) return false;
  char16_t ch = lineBreak ? kLineBreak : char16_t(event.character());
  // A key byte is in the current code page; the buffer holds Unicode.
  if (!lineBreak && !event.charIsWide() && ch >= 0x80) {
    const char byte = char(ch);
    // A byte that does not convert to one character is consumed without inserting anything.
    if (OemToWideN(&byte, &ch, 1, 1) != 1) return true;
  }
  // Changes ASCII letters alone; other letters keep their case.
  if (upperCase && ch >= 'a' && ch <= 'z') ch = char16_t(ch - 'a' + 'A');
  // Waits until the conversion has worked, so a key without a character does not wipe the selected
  // text.
  if (selectAll) Clear();
  uint16_t units[4] = {ch};
  int32_t count = 1;
  // One typed character may become several units here: U+00E9 is inserted as C3h A9h.
  if (!wide && ch >= 0x80) {
    char bytes[5];
    count = WideToUtf8(&ch, bytes, 1, 4);
    for (int32_t i = 0; i < count; ++i) units[i] = uint8_t(bytes[i]);
  }
  if (count > 0) InsertUnits(units, count);
  return true;
}

int32_t InputLine::CharStartBefore(int32_t at) const {
  // From position 3 in bytes 61 C3 A9 this steps to 2, sees a continuation byte and goes on to 1.
  // At 0 it stays.
  if (at > 0) --at;
  while (!wide && at > 0 && IsUtf8Continuation(UnitAt(at))) --at;
  return at;
}

int32_t InputLine::CharEndAfter(int32_t at) const {
  if (at < length) ++at;
  while (!wide && at < length && IsUtf8Continuation(UnitAt(at))) ++at;
  return at;
}

// Multi-line moves: Home and End within the caret's line, Up back over the
// line break before the caret and one more unit, Down past the next break.
bool InputLine::LineKey(uint16_t key) {
  int32_t at = caret;
  switch (key) {
    case kKeyHome:
      while (at > 0 && UnitAt(at - 1) != kLineBreak) --at;
      break;
    case kKeyEnd:
      while (at < length && UnitAt(at) != kLineBreak) ++at;
      break;
    case kKeyUp:
      while (at > 0 && UnitAt(at - 1) != kLineBreak) --at;
      // On the first line Up ends at the start of that line.
      if (at == 0) break;
      // For "ab", a break and "cd" with the caret at 4, the line starts at 3, and two steps back
      // put the caret at 1.
      at = CharStartBefore(CharStartBefore(at));
      break;
    case kKeyDown:
      while (at < length && UnitAt(at) != kLineBreak) ++at;
      if (at < length) ++at;
      break;
    default:
      // Left and Right come through here and are handled by MoveKey.
      return false;
  }
  caret = at;
  selectAll = false;
  return true;
}

bool InputLine::MoveKey(uint16_t key) {
  if (multiLine && LineKey(key)) return true;
  // An editable full line keeps the caret at maxLength - 1, because InsertUnits refuses a caret at
  // maxLength. With maxLength 5, End goes to 4 when 5 units are stored and to 3 when 3 are. A
  // no-edit line may go to the very end.
  const bool full = !noEditing && length >= maxLength;
  switch (key) {
    case kKeyHome:
      caret = 0;
      break;
    case kKeyEnd:
      caret = full ? maxLength - 1 : length;
      break;
    case kKeyLeft:
      caret = CharStartBefore(caret);
      break;
    case kKeyRight:
      if (!(full && caret >= maxLength - 1)) caret = CharEndAfter(caret);
      break;
    default:
      return false;
  }
  selectAll = false;
  return true;
}

bool InputLine::EditKey(const UiEvent& event) {
  const uint16_t key = event.keyWord();
  if (key == kKeyCtrlA) {
    InputLineSelectAll(this);
    return true;
  }
  if (key != kKeyBackspace && key != kKeyDel) return false;
  // Still reports the key as handled, so a read-only line swallows Backspace and Del.
  if (noEditing) return true;
  if (selectAll) {
    Clear();
  } else if (key == kKeyBackspace && caret > 0) {
    // The start is taken before the removal, while the units before the caret are still in place.
    const int32_t at = CharStartBefore(caret);
    RemoveAt(at);
    caret = at;
  } else if (key == kKeyDel && caret < length) {
    RemoveAt(caret);
  }
  return true;
}

void InputLine::OnEvent(UiEvent& event) {
  if (state & kStateDisabled) return;
  const int32_t oldLength = length;
  const bool changedBefore = modified;
  bool handled = false;
  bool changed = false;
  if (event.kind == kEventMouseDown) {
    // A press drops the selection but does not move the caret.
    selectAll = false;
    handled = true;
  } else if (event.kind == kEventKeyDown && buffer) {
    const uint8_t* before = static_cast<const uint8_t*>(buffer);
    uint8_t snapshot[2 * (kInputDataMax + 2)] = {};
    const size_t bytes = size_t(length + 1) * size_t(UnitSize());
    // The snapshot finds edits that keep the length, such as replacing the last character of a
    // full line. A text too long for it counts as changed on any handled key.
    const bool small = bytes <= sizeof snapshot;
    if (small) std::memcpy(snapshot, before, bytes);
    // The order matters: text is tried first, and a handler runs only if those before it returned
    // false.
    handled = TypeChar(event) || EditKey(event) || MoveKey(event.keyWord());
    changed = length != oldLength || !small || std::memcmp(snapshot, buffer, bytes) != 0;
  }
  if (!handled) return;
  UiEventClear(event, this);
  if (changed) modified = true;
  if (changed && multiLine && !wrap) FitLines();
  KeepCaretVisible();
  ViewRedraw(this);
  // Sent last, because the owner may read the text at once, as InputNumberSync does with GetData.
  if (changed || (modified && !changedBefore)) ViewNotifyOwner(this, kCmdTextChanged);
}

void InputLine::OnFocusChange(bool gained) {
  if (gained) InputLineSelectAll(this);
  ViewRedraw(this);
}

void InputLine::OnEnableChange(bool) { ViewRedraw(this); }

uint32_t InputLine::DataSize() { return uint32_t(dataSize); }

bool InputLine::ParseValue(const char* fmt) {
  const char* text = static_cast<const char*>(buffer);
  const int used = ParseFormatted(text, fmt, value, size_t(dataSize), true);
  // The whole text must be used up: "12x" read as a number stops after 2 of 3 characters and is
  // not valid.
  return used >= 0 && used == length;
}

void InputLine::GetData(void* record) {
  // A no-edit line leaves the record and the valid flag as they were.
  if (noEditing || !buffer) return;
  if (TextFormat()) {
    valid = true;
    void* target = nullptr;
    // For text formats the record holds a pointer to the caller's buffer, which needs room for the
    // text and its terminator. A null pointer is skipped.
    if (size_t(dataSize) >= sizeof target) std::memcpy(&target, record, sizeof target);
    if (target) std::memcpy(target, buffer, size_t(length + 1) * size_t(UnitSize()));
  } else if (format != kInputFormatNone) {
    std::memcpy(value, record, size_t(dataSize));
    const char* fmt = reinterpret_cast<const char*>(format);
    valid = ParseValue(fmt);
    if (!valid)
      if (const char* grouped = GroupedFormat(fmt)) valid = ParseValue(grouped);
    // Copied back even when parsing failed, so callers check Valid before using the value.
    std::memcpy(record, value, size_t(dataSize));
  }
  modified = false;
}

void InputLine::SetData(const void* record) {
  // The kept copy is what GetValue64 starts from, including on a no-edit line.
  std::memcpy(value, record, size_t(dataSize));
  bound = true;
  valid = true;
  if (TextFormat()) {
    const void* source = nullptr;
    if (size_t(dataSize) >= sizeof source) std::memcpy(&source, record, sizeof source);
    SetText(TextPtr(source), format == kInputFormatWide);
    // SetText has already reset the caret and marks and redrawn.
    return;
  }
  if (format != kInputFormatNone && buffer && !wide) {
    const int n = FormatCore(buffer, reinterpret_cast<const char*>(format), value, size_t(dataSize), maxLength, false);
    // A negative result from formatting becomes an empty text.
    length = std::clamp(n, 0, maxLength);
    Terminate();
  }
  caret = firstColumn = 0;
  modified = selectAll = false;
  ViewRedraw(this);
}

// Repeats the result of the last GetData or SetData; it does not look at the current text, so
// GetData has to run first.
bool InputLine::Valid(uint16_t) { return valid; }

bool InputLine::SetText(TextArg text, bool textWide) {
  if (!noEditing && (!buffer || maxLength <= 0)) return false;
  bool resolvedWide = textWide;
  const void* src = text ? TextResolve(text, &resolvedWide) : nullptr;
  int32_t units = 0;
  // Text whose width differs from the buffer's is not converted: units stays 0 and the line
  // becomes empty.
  if (src && wide == resolvedWide) {
    while (wide ? static_cast<const char16_t*>(src)[units] : static_cast<const char*>(src)[units]) ++units;
  }
  // A display-only line made without room gets its buffer here, even for
  // an empty text: the terminator needs one.
  if (noEditing && (units > maxLength || !buffer)) {
    if (!Reallocate(std::max(units, maxLength))) return false;
    // Set after Reallocate, which still needs the old limit to clear a secret's former buffer.
    maxLength = units;
  }
  // Longer text is cut, then a UTF-8 cut moves back to a character start. With maxLength 4, the 5
  // bytes of "abc" and C3h A9h would split the last character, so the length becomes 3.
  length = std::min(units, maxLength);
  if (!wide)
    while (length > 0 && length < units && IsUtf8Continuation(uint8_t(static_cast<const char*>(src)[length]))) --length;
  if (length > 0) std::memcpy(buffer, src, size_t(length) * size_t(UnitSize()));
  Terminate();
  caret = firstColumn = 0;
  modified = selectAll = false;
  ViewRedraw(this);
  return true;
}

void InputLine::Setup() { bound = false; }

uint64_t InputLine::GetValue64() {
  if (dataSize <= 0 || dataSize > 8) return 0;
  uint8_t record[8] = {};
  // Starting from the kept value gives a no-edit line its last bound number, as GetData changes
  // nothing there.
  std::memcpy(record, value, size_t(dataSize));
  GetData(record);
  uint64_t v = 0;
  std::memcpy(&v, record, size_t(dataSize));
  return v;
}

bool InputLine::SetValue64(uint64_t v) {
  if (dataSize <= 0 || dataSize > 8) return false;
  uint8_t record[8];
  // All 8 bytes are laid out, but SetData takes just the first dataSize of them.
  std::memcpy(record, &v, sizeof record);
  SetData(record);
  return true;
}

void InputLineSetFormat(InputLine* line, intptr_t format, void* scratch) {
  const intptr_t old = line->format;
  if (old == kInputFormatNone || format == kInputFormatNone) return;
  // The unit width was fixed when the buffer was made, so a switch between wide and byte text is
  // ignored.
  if ((old == kInputFormatWide) != (format == kInputFormatWide)) return;
  // Reads under the old format and shows again under the new one. The scratch area needs dataSize
  // initialised bytes, since GetData reads it first, and a no-edit line shows what it already
  // holds.
  line->GetData(scratch);
  line->format = format;
  line->SetData(scratch);
}

void InputLineSelectAll(InputLine* line) {
  // An empty line gets no selection mark.
  if (line->length == 0) return;
  line->selectAll = true;
  line->caret = line->length >= line->maxLength ? line->maxLength - 1 : line->length;
}

}  // namespace zova
