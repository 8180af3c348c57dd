/*
 * Shows blocks as hex digits with a text column, or as text alone, and edits bytes in place at the
 * cursor. HexDumpViewLayout derives the columns that DrawRow, HexDumpViewSetCursor and
 * HexDumpViewColumnAt rely on, so it runs again after a change of bounds, mode or settings,
 * followed by a refresh at the cursor. Keys reach OnEvent, which changes the block's buffer
 * through HexDumpViewTypeChar or HexDumpViewRestoreUnit, hands it to EditorViewWriteBack and moves
 * on only if that succeeds. In Unicode hex mode the text is drawn twice, from even and from odd
 * byte positions, so that units at both alignments can be read.
 */
#include "editor/ui/hex_dump_view.h"

#include <algorithm>
#include <cstring>

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/command_ids.h"
#include "base/format.h"
#include "editor/codepage_choice.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "editor/view_modes.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "volume/editor_link.h"
#include "volume/navigator.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyAltBackspace = 0x0E08;
// Bits of the info value of kCmdFlagsInjection. With the set bit, the text bit names the area
// outright; without it, the command switches to the area the text bit names and returns 0 if that
// one is already active, unless the force bit makes it switch regardless.
constexpr uint32_t kInjectSetArea = 0x1;
constexpr uint32_t kInjectText = 0x2;
constexpr uint32_t kInjectForce = 0x4;
constexpr char16_t kUnmapped = u'.';

bool IsHexDigit(uint16_t c) {
  return c < 0x80 && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

int HexValue(uint16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Only when this holds is a cursor offset handed to the reader as an offset in a file.
// EnterOnField and StatusHint both ask it, so the hint matches what Enter does.
bool OpensThroughFileSystem(HexDumpView* view) {
  const FileRef& ref = *view->dataRef;
  return view->navReader && view->navReader == ref.reader && ref.handle && !FileRefIsWholeDevice(ref);
}

// The cursor on the first byte of the unit after the one at offset.
void AdvanceFrom(HexDumpView* view, View* window, int32_t offset, int32_t step) {
  int64_t block = view->currentBlock.number;
  int32_t at = offset + step;
  if (at >= int32_t(view->currentBlock.length)) {
    if (block + 1 >= view->BlockCount()) {
      // No block follows, so the cursor stays on the last unit and the flag makes
      // HexDumpViewTypeChar drop further characters until PlaceCursor clears it; otherwise typing
      // on would overwrite the same bytes again.
      view->typedToEnd = true;
      return;
    }
    at -= int32_t(view->currentBlock.length);
    ++block;
  }
  EditorViewSetPosition(view, window, kRowAtOffset, block, at, MoveMode::kMinimal);
}

// The bytes a typed character stands for in the text column's code page;
// 0 when it stands for none.
int32_t CharBytes(HexDumpView* view, const UiEvent& e, uint8_t* out) {
  const bool wide = e.charIsWide();
  const uint16_t ch = e.character();
  char16_t unit = ch;
  if (!wide) {
    const char byte = char(ch);
    OemToWideN(&byte, &unit, 1, 1);
  }
  if (view->unicodeText) {
    out[0] = uint8_t(unit);
    out[1] = uint8_t(unit >> 8);
    return 2;
  }
  const int32_t page = view->textCodepage;
  if (page == -1 || page == CurrentCodepage) {
    if (!wide) {
      out[0] = uint8_t(ch);
      return 1;
    }
    char b = 0;
    WideToCodepageBytesN(&unit, &b, 1, char(kUnmapped), 1);
    out[0] = uint8_t(b);
    return 1;
  }
  if (page == UiCodepage && !wide) {
    char b = char(ch);
    UiBytesToCurrent(&b, 1, char(kUnmapped));
    out[0] = uint8_t(b);
    return 1;
  }
  char b = 0;
  const int n = WideToCodepageBytes(&unit, &b, 1, char(kUnmapped), false, page, 1);
  out[0] = uint8_t(b);
  return n > 0 ? 1 : 0;
}

// Right-to-left text of hex mode is coloured as one: outside only when the
// whole row is, changed when any byte of the row is.
uint8_t RowTextAttr(const EditorBlock& b, int64_t rowStart, int32_t v, uint8_t attr, const uint8_t* ct) {
  // A 16-byte row at 96 ends at 112, so with rangeStart 100 it is not coloured as outside, while
  // the row at 80 is. The test for changed bytes comes second and so overrides the outside colour.
  if (rowStart + v <= b.rangeStart || rowStart >= b.rangeEnd) attr = uint8_t((attr & 0xF0) | (ct[10] & 0x0F));
  const uint8_t* data = b.data.get() + rowStart;
  if (b.onDisk && std::memcmp(data, b.onDisk.get() + rowStart, size_t(v)) != 0)
    attr = uint8_t((attr & 0xF0) | (ct[5] & 0x0F));
  return attr;
}

}  // namespace

HexDumpView::HexDumpView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {
  byteEditor = true;
  layout.offsetSeparator = 1;
  layout.textStart = 1;
  layout.offsetWidth = 0;
  layout.groupSize = EditorSettingsInForce().hexGroupSize;
  const EditorCodepageChoice& c = EditorCodepage();
  // With Unicode the code page is not consulted and a unit is 1 << 1 = 2 bytes. SettingsChanged
  // must set the same three fields.
  textCodepage = c.unicode ? -1 : c.row;
  unicodeText = c.unicode;
  unitShift = c.unicode ? 1 : 0;
}

HexDumpView* HexDumpViewNew(FileRef* ref, FileRef* target) { return new HexDumpView(ref, target); }

void HexDumpViewLayout(HexDumpView* view) {
  HexLayoutInput in;
  in.width = EditorViewContentWidth(view);
  in.objectSize = FileRefGetSize(*view->dataRef, false);
  in.textMode = view->TextMode();
  in.unitShift = view->unitShift;
  in.columnsSetting = EditorSettingsInForce().hexColumns;
  in.groupSetting = EditorSettingsInForce().hexGroupSize;
  view->layout = HexDumpLayout(in);
  view->cellsPerRow = view->layout.unitsPerRow;
  view->bytesPerLine = view->layout.bytesPerRow;
  view->cellWidth = view->layout.cellWidth;
  view->dataColumn = view->layout.dataStart;
}

void HexDumpView::SetBounds(const Rect& bounds) {
  // Order matters: the layout reads the content width, and the cursor's row and field change once
  // the number of units per row does.
  EditorViewResize(this, bounds);
  HexDumpViewLayout(this);
  EditorViewRefreshAtCursor(this, false);
}

int32_t HexDumpView::FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) {
  // Fields count units in text mode and bytes in hex mode. In Unicode text with 32 units per row,
  // row 1 field 3 is unit 35, hence offset 70. A field past the block's end gets length 0.
  const int32_t unit = row * layout.unitsPerRow + field;
  const int32_t start = TextMode() ? unit << unitShift : unit;
  *length = start >= 0 && start < int32_t(block.length) ? UnitBytes() : 0;
  return start;
}

RowField HexDumpView::FindField(int32_t offset) {
  // Inverse of FieldExtent: offset 70 gives unit 35, so row 1 field 3, and so does 71. The lower
  // bound of 1 avoids a division by zero while the layout has no units per row.
  const int32_t unit = TextMode() ? offset >> unitShift : offset;
  const int32_t n = std::max(layout.unitsPerRow, 1);
  return RowField{unit / n, unit % n};
}

int32_t HexDumpView::UnitsInBlock(const EditorBlock& block) {
  // In Unicode text an odd last byte is not counted: 513 bytes are 256 units.
  return TextMode() ? int32_t(block.length >> unitShift) : int32_t(block.length);
}

bool HexDumpView::BeginFieldEdit() { return false; }

void HexDumpView::UpdateEditState() { ViewSetState(this, kStateCursor, editMode && !EditorHideChanges()); }

bool HexDumpView::EnterOnField(View* window, bool ctrl) {
  if (!OpensThroughFileSystem(this)) return EditorView::EnterOnField(window, ctrl);
  FileOffsetRequest request{dataRef, 0, EditorViewCursorFileOffset(this)};
  EditorViewFollowLinkSimple(this, window, ReaderCommand::Of<kCmdOpenAtFileOffset>(&request));
  return true;
}

uint32_t HexDumpView::StatusHint() {
  if (OpensThroughFileSystem(this))
    if (const int16_t hint = navReader->Navigator().CommandHint(navReader, dataRef->handle, kCmdOpenAtFileOffset)) return uint32_t(hint);
  return EditorView::StatusHint();
}

void HexDumpView::SettingsChanged() {
  // Saved before the layout changes, since a new number of units per row can move the cursor to
  // another row.
  EditorViewSaveScreenRow(this);
  const EditorCodepageChoice& c = EditorCodepage();
  textCodepage = c.unicode ? -1 : c.row;
  unicodeText = c.unicode;
  unitShift = c.unicode ? 1 : 0;
  HexDumpViewLayout(this);
  EditorViewRefreshAtCursor(this, false);
  ViewNotifyOwner(this, kNoteViewChanged);
  ViewRedraw(this);
}

void HexDumpView::PlaceCursor() {
  typedToEnd = false;
  EditorView::PlaceCursor();
  HexDumpViewSetCursor(this);
  ViewNotifyOwner(this, kNoteViewChanged);
}

int32_t HexDumpView::FieldAtColumn(int32_t row, int32_t column) {
  return TextMode() ? EditorView::FieldAtColumn(row, column) : HexDumpViewColumnAt(this, row, column);
}

// Turns a screen column into a unit, the reverse of HexDumpViewSetCursor; columns left of the data
// count as the first unit. In edit mode it also makes the area that was hit the active one.
int32_t HexDumpViewColumnAt(HexDumpView* view, int32_t row, int32_t x) {
  const HexLayout& l = view->layout;
  const int32_t n = l.unitsPerRow;
  const int32_t copyAt = l.textStart + (n >> view->unitShift) + 1;
  int32_t unit = 0;
  bool hex = true;
  if (view->unicodeText && x >= copyAt) {
    hex = false;
    // The second copy starts one cell after the first and shows units at odd offsets. With
    // textStart 60 and 16 bytes per row it starts at 60 + 8 + 1 = 69, so column 70 is byte 3.
    unit = ((x - copyAt) << view->unitShift) + 1;
  } else if (x >= l.textStart) {
    hex = false;
    unit = (x - l.textStart) << view->unitShift;
  } else if (x >= l.dataStart) {
    unit = (x - l.dataStart) / l.cellWidth;
    // The first estimate ignores the blanks between groups; those it has passed are then taken
    // off. With cells of 3 and groups of 4, column 13 of the data gives 4, then (13 - 1) / 3 = 4,
    // while the blank at column 12 gives (12 - 1) / 3 = 3, the byte before it.
    if (l.groupSize) unit = (x - l.dataStart - unit / l.groupSize) / l.cellWidth;
  }
  unit = std::clamp(unit, 0, n - 1);
  const int32_t lastInBlock = int32_t(view->currentBlock.length) - 1 - row * n;
  if (lastInBlock < n - 1) unit = std::clamp(unit, 0, std::max(lastInBlock, 0));
  if (view->editMode) view->activeHex = hex;
  return unit;
}

void HexDumpViewSetCursor(HexDumpView* view) {
  if (!view->editMode || view->cursorRow < 0) return;
  const HexLayout& l = view->layout;
  const int32_t u = view->cursorField;
  int32_t x = 0;
  if (view->activeHex || view->TextMode()) {
    x = u * l.cellWidth + l.dataStart;
    if (!view->TextMode() && l.groupSize) x += u / l.groupSize;
    if (RtlMode) ++x;
  } else {
    x = (u >> view->unitShift) + l.textStart;
    // Odd bytes belong to the second copy: byte 3 lands at 60 + 1 + 9 = 70 in the example of
    // HexDumpViewColumnAt.
    if ((u & 1) && view->unicodeText) x += (l.unitsPerRow >> view->unitShift) + 1;
  }
  ViewSetCursor(view, x, EditorViewRowScreenLine(view, view->cursorRow), nullptr);
}

intptr_t HexDumpView::HandleCommand(uint16_t command, uintptr_t info) {
  if (command == kCmdHexText || command == kCmdTextMode) {
    const int32_t mode = command == kCmdTextMode || !TextMode() ? kViewModeText : kViewModeHex;
    EditorDefaultRawMode() = uint8_t(mode);
    viewMode = mode;
    HexDumpViewLayout(this);
    EditorViewRefreshAtCursor(this, false);
    EditorViewSavePosition(this);
    ViewRedraw(this);
    return 1;
  }
  if (command == kCmdFlagsInjection && !TextMode() && editMode) {
    if (info & kInjectSetArea) {
      activeHex = !(info & kInjectText);
    } else {
      if (!(info & kInjectForce) && bool(info & kInjectText) != activeHex) return 0;
      activeHex = !activeHex;
    }
    EditorViewSetPosition(this, EditorViewTopWindow(this), cursorRow, currentBlock.number, cursorField,
                          MoveMode::kMinimal);
    return 1;
  }
  return EditorView::HandleCommand(command, info);
}

void HexDumpView::OnEvent(UiEvent& e) {
  // Outside edit mode, and for keys not handled below, the base view gets the event uncleared;
  // clearing it at the end marks it as used up here.
  if (e.kind != kEventKeyDown || !editMode) {
    EditorView::OnEvent(e);
    return;
  }
  const uint16_t key = e.keyWord();
  const KeyChar ch{key, e.charIsWide(), e.character()};
  if (key == kKeyBackspace || key == kKeyAltBackspace) {
    HexDumpViewRestoreUnit(this);
  } else if (key == kKeyTab && !TextMode()) {
    activeHex = !activeHex;
    EditorViewSetPosition(this, EditorViewTopWindow(this), cursorRow, currentBlock.number, cursorField,
                          MoveMode::kMinimal);
  } else if (KeyEventIsText(ch, false) && !(key & (kKeyCtrl | kKeyAlt))) {
    HexDumpViewTypeChar(this, e);
  } else {
    EditorView::OnEvent(e);
    return;
  }
  UiEventClear(e, this);
}

void HexDumpViewRestoreUnit(HexDumpView* view) {
  const EditorBlock& b = view->currentBlock;
  const int32_t offset = view->cursorOffset;
  const int32_t n = view->UnitBytes();
  if (!view->loaded || !b.onDisk || offset < 0 || offset + n > int32_t(b.length)) return;
  std::memcpy(b.data.get() + offset, b.onDisk.get() + offset, size_t(n));
  View* window = EditorViewTopWindow(view);
  if (EditorViewWriteBack(view, window))
    EditorViewSetPosition(view, window, kRowPrevField, view->currentBlock.number, 0, MoveMode::kMinimal);
  ViewNotifyOwner(view, kNoteViewChanged);
}

void HexDumpViewTypeChar(HexDumpView* view, const UiEvent& e) {
  const EditorBlock& b = view->currentBlock;
  const int32_t offset = view->cursorOffset;
  if (!view->loaded || !b.data || offset < 0 || offset >= int32_t(b.length) || view->typedToEnd) return;
  View* window = EditorViewTopWindow(view);
  const uint16_t ch = e.character();
  if (!view->TextMode() && view->activeHex && IsHexDigit(ch)) {
    // Which digit is next is held only in the cursor's column: HexDumpViewSetCursor puts it back
    // on the first digit, and if it did not move, the high half is due. On 3A, typing F gives FA
    // and steps one cell right; typing 2 then gives F2 and goes to the next byte.
    const int32_t firstDigit = view->cursor.x;
    HexDumpViewSetCursor(view);
    const bool high = firstDigit == view->cursor.x;
    uint8_t& byte = b.data.get()[offset];
    byte = high ? uint8_t((byte & 0x0F) | HexValue(ch) << 4) : uint8_t((byte & 0xF0) | HexValue(ch));
    if (!EditorViewWriteBack(view, window)) return;
    if (high)
      ViewSetCursor(view, view->cursor.x + 1, EditorViewRowScreenLine(view, view->cursorRow), nullptr);
    else
      AdvanceFrom(view, window, offset, 1);
    return;
  }
  uint8_t bytes[2];
  const int32_t n = CharBytes(view, e, bytes);
  if (n == 0 || offset + n > int32_t(b.length)) return;
  std::memcpy(b.data.get() + offset, bytes, size_t(n));
  // In Unicode hex mode the step is 1 << 1 = 2, which keeps the cursor in the same text copy, even
  // or odd.
  if (EditorViewWriteBack(view, window)) AdvanceFrom(view, window, offset, view->TextMode() ? view->UnitBytes() : 1 << view->unitShift);
}

int32_t HexDumpView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  int32_t n = 0;
  if (unicodeText) {
    ArgRecord none;
    n = FormatWide(buffer, "Unicode", none, capacity - 1);
  } else if (textCodepage == -1 || textCodepage == CurrentCodepage) {
    ArgRecord none;
    n = FormatWide(buffer, "ANSI", none, capacity - 1);
  } else {
    n = CodepageNameWide(textCodepage, buffer, capacity - 1);
    for (int32_t i = 0; i < n; ++i)
      if (buffer[i] == u' ') n = i;
    buffer[n] = 0;
  }
  if (capacity < 8 || !loaded || !currentBlock.data || cursorOffset < 0 || cursorOffset >= int32_t(currentBlock.length))
    return n;
  const uint8_t b = currentBlock.data.get()[cursorOffset];
  ArgRecord args;
  // The text-mode format prints the byte three times, so it needs one argument more; F0 in hex
  // mode reads (240:-16).
  if (TextMode()) args.u32(b);
  args.u32(b).i32(int8_t(b));
  return n + FormatWide(buffer + n, TextMode() ? " (0x%02lx=%-3lu:%+ld)" : " (%-3lu:%+ld)", args, capacity - 1 - n);
}

void HexDumpView::DrawRow(const EditorBlock& b, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
                          int32_t width) {
  const int32_t n = BytesPerRow();
  const int64_t rowStart = int64_t(row) * n;
  if (rowStart >= b.length || !b.data) return;
  const int32_t v = int32_t(std::min<int64_t>(n, b.length - rowStart));
  const uint8_t* data = b.data.get() + rowStart;
  const uint8_t* old = b.onDisk ? b.onDisk.get() + rowStart : nullptr;
  const uint8_t* ct = ColorTable();
  const int32_t limit = std::min(width, kEditorLineCells);
  int32_t selFrom = 0;
  int32_t selTo = 0;
  if (!EditorViewSelectionEmpty(this) && b.number >= selectionStart.block && b.number <= selectionEnd.block) {
    // Selection bounds become byte indexes in this row, end exclusive. Offsets 40 to 60 on a
    // 16-byte row at 32 clip to 8 and 16; a block between the two ends is selected throughout.
    const int64_t s = b.number == selectionStart.block ? selectionStart.offset : 0;
    const int64_t e = b.number == selectionEnd.block ? selectionEnd.offset : INT64_MAX;
    selFrom = int32_t(std::clamp<int64_t>(s - rowStart, 0, v));
    selTo = int32_t(std::clamp<int64_t>(e - rowStart, 0, v));
  }
  const bool selected = selFrom < selTo;
  const int32_t cursorByte =
      b.number == currentBlock.number && row == cursorRow && !selected ? cursorOffset - int32_t(rowStart) : -1;
  auto changed = [&](int32_t i) { return old && data[i] != old[i]; };
  // The colour of a cell that stands for byte i.
  auto paint = [&](int32_t c, int32_t i, bool cursor) {
    if (c < 0 || c >= limit) return;
    uint8_t a = cells[c].attr;
    // Selection wins over the other colours, and changed over outside because it is applied later;
    // those two replace the foreground half only.
    if (i >= selFrom && i < selTo) {
      a = ct[3];
    } else {
      if (rowStart + i < b.rangeStart || rowStart + i >= b.rangeEnd) a = uint8_t((a & 0xF0) | (ct[10] & 0x0F));
      if (changed(i)) a = uint8_t((a & 0xF0) | (ct[5] & 0x0F));
    }
    cells[c].attr = cursor ? EditorViewCellColor(this, a, true, changed(i)) : a;
  };
  if (layout.offsetWidth) {
    ArgRecord args;
    args.i32(layout.offsetWidth - 1).u64(uint64_t(FileRefBlockOffset(*dataRef, int32_t(rowStart), b.number)));
    char16_t text[kEditorLineCells + 1];
    const int32_t len = FormatWide(text, "%0*Ix:", args, kEditorLineCells - layout.offsetSeparator);
    bool wide = true;
    CellBufWriteText(cells + layout.offsetSeparator, TextPtr(text), len, &wide, headerAttr,
                     limit - layout.offsetSeparator);
  }
  if (!TextMode()) DrawHexArea(b, row, cells, limit, selFrom, selTo, cursorByte, paint);
  if (layout.textStart >= kEditorLineCells) return;
  char16_t text[2 * kEditorLineCells + 2];
  int32_t firstCopy = 0;
  int32_t total = 0;
  if (unicodeText) {
    firstCopy = EditorUnitsToDisplayText(data, v / 2, text);
    total = firstCopy;
    if (!TextMode()) {
      text[total++] = char16_t(kEmptyCellChar);
      // The second copy reads from data + 1, so its last unit takes the first byte of the next
      // row: bytes 1 to 16 of a 16-byte row make 8 units. In the block's last row that byte does
      // not exist, so only (16 - 1) / 2 = 7 units are read.
      const int32_t second = rowStart + v == b.length ? (v - 1) / 2 : v / 2;
      total += EditorUnitsToDisplayText(data + 1, std::max(second, 0), text + total);
    }
  } else {
    total = firstCopy = EditorBytesToDisplayText(data, v, textCodepage, text);
  }
  bool wide = true;
  CellBufWriteText(cells + layout.textStart, TextPtr(text), total, &wide, attr, limit - layout.textStart);
  const int32_t per = unicodeText ? 2 : 1;
  const bool byRow = RtlMode && !TextMode();
  const uint8_t rowText = byRow ? RowTextAttr(b, rowStart, v, attr, ct) : attr;
  for (int32_t k = 0; k < total; ++k) {
    const bool secondCopy = k > firstCopy;
    if (k == firstCopy && firstCopy < total) continue;  // the tab between the copies
    // Maps a text cell back to its byte. With two copies of 8 units, cell 3 is byte 6, cell 8 is
    // the separator, and cell 9 is byte 1.
    const int32_t i = secondCopy ? 1 + (k - firstCopy - 1) * per : k * per;
    const bool cursor = cursorByte >= 0 && i == cursorByte;
    const int32_t c = layout.textStart + k;
    if (!byRow)
      paint(c, i, cursor);
    else if (c < limit)
      cells[c].attr = cursor ? EditorViewCellColor(this, rowText, true, changed(i)) : rowText;
  }
}

// Draws two digits per byte and colours them through paint. Writing digits stops near
// kEditorLineCells, not at limit, so cells must hold a full line whatever width was asked for.
void HexDumpView::DrawHexArea(const EditorBlock& b, int32_t row, Cell* cells, int32_t limit, int32_t selFrom,
                              int32_t selTo, int32_t cursorByte, const std::function<void(int32_t, int32_t, bool)>& paint) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int32_t n = BytesPerRow();
  const int64_t rowStart = int64_t(row) * n;
  const int32_t v = int32_t(std::min<int64_t>(n, b.length - rowStart));
  const uint8_t* data = b.data.get() + rowStart;
  const uint8_t* ct = ColorTable();
  const int32_t g = layout.groupSize;
  for (int32_t i = 0; i < v; ++i) {
    // Three cells per byte plus one blank per full group: with groups of 4, byte 5 starts 15 + 1 =
    // 16 cells in.
    const int32_t c = layout.dataStart + 3 * i + (g ? i / g : 0);
    if (c + 1 >= kEditorLineCells - 1) break;
    cells[c].ch = uint8_t(kDigits[data[i] >> 4]);
    cells[c + 1].ch = uint8_t(kDigits[data[i] & 15]);
    paint(c, i, i == cursorByte);
    paint(c + 1, i, i == cursorByte);
    if (i > selFrom && i < selTo) {
      const int32_t blanks = g && i % g == 0 && i >= 2 ? 2 : 1;
      for (int32_t k = 1; k <= blanks && c - k >= 0; ++k) cells[c - k].attr = ct[3];
    }
    if (rowStart + i < b.rangeStart && !(i >= selFrom && i < selTo) && c + 2 < limit)
      cells[c + 2].attr = uint8_t((cells[c + 2].attr & 0xF0) | (ct[10] & 0x0F));
  }
}

}  // namespace zova
