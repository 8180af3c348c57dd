// The in-place editor of a structure or template view: the cursor field's
// value as text, parsed back after every key and stored into the block in
// memory; leaving the field writes the block to the pending changes.
#include <algorithm>
#include <cstring>

#include "base/codepage_convert.h"
#include "editor/codepage_choice.h"
#include "editor/editor_state.h"
#include "editor/hex_text.h"
#include "editor/ui/editor_view.h"
#include "ui/events.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int32_t kWindowPrefixWidth = 6;  // "%04x: "
constexpr int32_t kToggleSignColumn = 1;   // the sign inside "[+]"
constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyAltBackspace = 0x0E08;
constexpr uint16_t kKeyDel = 0x5300;
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Special-type fields keep a text of fixed length: typing replaces the cell under the cursor,
// Backspace isn't taken, and Del restores the device's value instead of deleting.
bool IsOverwriteKind(const EditorField& f) { return EditorFieldIsSpecialType(f); }

// The descriptor's width is clamped because it serves as an index limit for the edit text; a zero
// is also written at textLength, so the text array needs one unit beyond kFieldTextMax.
int32_t TextWidth(const EditorView* view) { return std::clamp(view->edit.field.textWidth, 0, kFieldTextMax); }

// A typed character in the form of the edit text.
char16_t TypedUnit(const EditorView* view, const UiEvent& e) {
  char16_t unit = e.character();
  if (!e.charIsWide()) {
    const char byte = char(e.character());
    // A narrow event carries an OEM byte, which has to become a UTF-16 unit before it can be
    // compared or stored in the text.
    OemToWideN(&byte, &unit, 1, 1);
  }
  // Wide text and ASCII pass unchanged. Any other character must have a form in the code page, so
  // the conversion below is only a test: without a byte the character becomes a blank, otherwise
  // the original unit is returned, not the byte.
  if (view->edit.wide || unit < 0x80) return unit;
  char byte = 0;
  const int n = WideToCodepageBytes(&unit, &byte, 1, 0, false, -1, 1);
  return n == 1 && byte ? unit : u' ';
}

// The byte a character of the hex text's character column stands for.
void TypeIntoHexColumn(EditorView* view, int32_t position, char16_t unit) {
  FieldEditState& s = view->edit;
  const int32_t count = EditorFieldDeclaredSize(s.field);
  const HexTextCell cell = HexTextSnapColumn(count, int32_t(view->editValueLength), position);
  // In the digit columns there is nothing to add, as the caller has already put the typed unit
  // into the text.
  if (!cell.inChars) return;
  uint8_t bytes[2] = {0, uint8_t(unit >> 8)};
  const bool unicode = EditorCodepage().unicode;
  // Unicode mode yields two bytes, low byte first: U+0416 becomes 16 04. Otherwise one code page
  // byte is made, with '.' as the substitute.
  if (unicode) {
    bytes[0] = uint8_t(unit);
  } else {
    char b = 0;
    WideToCodepageBytes(&unit, &b, 1, '.', false, EditorCodepage().row, 1);
    bytes[0] = uint8_t(b);
  }
  for (int32_t k = 0; k < (unicode ? 2 : 1); ++k) {
    const int32_t byte = cell.position + k;
    // A two-byte character typed on the last byte of the field loses its high byte here.
    if (byte >= count) break;
    const int32_t at = HexTextColumnOf(count, byte, false);
    if (at + 1 >= s.textLength) break;
    // The digit pair is brought in line with the character: byte 0x4B is written as '4' and 'B'.
    s.text[at] = kHexDigits[bytes[k] >> 4];
    s.text[at + 1] = kHexDigits[bytes[k] & 15];
  }
}

// The result isn't limited here. Callers test or clamp it, and EditorFieldEditKey clamps it to the
// text again before placing the cursor.
int32_t StepCell(EditorView* view, int32_t p, bool forward) {
  const EditorField& f = view->edit.field;
  if (EditorFieldKind(f) == FieldKind::kHex)
    return HexTextStepColumn(EditorFieldDeclaredSize(f), int32_t(view->editValueLength), p, forward);
  return forward ? p + 1 : p - 1;
}

// kLeft hands the key back to the caller of the editor, kConsumed ends it here, and kRight means
// that the last column was filled, so the key goes on as a cursor-right.
enum class KeyResult : uint8_t { kLeft, kConsumed, kRight };

KeyResult TypePrintable(EditorView* view, UiEvent& e, int32_t& p, bool& modified) {
  FieldEditState& s = view->edit;
  const int32_t w = TextWidth(view);
  const FieldKind kind = EditorFieldKind(s.field);
  if (kind == FieldKind::kBitFlags) {
    // After two leading characters the type text holds one character pair per flag: position 3
    // uses the characters at index 8 and 9.
    const char* pair = s.field.typeText + 2 + 2 * p;
    // The length test guarantees the first character of the pair; the second may be the
    // terminating zero. The division keeps the flag inside the value: position 9 needs a second
    // byte.
    if (p < s.textLength && int32_t(std::strlen(s.field.typeText)) > 2 + 2 * p &&
        uint32_t(p / 8) < view->editValueLength) {
      const char16_t first = char16_t(uint8_t(pair[0]));
      const char second = pair[1];
      // Any printable key flips the flag, whatever its character. A cell showing the first
      // character changes to the second, or to '-' if there is no different second one; for a pair
      // that begins with '-' the fallback is a blank. Any other content changes back to the first
      // character.
      char16_t flipped = first;
      if (s.text[p] == first)
        flipped = second && second != pair[0] ? char16_t(uint8_t(second)) : pair[0] == '-' ? u' ' : u'-';
      s.text[p] = flipped;
      modified = true;
    }
    return KeyResult::kConsumed;
  }
  const char16_t unit = TypedUnit(view, e);
  if (IsOverwriteKind(s.field)) {
    // Behind the end of the text the key is still consumed, but changes nothing. On the last cell
    // the character is replaced and the cursor stays.
    if (p < s.textLength) {
      s.text[p] = unit;
      if (kind == FieldKind::kHex) TypeIntoHexColumn(view, p, unit);
      modified = true;
      if (p + 1 < s.textLength) p = StepCell(view, p, true);
    }
    return KeyResult::kConsumed;
  }
  // A full text gives up its last character to make room: with width 10 and length 10 the length
  // drops to 9, and the insertion brings it back to 10.
  if (s.textLength >= w) s.textLength = std::max(w - 1, 0);
  if (p > s.textLength) p = s.textLength;
  std::memmove(s.text + p + 1, s.text + p, size_t(s.textLength - p) * 2);
  s.text[p] = unit;
  ++s.textLength;
  modified = true;
  if (p + 1 < w) {
    ++p;
    return KeyResult::kConsumed;
  }
  return KeyResult::kRight;
}

// Handles keys that are not text. Keys without a use at this position return kLeft, so that the
// caller can move between fields or rows with them.
KeyResult OtherKey(EditorView* view, uint16_t key, int32_t& p, bool& modified) {
  FieldEditState& s = view->edit;
  const bool toggle = EditorFieldIsToggle(s.field);
  switch (key) {
    case kKeyEsc:
      // Esc undoes the edit but is still handed on, so the caller sees it as well.
      if (s.modified) EditorFieldEditRevert(view);
      return KeyResult::kLeft;
    case kKeyBackspace:
      if (IsOverwriteKind(s.field) || p <= 0) return KeyResult::kLeft;
      std::memmove(s.text + p - 1, s.text + p, size_t(s.textLength - p) * 2);
      --s.textLength;
      --p;
      modified = true;
      return KeyResult::kConsumed;
    case kKeyAltBackspace: EditorFieldEditRevert(view); return KeyResult::kLeft;
    case kKeyUp: case kKeyDown: return KeyResult::kLeft;
    case kKeyLeft:
      if (toggle || p == 0) return KeyResult::kLeft;
      p = std::max(StepCell(view, p, false), 0);
      return KeyResult::kConsumed;
    case kKeyRight:
      // The cursor may stand just behind the last character, but not outside the field: with width
      // 4 and 4 characters, position 3 is the rightmost.
      if (toggle || p >= s.textLength || p + 1 >= TextWidth(view)) return KeyResult::kLeft;
      p = StepCell(view, p, true);
      return KeyResult::kConsumed;
    case kKeyDel:
      if (IsOverwriteKind(s.field) || p >= s.textLength) {
        // The device's value counts as typed, so that it goes into the block.
        if (!EditorFieldEditRestore(view, p)) return KeyResult::kLeft;
        modified = true;
        return KeyResult::kConsumed;
      }
      std::memmove(s.text + p, s.text + p + 1, size_t(s.textLength - p - 1) * 2);
      --s.textLength;
      modified = true;
      return KeyResult::kConsumed;
    default: return KeyResult::kLeft;
  }
}

void PlaceEditCursor(EditorView* view, int32_t p) {
  ViewSetCursor(view, EditorFieldTextColumn(view->edit.field, p), EditorViewRowScreenLine(view, view->cursorRow),
                nullptr);
  EditorViewRedrawRows(view, view->cursorRow, view->cursorRow);
}

}  // namespace

// Converts a text position to a view column. A windowed field at column 20 shows position 3 at
// column 29, behind the address prefix; a toggle shows position 0 at column 21. EditorFieldEditKey
// subtracts the column of position 0 to go the other way.
int32_t EditorFieldTextColumn(const EditorField& f, int32_t position) {
  int32_t column = f.column + position;
  if (f.flags & kFieldWindowed) column += kWindowPrefixWidth;
  else if (EditorFieldIsToggle(f)) column += kToggleSignColumn;
  return column;
}

// Returns true when the key was used up and cleared. On false the caller goes on with the event,
// which may have been rewritten to a cursor-right.
bool EditorFieldEditKey(EditorView* view, UiEvent& e) {
  FieldEditState& s = view->edit;
  const uint16_t key = e.keyWord();
  int32_t p = std::clamp(view->cursor.x - EditorFieldTextColumn(s.field, 0), 0, s.textLength);
  bool modified = false;
  KeyResult result;
  const KeyChar ch{key, e.charIsWide(), e.character()};
  // Ctrl and Alt combinations may carry a character too, but must reach OtherKey as commands.
  if (KeyEventIsText(ch, false) && !(key & (kKeyCtrl | kKeyAlt))) {
    if (EditorFieldIsToggle(s.field)) {
      EditorViewToggleAtCursor(view, EditorViewTopWindow(view));
      UiEventClear(e, view);
      return true;
    }
    result = TypePrintable(view, e, p, modified);
  } else {
    result = OtherKey(view, key, p, modified);
  }
  if (result == KeyResult::kLeft && !modified) return false;
  s.textLength = std::min(s.textLength, TextWidth(view));
  s.text[s.textLength] = 0;
  bool madeInvalid = false;
  if (modified) {
    // Has to be set before the next line: without it ParseEditText fails and StoreEditValue
    // reports success without storing anything.
    s.modified = true;
    if (!view->ParseEditText() || !view->StoreEditValue(EditorViewTopWindow(view), false)) {
      // True only on the step from valid to invalid. It keeps the cursor in the field on the key
      // that spoiled the value; a later key in the last column may then leave.
      madeInvalid = !s.invalid;
      s.invalid = true;
    } else {
      s.invalid = false;
      // Fixed-length texts are rebuilt from the stored value so that all their columns agree.
      // Other kinds keep the text as typed.
      if (IsOverwriteKind(s.field)) view->FormatEditValue();
    }
  }
  p = std::clamp(p, 0, s.textLength);
  PlaceEditCursor(view, p);
  if (result == KeyResult::kRight && !madeInvalid) {
    e.setKey(kKeyRight, 0, false);
    return false;
  }
  UiEventClear(e, view);
  return true;
}

// Puts the value from the start of the edit back into the block. The modified flag is cleared only
// after the store, since StoreEditValue skips unmodified values; if the store fails, the current
// value and text stay.
void EditorFieldEditRevert(EditorView* view) {
  FieldEditState& s = view->edit;
  uint8_t kept[kEditorValueMax];
  std::memcpy(kept, s.value, sizeof kept);
  std::memcpy(s.value, s.startValue, sizeof kept);
  if (!view->StoreEditValue(nullptr, false)) {
    std::memcpy(s.value, kept, sizeof kept);
    return;
  }
  view->FormatEditValue();
  s.modified = false;
  s.invalid = false;
  PlaceEditCursor(view, 0);
}

bool EditorFieldEditRestore(EditorView* view, int32_t& position) {
  if (!view->LoadEditValue(false)) return false;
  view->FormatEditValue();
  position = std::min(position, view->edit.textLength);
  // LoadEditValue has just cleared the flag, but the restored value still differs from what the
  // block holds and must count as an edit.
  view->edit.modified = true;
  return true;
}

// The order matters: BeginFieldEdit resets the whole edit state, LoadEditValue fills the value,
// and only then can the start value be copied for revert and parsing. The cursor is placed even if
// no value can be loaded.
bool EditorView::StartFieldEditor() {
  editValueLength = 0;
  if (cursorRow < 0 || !BeginFieldEdit()) return false;
  ViewSetCursor(this, EditorFieldTextColumn(edit.field, 0), EditorViewRowScreenLine(this, cursorRow), nullptr);
  if (!LoadEditValue(true)) return false;
  std::memcpy(edit.startValue, edit.value, sizeof edit.value);
  FormatEditValue();
  return true;
}

bool EditorView::BeginFieldEdit() {
  EditorField desc;
  if (cursorRow < 0 || !GetFieldDesc(cursorRow, currentBlock, cursorField, desc)) return false;
  edit = FieldEditState{};
  edit.field = desc;
  if (EditorFieldIsToggle(desc)) return true;
  if (!EditorFieldIsEditableData(desc) || EditorFieldBigEndianTooLong(desc, int32_t(currentBlock.length)))
    return false;
  if (!EditorFieldKindUsesFormat(EditorFieldKind(desc))) return true;
  return FieldEditFormatsFrom(desc.typeText, edit.formats);
}

// Reads from the edited data or from the on-disk copy. The early failures leave editValueLength
// alone; a size outside 1..kEditorValueMax sets it to 0, which disables formatting, parsing and
// storing.
bool EditorView::LoadEditValue(bool fromData) {
  if (!loaded || EditorHideChanges()) return false;
  const EditorBuffer& buffer = fromData ? currentBlock.data : currentBlock.onDisk;
  if (!buffer) return false;
  if (!GetFieldValue(buffer.get(), currentBlock, cursorRow, cursorField, edit.field, nullptr, edit.value) ||
      !EditorViewFieldHasData(this, edit.field, currentBlock))
    return false;
  const int32_t shown = EditorFieldEffectiveSize(edit.field, int32_t(currentBlock.length));
  if (shown < 1 || shown > kEditorValueMax) {
    editValueLength = 0;
    return false;
  }
  editValueLength = uint32_t(shown);
  edit.modified = edit.invalid = false;
  EditorRequestMenuRefresh();
  return true;
}

void EditorView::FormatEditValue() {
  if (!editValueLength) return;
  const char* format = EditorFieldKindUsesFormat(EditorFieldKind(edit.field)) ? edit.formats.edit : nullptr;
  if (format && !format[0]) format = nullptr;
  edit.textLength = EditorFieldFormatValue(edit.field, int32_t(currentBlock.length), format, &edit.wide,
                                           kFieldTextMax, edit.text, edit.value);
  edit.invalid = false;
}

void EditorView::UpdateEditState() {
  ViewSetState(this, kStateCursor, editMode && !EditorHideChanges() && editValueLength != 0);
}

bool EditorView::ParseEditText() {
  if (!editValueLength || !edit.modified) return false;
  if (EditorFieldIsToggle(edit.field)) return true;
  // An emptied text stands for a value of zeros rather than for an error.
  if (edit.textLength == 0) {
    std::memset(edit.value, 0, sizeof edit.value);
    return true;
  }
  uint8_t parsed[kEditorValueMax];
  // The parser works on a copy that begins as the start value, and edit.value changes only after
  // success, so a rejected text leaves the last good value intact.
  std::memcpy(parsed, edit.startValue, editValueLength);
  int32_t length = edit.textLength;
  // Two bytes per character: a 16-byte value takes at most 8.
  if (EditorFieldKind(edit.field) == FieldKind::kUtf16) length = std::min(length, int32_t(editValueLength / 2));
  if (!EditorFieldParseText(edit.field, edit.text, length, edit.formats.parse, parsed, int32_t(editValueLength)))
    return false;
  std::memcpy(edit.value, parsed, editValueLength);
  return true;
}

bool EditorView::StoreEditValue(View* window, bool writeNow) {
  if (!loaded || !editValueLength) return false;
  // Nothing to store counts as success, which lets callers commit without checking first.
  if (!edit.modified) return true;
  const EditorBuffer& buffer = currentBlock.data;
  if (!buffer) return false;
  if (!SetFieldValue(buffer.get(), int32_t(currentBlock.length), currentBlock.number, edit.field, edit.value))
    return false;
  if (writeNow) {
    EditorViewWriteBack(this, window);
  } else {
    // Lets the view recompute what it derives from the block's bytes, such as a checksum, before
    // the rows are redrawn.
    BlockLoaded(true);
    EditorRequestMenuRefresh();
    EditorViewRedrawBlockRows(this);
  }
  return true;
}

// Returns true in any case. Invalid text or a failed store doesn't hold the cursor: the editor is
// restarted, which discards the text and shows the block's value again.
bool EditorView::CommitFieldEdit(View* window) {
  if (editValueLength && edit.modified) {
    if (edit.invalid)
      StartFieldEditor();
    else if (StoreEditValue(window, true))
      edit.invalid = false;
    else
      StartFieldEditor();
    EditorViewRedrawRows(this, cursorRow, cursorRow);
  }
  return true;
}

// The default needs only the descriptor. Block number, row, field and color are there for views
// that override this with computed values.
bool EditorView::GetFieldValue(const uint8_t* data, const EditorBlock& block, int32_t, int32_t,
                               const EditorField& desc, int32_t*, uint8_t* value) {
  return EditorFieldReadValue(data, int32_t(block.length), desc, value);
}

bool EditorView::SetFieldValue(uint8_t* data, int32_t length, int64_t, const EditorField& desc,
                               const uint8_t* value) {
  return EditorFieldWriteValue(data, length, desc, value);
}

}  // namespace zova
