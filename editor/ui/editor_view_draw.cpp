// Drawing: the column header, then a strip of blocks, each a header line
// naming where it lies on the device followed by its rows. Blocks that the
// device cannot give now are left blank and drawn later.
#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "device/device.h"
#include "editor/editor_settings.h"
#include "editor/hex_text.h"
#include "editor/text_line.h"
#include "editor/ui/cell_sink.h"
#include "editor/ui/editor_view.h"
#include "raid/map.h"
#include "ui/canvas.h"
#include "ui/view_draw.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr uint8_t kBlankCell = kEmptyCellChar;
constexpr int32_t kRecordTextColumn = 24;
constexpr int32_t kChsRecordTextColumn = 39;
constexpr int32_t kMemberRecordTextColumn = 33;
constexpr int32_t kWindowPrefixWidth = 6;
constexpr int kColorBackground = 0;
constexpr int kColorHeader = 1;
constexpr int kColorCursor = 2;
constexpr int kColorSelected = 3;
constexpr int kColorChanged = 5;
constexpr int kColorIoError = 6;
constexpr int kColorNotEditable = 7;
constexpr int kColorInvalid = 8;
constexpr int kColorNoOwnIndex = 9;
constexpr int kColorMissing = 10;
constexpr int kColorCursorUnfocused = 11;
// EditorViewBlockHeader picks this colour through MemberHeaderAttr, and the rows of the block
// receive the same attribute as their header colour.
constexpr int kColorMembers = 11;  // plus 1 or 2: header lines of RAID members
constexpr int kColorBadText = 14;

uint8_t Color(EditorView* view, int k) { return view->ColorTable()[k]; }

bool Unusable(int32_t status) { return status == kBlockBusy || status == kBlockNotLoaded; }

int32_t LineWidth(EditorView* view) { return std::min<int32_t>(view->size.x, kEditorLineCells); }

bool BeforeOrAt(const BlockPoint& a, const BlockPoint& b) {
  return a.block < b.block || (a.block == b.block && a.offset <= b.offset);
}

// The byte range [start, start + length) of a block lies inside the selection.
bool InSelection(const EditorView* view, int64_t block, int32_t start, int32_t length) {
  if (EditorViewSelectionEmpty(view) || length <= 0) return false;
  // Both ends must lie inside, so a field the selection only partly covers is not marked. The
  // selection end is exclusive: with a selection from offset 16 to 20, a 4-byte field at 16 ends
  // at 20 and is in, one at 18 ends at 22 and is not.
  return BeforeOrAt(view->selectionStart, BlockPoint{block, start}) &&
         BeforeOrAt(BlockPoint{block, start + length}, view->selectionEnd);
}

// Returns the length asked for, even where the right edge cuts the text off, and 0 when nothing is
// written. EditorViewBlockHeader adds these results up to find the next free column.
int32_t PutText(Cell* cells, int32_t column, const char16_t* text, int32_t length, uint8_t attr) {
  if (column < 0 || column >= kEditorLineCells || length <= 0) return 0;
  bool wide = true;
  CellBufWriteText(cells + column, TextPtr(text), length, &wide, attr, kEditorLineCells - column);
  return length;
}

int32_t PutFormatted(Cell* cells, int32_t column, const char* format, const ArgRecord& args, uint8_t attr) {
  char16_t text[kEditorLineCells + 1];
  const int32_t n = FormatWide(text, format, args, kEditorLineCells - std::max(column, 0));
  return PutText(cells, column, text, n, attr);
}

uint8_t RowAttr(EditorView* view, int32_t status) {
  if (status == 0) return Color(view, kColorBackground);
  if (status == int32_t(kFsIoError) || status == int32_t(kFsAborted)) return Color(view, kColorIoError);
  return Color(view, kColorInvalid);
}

// An empty area of the clip from line on (forward) or up to it.
Rect AreaFrom(const Rect& clip, int32_t line, bool forward) {
  Rect r = clip;
  if (forward)
    r.a.y = std::max(r.a.y, line);
  else
    r.b.y = std::min(r.b.y, line + 1);
  return r;
}

void EndLine(EditorView* view, EditorCellSink& sink, Cell* cells, const Rect& clip, int32_t line, uint16_t message) {
  const uint8_t attr = Color(view, kColorHeader);
  const int32_t width = LineWidth(view);
  CellBufFillChar(cells, kBlankCell, attr, width);
  char16_t text[kEditorLineCells + 1];
  const int32_t n = TextCopyWide(text, message, kEditorLineCells - 1);
  PutText(cells, 1, text, n, attr);
  if (line >= clip.a.y) sink.DrawCells(0, line, cells, 1, width);
  Rect below = clip;
  below.a.y = std::max(clip.a.y, line + 1);
  sink.ClearRect(below, attr);
}

void DrawColumnHeader(EditorView* view, EditorCellSink& sink, Cell* cells, int32_t width) {
  const uint8_t attr = Color(view, kColorNotEditable);
  CellBufFillChar(cells, ' ', attr, width);
  bool wide = false;
  if (const void* text = view->ColumnHeader(&wide))
    CellBufWriteText(cells, TextPtr(text), -1, &wide, attr, width);
  sink.DrawCells(0, 0, cells, view->HeaderRows(), width);
}

// A RAID member's header line takes colour 12 or 13 so that neighbouring
// members differ; with N mod 3 = 1 the last members alternate instead, so
// the last member never shares the colour of member 0.
uint8_t MemberHeaderAttr(EditorView* view, uint8_t attr, int32_t member, int32_t members) {
  if (member < 1) return attr;
  const int32_t m = members % 3 == 1 && member + 2 >= members ? member % 2 : member % 3;
  return m ? Color(view, kColorMembers + m) : attr;
}

}  // namespace

uint8_t EditorViewRowSelectionAttr(EditorView* view, const EditorBlock& b, int32_t row, uint8_t attr) {
  // Views with several cells per row leave the selection to DrawRow, which marks single fields.
  // The block test spares working out the extent of rows outside the selected blocks.
  if (view->cellsPerRow != 1 || EditorViewSelectionEmpty(view) || b.number < view->selectionStart.block ||
      b.number > view->selectionEnd.block)
    return attr;
  // The RowField is used as a plain pair here: row holds the start offset in the block and field
  // the length.
  const RowField extent = EditorViewRowExtent(view, b, row);
  return InSelection(view, b.number, extent.row, extent.field) ? Color(view, kColorSelected) : attr;
}

void EditorViewDrawTextLine(Cell* cells, const TextLine& line, uint8_t attr, int32_t width) {
  CellBufFillChar(cells, kBlankCell, attr, width);
  bool wide = true;
  CellBufWriteText(cells, TextPtr(line.Cells()), std::min(line.End(), width), &wide, attr, width);
}

// An attribute holds the background in its high four bits and the foreground in the low four. With
// attr 0x17 and a table colour of 0x4C the result is 0x1C.
uint8_t EditorForegroundOf(EditorView* view, uint8_t attr, int k) {
  return uint8_t((attr & 0xF0) | (Color(view, k) & 0x0F));
}

uint8_t EditorViewCellColor(EditorView* view, uint8_t attr, bool isCursor, bool invalid) {
  if (!isCursor) return attr;
  if (!(view->state & kStateFocused)) return Color(view, kColorCursorUnfocused);
  // An invalid field under the cursor keeps its own foreground on the cursor's background, so it
  // can still be told from a valid one.
  uint8_t c = invalid ? uint8_t((Color(view, kColorCursor) & 0xF0) | (attr & 0x0F)) : Color(view, kColorCursor);
  // A zero attribute would be black on black and hide the cursor, so it becomes white on black.
  return c ? c : 0x0F;
}

// attr is both input and output: it is settled before the draw test, because EditorViewRenderBlock
// hands it on to the rows even when the header line itself is outside the clip.
void EditorViewBlockHeader(EditorView* view, uint8_t& attr, Cell* cells, bool draw, int64_t block) {
  const DeviceObject* device = view->dataRef->device;
  const int64_t position = view->OffsetToLba(FileRefBlockOffset(*view->dataRef, 0, block));
  RaidPosition at;
  if (position >= 0 && device) at = RaidMapPosition(*device, 1, position);
  const bool placed = at.sector >= 0;
  if (placed) attr = MemberHeaderAttr(view, attr, at.member, device->raidSet.MemberCount());
  if (!draw) return;
  CellBufFillChar(cells, ' ', attr, kEditorLineCells);
  ArgRecord args;
  int32_t n = 0;
  int32_t column = kRecordTextColumn;
  if (!placed) {
    args.u64(uint64_t(block));
    n = PutFormatted(cells, 0, " LBA:-  record: %I", args, attr);
  } else {
    bool chs = false;
    if (at.member >= 0) {
      args.i32(at.member).u64(uint64_t(at.sector));
      char16_t text[kEditorLineCells + 1];
      n = PutText(cells, 0, text, TextFormatIdWide(text, kMsgMemberLba, args, kEditorLineCells), attr);
      column = kMemberRecordTextColumn;
    } else {
      args.u64(uint64_t(at.sector));
      n = PutFormatted(cells, 0, " LBA:%-10I", args, attr);
      chs = device->geometry.displayChs != 0;
    }
    if (at.offset != 0) {
      ArgRecord offset;
      offset.u32(at.offset);
      n += PutFormatted(cells, n, "::%-4u", offset, attr);
    } else if (chs) {
      int64_t cylinder = 0;
      uint32_t head = 0;
      uint16_t sector = 0;
      DevLbaToChs(*device, cylinder, head, sector, at.sector);
      ArgRecord address;
      address.u64(uint64_t(cylinder)).u32(head).u32(sector);
      n += PutFormatted(cells, n, "[CHS:%I:%l:%l]", address, attr);
      column = kChsRecordTextColumn;
    }
  }
  // At least one blank stays between address and record text. In the CHS case an address of 31
  // cells leaves the text at column 39, while one of 41 cells pushes it to 42.
  column = std::max(column, n + 1);
  char16_t text[kEditorLineCells + 1] = {};
  int32_t length = 0;
  if (view->navReader && placed)
    length = FsNavigatorRecordAtLba(view->navReader->Navigator(), text, kEditorLineCells - column, block, position);
  if (length <= 0) {
    ArgRecord number;
    number.u64(uint64_t(block));
    length = TextFormatIdWide(text, kMsgBlockNumber, number, kEditorLineCells - column);
  }
  PutText(cells, column, text, length, attr);
}

bool EditorViewRenderBlock(EditorView* view, EditorCellSink& sink, const Rect& clip, Cell* cells, ReadOptions flags,
                           int64_t block, bool forward, int32_t& line, Rect& deferred) {
  uint8_t headerAttr = Color(view, kColorHeader);
  const int32_t width = LineWidth(view);
  // With no line left under the header, a forward block is not read at all and its header alone is
  // drawn. A backward block must be read in any case, since its row count decides where its header
  // goes.
  const bool room = forward ? clip.b.y - line - 1 > 0 : true;
  EditorBlock b;
  b.number = block;
  int32_t rows = 0;
  if (room) {
    if (!EditorViewLoadBlockFresh(view, b, flags, false)) b.status = kBlockNotLoaded;
    if (Unusable(b.status)) {
      const Rect area = AreaFrom(clip, line, forward);
      sink.ClearRect(area, Color(view, kColorBackground));
      RectUnion(deferred, area);
      return false;
    }
    rows = view->RowCount(b);
  }
  const int32_t header = forward ? line : line - rows - 1;
  line = forward ? line + rows + 1 : header;
  if (block == 0) view->objectTopLine = header;
  const bool headerShown = header >= clip.a.y && header < clip.b.y;
  EditorViewBlockHeader(view, headerAttr, cells, headerShown, block);
  if (headerShown) sink.DrawCells(0, header, cells, 1, width);
  const bool current = block == view->currentBlock.number;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y = header + 1 + r;
    if (y < clip.a.y) continue;
    if (y >= clip.b.y) break;
    uint8_t attr = RowAttr(view, b.status);
    // Where a row is one cell, the cursor colours the whole row here; with more cells per row
    // DrawRow colours only the field.
    if (view->cellsPerRow == 1 && current && r == view->cursorRow && EditorViewSelectionEmpty(view))
      attr = EditorViewCellColor(view, attr, true, false);
    CellBufFillChar(cells, kBlankCell, attr, width);
    view->DrawRow(b, r, headerAttr, attr, cells, width);
    sink.DrawCells(0, y, cells, 1, width);
  }
  return true;
}

// Works outward from the current block, whose header lies topOffset lines below the column header:
// first upward through the previous blocks, then downward from the current one. Each pass ends at
// the first block that cannot be had, and the area it left blank is kept in the view's deferred1
// or deferred2.
void EditorView::Draw(Canvas& canvas) {
  Rect clip = canvas.LocalClip();
  clip.b.x = std::min(clip.b.x, kEditorLineCells);
  if (RectIsEmpty(clip)) return;
  Cell cells[kEditorLineCells];
  EditorCellSink sink(&canvas);
  const int32_t headerRows = HeaderRows();
  if (headerRows > clip.a.y && headerRows > 0) {
    DrawColumnHeader(this, sink, cells, LineWidth(this));
    clip.a.y = headerRows;
    if (RectIsEmpty(clip)) return;
  }
  // A Draw that arrives while another is still running does not load blocks as well. It blanks its
  // clip and leaves the area in deferred1.
  if (drawing) {
    sink.ClearRect(clip, Color(this, kColorBackground));
    RectUnion(deferred1, clip);
    return;
  }
  if (!EditorViewHasPosition(this) || !currentBlock.data) {
    sink.ClearRect(clip, Color(this, kColorBackground));
    return;
  }
  drawing = true;
  Rect above{};
  Rect below{};
  if (topOffset > 0) {
    int32_t line = headerRows + topOffset;
    int64_t block = PreviousBlock(currentBlock.number);
    while (block >= 0 && line > clip.a.y) {
      if (!EditorViewRenderBlock(this, sink, clip, cells, kReadScrolledIn, block, false, line, above)) break;
      block = PreviousBlock(block);
    }
    // A break leaves block at 0 or more, so this clears only when no earlier block is left and
    // lines above remain. line is the header of the topmost block, hence line - 1.
    if (block < 0 && line > clip.a.y) sink.ClearRect(AreaFrom(clip, line - 1, false), Color(this, kColorBackground));
  }
  int32_t line = headerRows + topOffset;
  const int64_t count = BlockCount();
  for (int64_t block = currentBlock.number; line < clip.b.y; block = NextBlock(block)) {
    if (block >= count) {
      EndLine(this, sink, cells, clip, line, kMsgEndOfRecords);
      break;
    }
    if (recordView && !continuous && block > currentBlock.number) {
      EndLine(this, sink, cells, clip, line, kMsgNextRecord);
      break;
    }
    if (!EditorViewRenderBlock(this, sink, clip, cells, kReadScrolledIn, block, true, line, below)) break;
  }
  // The older deferred areas are trimmed against this clip before the new ones are added; the
  // other way round, the trim would also see the areas this pass has just left blank.
  EditorViewTrimDeferred(this, clip);
  RectUnion(deferred1, above);
  RectUnion(deferred2, below);
  drawing = false;
}

void EditorView::DrawRow(const EditorBlock& b, int32_t row, uint8_t, uint8_t attr, Cell* cells, int32_t width) {
  if (!b.data || !b.onDisk) return;
  const uint8_t rowAttr = EditorViewRowSelectionAttr(this, b, row, attr);
  const bool wholeRow = rowAttr != attr;
  attr = rowAttr;
  CellBufFillChar(cells, kBlankCell, attr, width);
  const bool editingRow = editValueLength && (state & kStateFocused) && b.number == currentBlock.number &&
                          row == cursorRow;
  int32_t editFrom = -1;
  int32_t editTo = -1;
  uint8_t onDisk[kEditorValueMax];
  uint8_t value[kEditorValueMax];
  const int32_t fields = FieldCount(b, row);
  for (int32_t f = 0; f < fields; ++f) {
    const bool edited = editingRow && f == cursorField;
    EditorField desc;
    int32_t shown = 0;
    if (edited) {
      desc = edit.field;
      shown = int32_t(editValueLength);
    } else {
      if (!GetFieldDesc(row, b, f, desc)) continue;
      shown = EditorFieldEffectiveSize(desc, int32_t(b.length));
    }
    uint8_t fieldAttr = attr;
    int32_t length = 0;
    const int32_t start = FieldExtent(b, row, f, &length);
    if (!wholeRow && InSelection(this, b.number, start, length)) fieldAttr = Color(this, kColorSelected);
    bool changed = false;
    bool invalid = false;
    if (shown != 0) {
      int32_t index = 0;
      // The same decoder reads the field from the stored bytes and from the current ones, so
      // comparing the two results shows a change in the field's own value.
      const bool hadOld = GetFieldValue(b.onDisk.get(), b, row, f, desc, nullptr, onDisk);
      if (!GetFieldValue(b.data.get(), b, row, f, desc, &index, value)) continue;
      if (index > 0 && index < kEditorColorCount) {
        fieldAttr = EditorForegroundOf(this, fieldAttr, index);
        changed = index == kColorChanged;
        invalid = index == kColorInvalid;
      }
      const int32_t compared = std::min(shown, kEditorValueMax);
      if (hadOld && std::memcmp(onDisk, value, size_t(compared)) != 0) {
        fieldAttr = EditorForegroundOf(this, fieldAttr, kColorChanged);
        changed = true;
      }
    }
    // A field's own colour yields to the changed and invalid colours. A field without one that
    // cannot be edited takes the read-only foreground even over those two.
    if (desc.colorIndex >= 1 && desc.colorIndex <= 14 && desc.colorIndex != kColorNoOwnIndex) {
      if (!changed && !invalid) fieldAttr = EditorForegroundOf(this, fieldAttr, desc.colorIndex);
    } else if (!EditorFieldIsEditableData(desc)) {
      fieldAttr = EditorForegroundOf(this, fieldAttr, kColorNotEditable);
    }
    // Comes after the other colours so that the cursor covers them. While a value is being typed
    // no field takes the cursor colour.
    if (cellsPerRow >= 2 && !editValueLength && EditorViewSelectionEmpty(this) && b.number == currentBlock.number &&
        row == cursorRow && f == cursorField)
      fieldAttr = EditorViewCellColor(this, fieldAttr, true, invalid);
    if (edited) {
      if (edit.invalid) fieldAttr = EditorForegroundOf(this, fieldAttr, kColorBadText);
      if (desc.column >= 0) {
        EditorViewPutFieldText(this, desc, int32_t(b.length), cells, edit.text, edit.textLength, false, fieldAttr);
        editFrom = desc.column;
        editTo = desc.column + desc.textWidth;
      }
      continue;
    }
    const bool inside = desc.column < width && desc.column + desc.textWidth >= 1;
    // A field drawn later must not overwrite the text being typed. Both spans exclude their end:
    // against an edit over columns 10 to 20, a 4-cell field at 18 is left out and one at 20 is
    // drawn.
    const bool overlaps = editFrom >= 0 && desc.column < editTo && desc.column + desc.textWidth > editFrom;
    if (inside && !overlaps) DrawFieldValue(b, row, f, desc, fieldAttr, value, cells);
  }
}

void EditorView::DrawFieldValue(const EditorBlock& b, int32_t, int32_t, const EditorField& desc, uint8_t attr,
                                const uint8_t* value, Cell* cells) {
  const char* type = desc.typeText;
  // A leading '-' asks for right alignment and is not part of the text; a '-' alone does not.
  const bool right = type && type[0] == '-' && type[1];
  char16_t text[kFieldTextMax + 1];
  int32_t n = 0;
  if (EditorFieldIsText(desc)) {
    const char* shown = type ? type + (right ? 1 : 0) : "";
    n = Utf8ToWideN(shown, text, int32_t(strnlen(shown, size_t(kFieldTextMax))), std::min(desc.textWidth, kFieldTextMax));
  } else {
    bool wide = false;
    n = EditorFieldFormatValue(desc, int32_t(b.length), right ? type + 1 : nullptr, &wide, kFieldTextMax, text, value);
  }
  if (n > 0) EditorViewPutFieldText(this, desc, int32_t(b.length), cells, text, n, right, attr);
}

void EditorViewPutFieldText(EditorView* view, const EditorField& f, int32_t blockLength, Cell* cells,
                            const char16_t* text, int32_t length, bool rightAlign, uint8_t attr) {
  const int32_t width = std::max(f.textWidth, 0);
  length = std::min(length, width);
  int32_t column = f.column + (rightAlign ? width - length : 0);
  if (column < 0 || column >= kEditorLineCells) return;
  if (f.flags & kFieldWindowed) {
    const FieldWindowWords w = EditorFieldWindowWords(f);
    if (column + kWindowPrefixWidth < kEditorLineCells) {
      ArgRecord args;
      args.u32(uint32_t(w.start));
      PutFormatted(cells, column, "%04x: ", args, EditorForegroundOf(view, attr, kColorNotEditable));
    }
    column += kWindowPrefixWidth;
    const FieldExtentInData shown = EditorFieldWindow(f, blockLength);
    if (shown.length < w.length) length = std::min(length, HexTextColumnOf(w.length, shown.length, false));
  }
  PutText(cells, column, text, length, attr);
  if (!(f.flags & kFieldWindowed)) return;
  const FieldWindowWords w = EditorFieldWindowWords(f);
  // Counts the bytes the block really has inside the window. With a block of 512 bytes, a field at
  // 500 and a window of 16 bytes from its start, 12 are present, and text written for the last 4
  // takes the missing colour.
  const int32_t present = std::max(blockLength - (f.offset + w.start), 0);
  if (present >= w.length) return;
  const uint8_t missing = EditorForegroundOf(view, attr, kColorMissing);
  for (int32_t c = column + HexTextColumnOf(w.length, present, false); c < column + length && c < kEditorLineCells; ++c)
    cells[c].attr = missing;
}

void EditorViewRedrawRows(EditorView* view, int32_t first, int32_t last) {
  const int32_t headerRows = view->HeaderRows();
  Rect client;
  view->GetClientRect(client);
  if (!view->loaded) {
    ViewRedrawRect(view, client);
    return;
  }
  const int32_t top = std::max(headerRows + EditorViewRowToScreen(view, first), headerRows);
  const int32_t bottom = std::min(headerRows + EditorViewRowToScreen(view, last) + 1, client.b.y);
  if (top < bottom) ViewRedrawRect(view, MakeRect(client.a.x, top, client.b.x, bottom));
}

void EditorViewRedrawBlockRows(EditorView* view) {
  // RowCount is not asked about a block that is not loaded; EditorViewRedrawRows redraws the whole
  // client area in that case and ignores the row numbers.
  if (!view->loaded) {
    EditorViewRedrawRows(view, 0, 0);
    return;
  }
  EditorViewRedrawRows(view, 0, std::max(view->RowCount(view->currentBlock) - 1, 0));
}

}  // namespace zova
