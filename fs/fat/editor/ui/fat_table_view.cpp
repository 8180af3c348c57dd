/*
 * Shows a block of a file allocation table as a grid of 12-, 16- or 32-bit entries and edits them
 * in place. The view mode decides the entry width, and the byte position of an entry follows from
 * that width, the block number and the base block size. The layout sets the number of cells per
 * row, which the conversions between entry, row and field depend on, so it must be redone after a
 * change of size or width and before the cursor is refreshed. Placing the cursor also works out
 * the cluster that the title shows and Enter hands on.
 */
#include "fs/fat/editor/ui/fat_table_view.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "fs/fat/fat_facts.h"
#include "partition/fs_type.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "volume/reader_command.h"

namespace zova {
namespace {

constexpr int kColorDimmed = 10;
constexpr uint16_t kScanE = 0x1200;
constexpr uint16_t kScanR = 0x1300;
constexpr uint16_t kScanB = 0x3000;
constexpr int32_t kTitleClusterMin = 10;

// Taken from block 0 and not from the length of the loaded block, which can include the extra
// FAT12 byte and would then shift the cluster numbers.
int64_t BaseBlockBytes(const FatTableView* v) { return FileRefBytesInBlock(*v->dataRef, 0); }

// A 12-bit entry touches two bytes, so FAT12 counts as 2 here although its entries are 1.5 bytes
// apart.
uint32_t EntryBytes(FatWidth w) { return w == FatWidth::k32 ? 4 : 2; }

// The widths fit the largest values: 4095, 65535 and 4294967295 have 4, 5 and 10 digits.
const char* ItemText(FatWidth w) { return w == FatWidth::k12 ? "%4hu" : w == FatWidth::k16 ? "%5hu" : "%10u"; }
int32_t ItemWidth(FatWidth w) { return w == FatWidth::k12 ? 4 : w == FatWidth::k16 ? 5 : 10; }

// The entry of a field: its row and field from the packed offset.
int64_t EntryOfDesc(const FatTableView* v, const EditorField& desc) {
  // The offset in a field description is the entry index times the entry size, not a place in the
  // block. FAT12 entry 5 has offset 10, although its bytes in block 0 start at 7.
  return desc.offset / int32_t(EntryBytes(v->Width()));
}

// exFAT uses all 32 bits of an entry, so the marks for its values differ from those of FAT32.
bool ExfatNavigation(const FatTableView* v) { return v->navReader && v->navReader->type == kFsExfat; }

}  // namespace

FatTableView::FatTableView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {}

FatTableView* FatTableViewNew(FileRef* ref, FileRef* target) { return new FatTableView(ref, target); }

void FatTableViewLayout(FatTableView* v) {
  const int64_t units = v->loaded ? v->UnitsInBlock(v->currentBlock) : 0;
  const FatRowLayout l = FatTableLayout(v->Width(), EditorViewContentWidth(v), units);
  v->cellsPerRow = l.perRow;
  v->cellWidth = l.cellWidth;
  v->dataColumn = l.dataStart;
}

// The new width decides how many cells fit in a row, so the layout follows the base call and
// precedes the refresh, which needs the new row length.
void FatTableView::SetBounds(const Rect& bounds) {
  EditorView::SetBounds(bounds);
  FatTableViewLayout(this);
  EditorViewRefreshAtCursor(this, false);
}

intptr_t FatTableView::HandleCommand(uint16_t command, uintptr_t info) {
  if (command != kCmdFatWidth) return EditorView::HandleCommand(command, info);
  const FatWidth next = Width() == FatWidth::k12   ? FatWidth::k16
                        : Width() == FatWidth::k16 ? FatWidth::k32
                                                   : FatWidth::k12;
  // Saved while the mode and the row length still describe what is on the screen.
  EditorViewSaveScreenRow(this);
  viewMode = FatModeOf(next);
  // Entries of another size: the block is read again (a FAT12 block of the
  // whole device is one byte longer).
  EditorViewReloadBlock(this, kReadFull);
  // Must follow the reload, because the number of entries is counted from the new block.
  FatTableViewLayout(this);
  EditorViewRefreshAtCursor(this, false);
  EditorViewSavePosition(this);
  ViewNotifyOwner(this, kNoteViewChanged);
  ViewRedraw(this);
  return 1;
}

void FatTableView::OnEvent(UiEvent& e) {
  // Unlike in the directory view, the view's own keys come first, so "=" and the letters are taken
  // before the base class can use them.
  if (e.kind == kEventKeyDown && FatTableKey(this, e)) {
    UiEventClear(e, this);
    return;
  }
  EditorView::OnEvent(e);
}

bool FatTableKey(FatTableView* v, const UiEvent& e) {
  if (!v->editMode || !v->loaded || !v->currentBlock.data) return false;
  const uint16_t scan = e.keyWord() & 0xFF00;
  const FatWidth w = v->Width();
  uint32_t value = 0;
  const int64_t entry = v->EntryOf(v->cursorRow, v->cursorField);
  // "=" is matched by its character, the letters by scan code and so in either case. "=" links the
  // entry to the cluster after its own: on the entry of cluster 3 it writes 4.
  if (e.character() == '=')
    value =
        uint32_t(std::max<int64_t>(FatTableCurrentCluster(w, v->currentBlock.number, entry, BaseBlockBytes(v)), 0) + 1);
  else if (scan == kScanE)
    value = FatEndValue(w);
  else if (scan == kScanB)
    value = FatBadValue(w);
  else if (scan == kScanR)
    value = FatReservedValue(w);
  else
    return false;
  // A short last row has fields without an entry. The key is used up there but writes nothing.
  if (v->cursorField >= v->FieldCount(v->currentBlock, v->cursorRow)) return true;
  EditorBlock& b = v->currentBlock;
  if (!FatEntryWrite(w, b.data.get(), b.length, entry, b.number, BaseBlockBytes(v), value)) return true;
  // The cursor moves on only after the block was written back, so repeated keys fill successive
  // entries. With 11 cells per row, field 10 of row 0 is followed by field 0 of row 1.
  if (EditorViewWriteBack(v, EditorViewTopWindow(v))) {
    MoveTarget t{b.number, v->cursorRow, v->cursorField + 1};
    if (t.field >= v->cellsPerRow) {
      t.field = 0;
      ++t.row;
    }
    EditorViewSetPosition(v, EditorViewTopWindow(v), t.row, t.block, t.field, MoveMode::kMinimal);
  }
  return true;
}

// Three 512-byte blocks hold exactly 1024 FAT12 entries, so only the first two of each three end
// inside an entry. Their lengths become 513, while block 2 keeps 512.
int32_t FatTableView::BlockLength(ReadOptions, int64_t block) {
  int32_t n = FileRefBytesInBlock(*dataRef, 0);
  // On the whole device an entry may straddle the block end: one byte more.
  if (Width() == FatWidth::k12 && FileRefIsWholeDevice(*dataRef) && block % 3 != 2) ++n;
  return n;
}

// This is the real place in the block, in contrast to the packed offset of the field description.
// The block number matters because FAT12 blocks start at different points of an entry pair.
int32_t FatTableView::FieldExtent(const EditorBlock& b, int32_t row, int32_t field, int32_t* length) {
  *length = int32_t(EntryBytes(Width()));
  return int32_t(FatEntryOffset(Width(), EntryOf(row, field), b.number, BaseBlockBytes(this)));
}

RowField FatTableView::FindField(int32_t offset) {
  int64_t i = 0;
  switch (Width()) {
    case FatWidth::k12: {
      // The entry that holds the byte, by the block's phase.
      const int64_t s = BaseBlockBytes(this);
      const int64_t first = FatEntryOffset(Width(), 0, currentBlock.number, s);
      // Two entries share three bytes, so the distance from the first entry is multiplied by 2 and
      // divided by 3. In block 1 of 512-byte blocks, entry 342 starts at device byte 513, so
      // `first` is 1; byte 0 belongs to the entry before and leads to field 0.
      i = std::max<int64_t>(0, (2 * int64_t(offset - first)) / 3);
      break;
    }
    case FatWidth::k16:
      i = offset / 2;
      break;
    case FatWidth::k32:
      i = offset / 4;
      break;
  }
  // Guards the division while no row length is set. With 11 cells per row, byte 24 of a FAT16
  // block is entry 12, so row 1, field 1.
  const int32_t n = std::max(cellsPerRow, 1);
  return RowField{int32_t(i / n), int32_t(i % n)};
}

bool FatTableView::EnterOnField(View* window, bool) {
  if (!navReader) return false;
  // Goes to the cluster that the entry describes, not to the one its value links to.
  return EditorViewFollowLinkSimple(this, window, ReaderCommand::Of<kCmdGotoCluster>(currentCluster));
}

void FatTableView::PlaceCursor() {
  EditorView::PlaceCursor();
  // Needs the position the base class has just set. The owner is notified because the title
  // contains this cluster.
  currentCluster = loaded ? FatTableCurrentCluster(Width(), currentBlock.number, EntryOf(cursorRow, cursorField),
                                                   BaseBlockBytes(this))
                          : -1;
  ViewNotifyOwner(this, kNoteViewChanged);
}

int32_t FatTableView::UnitsInBlock(const EditorBlock& b) {
  return int32_t(FatEntriesInBlock(Width(), b.length, b.number));
}

bool FatTableView::GetFieldDesc(int32_t row, const EditorBlock&, int32_t field, EditorField& out) {
  out = EditorField{};
  const FatWidth w = Width();
  out.flags = kFieldInData;
  out.size = int32_t(EntryBytes(w));
  out.textWidth = ItemWidth(w);
  out.typeText = ItemText(w);
  out.offset = int32_t(EntryBytes(w) * EntryOf(row, field));
  out.column = field * cellWidth + dataColumn;
  return true;
}

bool FatTableView::GetFieldValue(const uint8_t* data, const EditorBlock& b, int32_t, int32_t, const EditorField& desc,
                                 int32_t* colorIndex, uint8_t* value) {
  uint32_t v = 0;
  const int64_t entry = EntryOfDesc(this, desc);
  if (!FatEntryRead(Width(), data, b.length, entry, b.number, BaseBlockBytes(this), v)) return false;
  // The caller's buffer must hold 8 bytes; the value fills the lower four in little-endian order,
  // as SetFieldValue reads it back.
  std::memset(value, 0, 8);
  StoreLe32(value, v);
  if (colorIndex) {
    // Position just behind the entry, counted from the start of the data. An entry that ends
    // exactly at the data's size keeps its colour, and one that reaches past it is dimmed.
    const int64_t end = FileRefBlockOffset(*dataRef, 0, b.number) +
                        FatEntryOffset(Width(), entry, b.number, BaseBlockBytes(this)) + EntryBytes(Width());
    if (end > FileRefGetSize(*dataRef, false)) *colorIndex = kColorDimmed;
  }
  return true;
}

bool FatTableView::SetFieldValue(uint8_t* data, int32_t length, int64_t block, const EditorField& desc,
                                 const uint8_t* value) {
  return FatEntryWrite(Width(), data, length, EntryOfDesc(this, desc), block, BaseBlockBytes(this), LoadLe32(value));
}

int32_t FatTableView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  const char* name = Width() == FatWidth::k12 ? "FAT12" : Width() == FatWidth::k16 ? "FAT16" : "FAT32";
  ArgRecord none;
  int32_t n = FormatWide(buffer, name, none, capacity - 1);
  if (capacity > kTitleClusterMin) {
    ArgRecord args;
    args.u64(uint64_t(currentCluster));
    n += FormatWide(buffer + n, " [%I]", args, capacity - 1 - n);
  }
  return n;
}

void FatTableView::DrawFieldValue(const EditorBlock& b, int32_t row, int32_t field, const EditorField& desc,
                                  uint8_t attr, const uint8_t* value, Cell* cells) {
  // The entry at the cursor is shown as a plain number, so the value behind a mark can be read by
  // moving onto it.
  const bool atCursor = b.number == currentBlock.number && row == cursorRow && field == cursorField;
  // The mark for a link to the next cluster compares the value with the entry's own cluster, so
  // the index in the block is added to the block's first entry.
  const int64_t cluster = FatFirstEntryOfBlock(Width(), b.number, BaseBlockBytes(this)) + EntryOf(row, field);
  const std::u16string mark =
      atCursor ? std::u16string() : FatValueMark(Width(), LoadLe32(value), cluster, ExfatNavigation(this));
  if (mark.empty() || desc.textWidth < 3) {
    EditorView::DrawFieldValue(b, row, field, desc, attr, value, cells);
    return;
  }
  EditorViewPutFieldText(this, desc, int32_t(b.length), cells, mark.c_str(), int32_t(mark.size()), true, attr);
}

}  // namespace zova
