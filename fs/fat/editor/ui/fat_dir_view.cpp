/*
 * Shows a block of FAT directory entries as editable rows and hands the entry under the cursor to
 * the volume's navigation. For display an entry is decoded into a wider record and one field is
 * copied out of it; edits go back into the raw bytes of the block. The view keeps a copy of the
 * cursor's entry with a flag for whether it can be opened, taken when the cursor is placed, after
 * a field value is stored and again before opening. Attribute letters and long-name markers bypass
 * the field editor: keys change their byte directly and the block is then written back.
 */
#include "fs/fat/editor/ui/fat_dir_view.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/format.h"
#include "base/text_layout.h"
#include "editor/editor_state.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_nav_request.h"
#include "ui/events.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr char kColumnHeader[] =
    "\tName    \tExt      \tSize  \tCluster \tAttrs  \tModified           \tCreated               \tAccessed";
constexpr int kColorDimmed = 10;
constexpr int kColorNotEditable = 7;
constexpr int32_t kDirMarkColumn = 13;
constexpr uint32_t kHintGotoDirectory = 1842;
constexpr uint32_t kHintOpenData = 1841;
// A long-name entry holds 13 characters, so 20 of them cover the 255 characters a FAT long name
// may have.
constexpr int32_t kLongNameLookBack = 20;
// Scan codes sit in the high byte of the key word, so the key word is masked with FF00h before it
// is compared with these.
constexpr uint16_t kKeyGreyPlus = 0x4E00;
constexpr uint16_t kKeyGreyMinus = 0x4A00;
constexpr uint16_t kKeyIns = 0x5200;
constexpr uint16_t kKeySpace = 0x3900;
// Scan codes of R, H, S, V, D, A: attribute bits 0 to 5.
constexpr uint16_t kLetterScans[6] = {0x1300, 0x2300, 0x1F00, 0x2F00, 0x2000, 0x1E00};

// Returns null for missing data, a negative row or an entry that would run past the block. With
// 512 bytes, row 15 ends exactly at 512 and is accepted, while row 16 is not. The product is taken
// in 64 bits so that a large row cannot overflow it.
const uint8_t* EntryAt(const EditorBlock& b, const uint8_t* data, int32_t row) {
  const int64_t at = int64_t(row) * kFatEntryBytes;
  return data && row >= 0 && at + kFatEntryBytes <= b.length ? data + at : nullptr;
}

// The 0 of the numeric pad shares its scan code with Ins, so Ins counts only when the key carries
// no character.
bool IsToggleKey(const UiEvent& e) {
  const uint16_t scan = e.keyWord() & 0xFF00;
  const uint16_t ch = e.character();
  return scan == kKeySpace || scan == kKeyGreyPlus || scan == kKeyGreyMinus || ch == '-' || ch == '=' ||
         (scan == kKeyIns && ch == 0);
}

bool OnLetter(const FatDirView* v) {
  return v->cursorField >= kFatFirstLetterField && v->cursorField <= kFatLastLetterField;
}

// The letters and a long-name entry's marker change by keys only.
bool KeyOnlyField(const FatDirView* v) {
  const uint8_t* e = EntryAt(v->currentBlock, v->currentBlock.data.get(), v->cursorRow);
  return OnLetter(v) || (e && v->editMode && v->cursorField == 0 && FatEntryIsLongName(e));
}

}  // namespace

FatDirView::FatDirView(FileRef* ref, FileRef* target) : EditorView(ref, target, 1, TextPtr(kColumnHeader)) {}

FatDirView* FatDirViewNew(FileRef* ref, FileRef* target) { return new FatDirView(ref, target); }

void FatDirView::OnEvent(UiEvent& e) {
  // The base class sees the event first; FatDirViewKey gets only what is still a key-down event
  // afterwards.
  EditorView::OnEvent(e);
  if (e.kind == kEventKeyDown && FatDirViewKey(this, e)) UiEventClear(e, this);
}

bool FatDirViewKey(FatDirView* v, const UiEvent& e) {
  if (!v->editMode || !v->loaded || !v->currentBlock.data) return false;
  // EntryAt merely adds the const. The entry lies in the view's own block buffer and is changed in
  // place.
  uint8_t* entry = const_cast<uint8_t*>(EntryAt(v->currentBlock, v->currentBlock.data.get(), v->cursorRow));
  if (!entry) return false;
  if (OnLetter(v)) {
    // A letter key picks its own attribute wherever the cursor is among the letters, while a
    // toggle key picks the letter under the cursor. With the cursor on A, H changes bit 1 (02h)
    // and Space changes bit 5 (20h).
    int32_t bit = -1;
    const uint16_t scan = e.keyWord() & 0xFF00;
    for (int32_t i = 0; i < 6; ++i)
      if (scan == kLetterScans[i]) bit = i;
    if (bit < 0 && IsToggleKey(e)) bit = v->cursorField - kFatFirstLetterField;
    if (bit < 0) return false;
    FatDirToggleAttribute(entry, bit);
    EditorViewWriteBack(v, EditorViewTopWindow(v));
    return true;
  }
  if (v->cursorField != 0 || !IsToggleKey(e)) return false;
  if (FatEntryIsLongName(entry)) {
    // The on-disk copy is needed to restore the sequence number once the deleted mark has replaced
    // it: a stored 01h goes to 41h, then E5h, then back to 01h.
    FatDirStepSequence(entry, EntryAt(v->currentBlock, v->currentBlock.onDisk.get(), v->cursorRow));
    EditorViewWriteBack(v, EditorViewTopWindow(v));
  }
  return true;
}

// Any field reports its whole entry as its extent: row 3 gives offset 96 and length 32. FindField
// is the inverse and lands on field 0, so byte 100 leads to row 3.
int32_t FatDirView::FieldExtent(const EditorBlock&, int32_t row, int32_t, int32_t* length) {
  *length = kFatEntryBytes;
  return row * kFatEntryBytes;
}

RowField FatDirView::FindField(int32_t offset) { return RowField{offset / kFatEntryBytes, 0}; }

void FatDirViewRefreshCurrent(FatDirView* v) {
  // Cleared before the lookup, so a row without an entry leaves nothing of the previous one behind
  // and cannot be opened.
  std::memset(v->current, 0, sizeof v->current);
  v->openable = false;
  const uint8_t* e = EntryAt(v->currentBlock, v->currentBlock.data.get(), v->cursorRow);
  if (!e) return;
  std::memcpy(v->current, e, kFatEntryBytes);
  v->openable = FatEntryOpenable(v->current);
}

bool FatDirViewOpen(FatDirView* v, View* window) {
  // A pending edit has to be committed before the refresh, or the request would carry the entry as
  // it was before the edit.
  if (v->editValueLength) v->CommitFieldEdit(window);
  FatDirViewRefreshCurrent(v);
  if (!v->openable || !v->navReader) return false;
  FatDirOpenRequest r;
  r.ref = v->dataRef;
  r.fileOffset = FileRefBlockOffset(*v->dataRef, v->cursorRow * kFatEntryBytes, v->currentBlock.number);
  r.entry = v->current;
  r.row = v->cursorRow;
  // The long name from the entries in front of the short one.
  const int64_t before = std::min<int64_t>(kLongNameLookBack, r.fileOffset / kFatEntryBytes);
  // The parts are read through the file reference instead of the current block, because they may
  // lie in the block before. For the entry at offset 160, five entries precede it, so six are read
  // from offset 0. A failed or short read only skips the name; the entry is still handed over.
  std::vector<uint8_t> entries(size_t(before + 1) * kFatEntryBytes);
  const FsRead read = FileRefReadData(*v->dataRef, int32_t(entries.size()), entries.data(),
                                      r.fileOffset - before * kFatEntryBytes, ReadOptions{}, 0);
  if (read.status == kFsOk && read.done == int32_t(entries.size())) {
    // A deleted entry has lost the first byte of its short name to the deleted mark, so its long
    // name is assembled without the strict rule.
    const bool strict = v->current[0] != kFatDeleted;
    char16_t name[kFatLongNameMax + 1] = {};
    r.longNameLength = std::min(FatLongNameAssemble(entries, size_t(before), name, kFatAnyChecksum, strict), 259);
    std::memcpy(r.longName, name, size_t(r.longNameLength) * sizeof(char16_t));
  }
  // The command carries the address of a local request, which in turn refers to this view's copy
  // of the entry. A receiver must copy what it wants to keep.
  return EditorViewFollowLinkSimple(v, window, ReaderCommand::Of<kCmdOpenFatEntry>(&r));
}

bool FatDirView::EnterOnField(View* window, bool) { return FatDirViewOpen(this, window); }

void FatDirView::PlaceCursor() {
  EditorView::PlaceCursor();
  FatDirViewRefreshCurrent(this);
  // A field without an editor gets no later call.
  if (KeyOnlyField(this)) UpdateEditState();
}

int32_t FatDirView::UnitsInBlock(const EditorBlock& b) { return int32_t(b.length / kFatEntryBytes); }

int32_t FatDirView::FieldCount(const EditorBlock& b, int32_t row) {
  const uint8_t* e = EntryAt(b, b.data.get(), row);
  return e ? FatDirFieldCount(e) : kFatShortItems;
}

bool FatDirView::LoadEditValue(bool fromData) {
  if (KeyOnlyField(this)) return false;
  return EditorView::LoadEditValue(fromData);
}

// Fields without an editor still show where a key will act.
void FatDirView::UpdateEditState() {
  if (!KeyOnlyField(this)) return EditorView::UpdateEditState();
  ViewSetState(this, kStateCursor, editMode && !EditorHideChanges());
}

bool FatDirView::GetFieldDesc(int32_t row, const EditorBlock& b, int32_t field, EditorField& out) {
  const uint8_t* e = EntryAt(b, b.data.get(), row);
  if (!e) return false;
  return FatDirGetField(e, field, out);
}

bool FatDirView::GetFieldValue(const uint8_t* data, const EditorBlock& b, int32_t row, int32_t,
                               const EditorField& desc, int32_t* colorIndex, uint8_t* value) {
  // Text fields succeed without touching the value buffer.
  if (EditorFieldIsText(desc)) return true;
  const uint8_t* e = EntryAt(b, data, row);
  if (!e || desc.offset < 0 || desc.offset + desc.size > kFatDirRecordBytes) return false;
  uint8_t record[kFatDirRecordBytes];
  FatDirDecode(e, record);
  // The caller's buffer must hold at least 8 bytes even for a smaller field: a 2-byte month is
  // followed by six zero bytes.
  std::memset(value, 0, size_t(std::max(desc.size, 8)));
  std::memcpy(value, record + desc.offset, size_t(desc.size));
  if (colorIndex)
    if (const int32_t mark = FatDirValueMark(e, desc)) *colorIndex = mark;
  return true;
}

bool FatDirView::SetFieldValue(uint8_t* data, int32_t length, int64_t, const EditorField& desc,
                               const uint8_t* value) {
  // No row is passed in, so the value goes to the entry at the cursor. The copy is refreshed
  // afterwards because an edit can change whether the entry can be opened.
  const int64_t at = int64_t(cursorRow) * kFatEntryBytes;
  if (at < 0 || at + kFatEntryBytes > length) return false;
  const bool stored = FatDirViewSetValue(data + at, desc, value);
  FatDirViewRefreshCurrent(this);
  return stored;
}

int32_t FatDirView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  ArgRecord none;
  return FormatWide(buffer, "FAT directory", none, capacity - 1);
}

void FatDirView::DrawRow(const EditorBlock& b, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
                         int32_t width) {
  const uint8_t* e = EntryAt(b, b.data.get(), row);
  // The colour is replaced before the base class draws, so the whole row is dimmed. The directory
  // mark comes after that call, which would otherwise draw over it.
  if (e && FatEntryDimmed(e)) attr = EditorForegroundOf(this, attr, kColorDimmed);
  EditorView::DrawRow(b, row, headerAttr, attr, cells, width);
  if (e && FatEntryIsDirectory(e) && !FatEntryIsLongName(e) && kDirMarkColumn < width) {
    cells[kDirMarkColumn].ch = '>';
    cells[kDirMarkColumn].attr = EditorForegroundOf(this, attr, kColorNotEditable);
  }
}

uint32_t FatDirView::StatusHint() {
  if (!navReader || !openable) return 0;
  return FatEntryIsDirectory(current) ? kHintGotoDirectory : kHintOpenData;
}

}  // namespace zova
