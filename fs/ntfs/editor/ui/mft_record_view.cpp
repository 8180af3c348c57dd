/*
 * Shows one FILE record per block as rows of text and lets the user expand an element or follow
 * its link. MftRowElement turns a row into an element and a detail number, taking the expansion
 * into account; drawing, field extents, hints, Space and Enter all start from that mapping.
 * Element 0 is the header, element n is slot n - 1, and a negative detail means the element's own
 * line. PlaceCursor caches what the cursor stands on, and Enter, Space and the status hint rely on
 * that cache. The expansion carries its block number, so it applies to one record only.
 */
#include "fs/ntfs/editor/ui/mft_record_view.h"

#include <algorithm>
#include <span>

#include "base/command_ids.h"
#include "base/format.h"
#include "editor/codepage_choice.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/editor/mft_record_lines.h"
#include "fs/ntfs/editor/ntfs_text.h"
#include "fs/ntfs/editor/ui/ntfs_view_support.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr uint16_t kKeySpace = 0x3900;
constexpr int32_t kMinRecordLength = 1024;
// A separate bit above the 16-bit hint numbers, so it can be combined with one of them.
constexpr uint32_t kHintExpand = 0x40000;
constexpr uint32_t kHintOpenAttribute = 1854;
constexpr uint32_t kHintGotoDirectory = 1842;

// A block without data gives an empty span, from which the bounded field loads read 0.
std::span<uint8_t> RecordOf(const EditorBlock& b) {
  return b.data ? std::span<uint8_t>(b.data.get(), b.length) : std::span<uint8_t>{};
}

MftTextForm TextForm() {
  const EditorCodepageChoice& c = EditorCodepage();
  return MftTextForm{c.unicode, c.row};
}

// Callers change the expansion first, since the row is meant in the new layout.
void MoveToRow(MftRecordView* view, int32_t row) {
  EditorViewSetPosition(view, EditorViewTopWindow(view), row, view->currentBlock.number, 0, MoveMode::kMinimal);
  ViewRedraw(view);
}

// The element under the cursor and the attribute slot it stands on.
struct CursorElement {
  MftRowPlace place;
  std::vector<MftSlot> slots;
  // Points into slots of the same object, or is null when the element has no slot. Moving the
  // object keeps it valid, because the vector's buffer moves along; a copy would still point into
  // the source.
  const MftSlot* slot = nullptr;
};

CursorElement ElementAtCursor(MftRecordView* view) {
  CursorElement c;
  const EditorBlock& b = view->currentBlock;
  c.place = MftRowElement(view->expansion, b.number, view->cursorRow);
  c.slots = MftRecordSlots(RecordOf(b));
  // The header gives -1 and so no slot.
  const int32_t index = c.place.element - 1;
  if (index >= 0 && size_t(index) < c.slots.size()) c.slot = &c.slots[size_t(index)];
  return c;
}

// Refreshes the cached cursor fields. They are reset first, so that each early return leaves a
// consistent "nothing here" state.
void MftCursorElement(MftRecordView* view) {
  view->cursorAttribute = -1;
  view->cursorKind = MftKind::kNone;
  view->cursorAttrId = -1;
  view->onAttribute = false;
  view->expandable = false;
  if (!view->loaded || !view->currentBlock.data) return;
  const CursorElement c = ElementAtCursor(view);
  if (c.place.element == 0) {
    view->cursorKind = MftKind::kHeader;
    return;
  }
  if (!c.slot) return;
  // Set before the attribute is tested: a slot that yields no attribute bytes still has a number,
  // but onAttribute stays false, which blocks Enter and Space on it.
  view->cursorAttribute = c.place.element;
  const std::span<const uint8_t> attr = MftSlotAttr(RecordOf(view->currentBlock), *c.slot);
  if (attr.empty()) return;
  view->onAttribute = true;
  view->cursorAttrId = NtfsLe16(attr, kNtfsAttrIdAt);
  const MftKind kind = MftAttrKind(attr);
  // A plain dump counts as no special kind for the cursor, although the expansion itself keeps
  // kDump.
  view->cursorKind = kind == MftKind::kDump ? MftKind::kNone : kind;
  view->expandable = MftAttrExpandable(attr);
}

// The detail number alone is not enough, as the same number means another line in the details of
// another kind. The expansion must also belong to this record and this element.
bool OnFileNameDirectory(const MftRecordView* view, const MftRowPlace& place) {
  const MftExpansion& e = view->expansion;
  return e.In(view->currentBlock.number) && e.row == place.element && e.kind == MftKind::kFileName &&
         place.detail == kMftFileNameDirectoryLine;
}

// Builds the navigation request for the cursor's element: the header line asks for the record's
// file, the directory line of an expanded $FILE_NAME for the parent, and other lines of an
// attribute for the attribute itself. False means Enter was not used.
bool MftFollow(MftRecordView* view, View* window) {
  if (!view->navReader || !view->loaded || !view->currentBlock.data) return false;
  const CursorElement c = ElementAtCursor(view);
  if (c.place.element == 0) {
    if (c.place.detail >= 0) return false;
    NtfsNavRequest request = NtfsRequestForBlock(view, NtfsNavMode::kRecordFile);
    return NtfsViewFollow(view, window, request);
  }
  if (!view->onAttribute || !c.slot) return false;
  if (OnFileNameDirectory(view, c.place)) {
    const std::span<const uint8_t> attr = MftSlotAttr(RecordOf(view->currentBlock), *c.slot);
    NtfsNavRequest request = NtfsRequestForBlock(view, NtfsNavMode::kParent);
    // The value of a $FILE_NAME attribute starts with the parent reference.
    request.value = NtfsAttrValue(attr).data();
    return NtfsViewFollow(view, window, request);
  }
  NtfsNavRequest request = NtfsRequestForBlock(view, NtfsNavMode::kAttribute);
  // The id was cached by MftCursorElement, so the cursor must have been placed in this record
  // before.
  request.attrId = view->cursorAttrId;
  return NtfsViewFollow(view, window, request);
}

void MftDrawRow(MftRecordView* view, const EditorBlock& b, int32_t row, TextLine& line) {
  const std::span<uint8_t> record = RecordOf(b);
  const MftRowPlace place = MftRowElement(view->expansion, b.number, row);
  if (place.element == 0) {
    if (place.detail < 0)
      MftHeaderLine(line, record);
    else
      MftHeaderDetailLine(line, record, place.detail);
    return;
  }
  const std::vector<MftSlot> slots = MftRecordSlots(record);
  const int32_t index = place.element - 1;
  // A row past the last slot leaves the line empty.
  if (size_t(index) >= slots.size()) return;
  const MftSlot& slot = slots[size_t(index)];
  if (place.detail < 0) {
    MftAttrLine(line, record, slot);
    return;
  }
  const std::span<const uint8_t> attr = MftSlotAttr(record, slot);
  if (!attr.empty())
    MftAttrDetailLine(line, record, slot.offset, attr, view->expansion.kind, place.detail, TextForm());
}

}  // namespace

MftRecordView::MftRecordView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {}

MftRecordView* MftRecordViewNew(FileRef* ref, FileRef* target) { return new MftRecordView(ref, target); }

void MftRecordView::OnEvent(UiEvent& e) {
  // Noted before the base class runs, as it may change the event. Space is then used only if the
  // event is still a key press, and cleared only if the toggle took it.
  const bool space = e.kind == kEventKeyDown && e.keyWord() == kKeySpace;
  EditorView::OnEvent(e);
  if (space && e.kind == kEventKeyDown && MftToggleExpansion(this)) UiEventClear(e, this);
}

// On a whole device the blocks are sectors, so the length has to be found from the record at that
// place. In other objects the base class's block size already holds.
int32_t MftRecordView::BlockLength(ReadOptions flags, int64_t block) {
  if (!FileRefIsWholeDevice(*dataRef)) return EditorView::BlockLength(flags, block);
  return NtfsRecordBlockLength(this, flags, block, kNtfsSigFile, kMinRecordLength);
}

// Steps by whole records on a device: with 512-byte sectors a 1024-byte record moves the view on
// by 2 blocks.
int64_t MftRecordView::NextBlock(int64_t block) {
  if (!FileRefIsWholeDevice(*dataRef)) return EditorView::NextBlock(block);
  return NtfsNextRecordBlock(this, block, kNtfsSigFile);
}

int64_t MftRecordView::PreviousBlock(int64_t block) {
  if (!FileRefIsWholeDevice(*dataRef)) return EditorView::PreviousBlock(block);
  return NtfsPreviousRecordBlock(this, block, kNtfsSigFile);
}

int32_t MftRecordView::ReadBlock(EditorBlock& b, ReadOptions flags, int32_t readOffset) {
  EditorView::ReadBlock(b, flags, readOffset);
  // Has to come before any field is used, because the last two bytes of each stride hold the
  // sequence number until the fixups put the real ones back.
  NtfsBlockFixups(b, kNtfsSigFile);
  const uint32_t used = NtfsLe32(RecordOf(b), kNtfsFileBytesInUse);
  // The used size is taken over only if the read and fixups succeeded, the field lies inside the
  // block and the size does not exceed it. Otherwise rangeEnd stays as the base class left it.
  if (b.status == 0 && b.length >= kNtfsFileBytesInUse + 4 && used <= b.length) b.rangeEnd = int32_t(used);
  // Returned from the block rather than from the base call, as the fixups can turn a good read
  // into a damaged one.
  return b.status;
}

// Gives the byte range that belongs to a row. The length is zeroed first, so a row without a field
// or slot ends up with an empty range at 0.
int32_t MftRecordView::FieldExtent(const EditorBlock& b, int32_t row, int32_t, int32_t* length) {
  *length = 0;
  const std::span<uint8_t> record = RecordOf(b);
  const MftRowPlace place = MftRowElement(expansion, b.number, row);
  if (place.element == 0) {
    if (place.detail >= 0) {
      const MftHeaderField f = MftHeaderFields(record, place.detail);
      // A header field that would run past a short record gets no range.
      if (size_t(f.offset) + size_t(f.size) > record.size()) return 0;
      *length = f.size;
      return f.offset;
    }
    *length = std::min<int32_t>(NtfsLe16(record, kNtfsFileFirstAttr), int32_t(record.size()));
    return 0;
  }
  const std::vector<MftSlot> slots = MftRecordSlots(record);
  const size_t index = size_t(place.element - 1);
  if (index >= slots.size()) return 0;
  *length = MftSlotEnd(record, slots, index) - slots[index].offset;
  return slots[index].offset;
}

bool MftRecordView::EnterOnField(View* window, bool) { return MftFollow(this, window); }

// Of the expansions, only a dump is redrawn for a changed setting, and only while its record is
// the one displayed.
void MftRecordView::SettingsChanged() {
  if (expansion.In(currentBlock.number) && expansion.kind == MftKind::kDump) ViewRedraw(this);
}

// Drops what was cached for the previous record until PlaceCursor runs again. The expansion is
// kept on purpose: it names its block and shows again when that record returns.
void MftRecordView::BlockLoaded(bool) {
  cursorAttribute = -1;
  cursorKind = MftKind::kNone;
  onAttribute = false;
}

void MftRecordView::PlaceCursor() {
  EditorView::PlaceCursor();
  // Reads cursorRow, so it runs after the base class has placed the cursor.
  MftCursorElement(this);
}

int32_t MftRecordView::UnitsInBlock(const EditorBlock& b) {
  // Without data there is still one row, which DrawRow paints empty.
  if (!b.data) return 1;
  return MftRowCount(MftRecordSlots(RecordOf(b)).size(), expansion, b.number);
}

int32_t MftRecordView::TitleText(char16_t* buffer, int32_t capacity) {
  // Also keeps capacity - 1 below from going negative.
  if (capacity <= 0) return 0;
  ArgRecord none;
  return FormatWide(buffer, "MFT Record", none, capacity - 1);
}

void MftRecordView::DrawRow(const EditorBlock& b, int32_t row, uint8_t, uint8_t attr, Cell* cells, int32_t width) {
  TextLine line;
  if (b.data) MftDrawRow(this, b, row, line);
  EditorViewDrawTextLine(cells, line, NtfsRowAttr(this, b, row, attr), width);
}

uint32_t MftRecordView::StatusHint() {
  if (!loaded || !currentBlock.data) return 0;
  const MftRowPlace place = MftRowElement(expansion, currentBlock.number, cursorRow);
  if (place.element == 0) {
    // The header's hint comes from the navigator, and only when that is the reader of the
    // displayed object itself.
    if (place.detail >= 0 || !navReader || navReader != dataRef->reader || !dataRef->handle) return 0;
    // The step through uint16_t stops a negative hint from being sign-extended, which would set
    // the expand bit too.
    return uint32_t(uint16_t(navReader->Navigator().CommandHint(navReader, dataRef->handle, int16_t(kCmdOpenAtFileOffset))));
  }
  if (!onAttribute || !expandable) return 0;
  // With no navigation there is nothing for Enter to open, so only the expansion is offered.
  if (!navReader && cursorKind == MftKind::kNonResident) return kHintExpand;
  const bool expandedHere = expansion.In(currentBlock.number) && expansion.row == place.element;
  // On the attribute's own line both keys work, whether it is expanded or not.
  if (!expandedHere || place.detail < 0) return kHintOpenAttribute | kHintExpand;
  if (OnFileNameDirectory(this, place)) return kHintGotoDirectory;
  return kHintExpand;
}

bool MftToggleExpansion(MftRecordView* view) {
  const EditorBlock& b = view->currentBlock;
  const MftRowPlace place = MftRowElement(view->expansion, b.number, view->cursorRow);
  // Collapsing comes first and works from any row of the expanded element, its details included.
  if (view->expansion.In(b.number) && place.element == view->expansion.row) {
    // Saved before the reset clears it. With nothing expanded an element's row equals its number,
    // so this is the row to return to.
    const int32_t row = view->expansion.row;
    view->expansion = MftExpansion{};
    MoveToRow(view, row);
    return true;
  }
  if (!view->loaded || !b.data) return false;
  const std::span<uint8_t> record = RecordOf(b);
  if (place.element == 0) {
    view->expansion = MftExpansion{b.number, 0, MftKind::kHeader, MftHeaderLineCount(record), 0};
    MoveToRow(view, 0);
    return true;
  }
  const CursorElement c = ElementAtCursor(view);
  // The key counts as used even when there is nothing to expand, so it is not passed on.
  if (!view->onAttribute || !view->expandable || !c.slot) return true;
  const std::span<const uint8_t> attr = MftSlotAttr(record, *c.slot);
  const MftKind kind = MftAttrKind(attr);
  const int32_t rows = MftDetailLineCount(record, c.slot->offset, attr, kind);
  // An attribute without detail lines leaves any earlier expansion as it was.
  if (rows == 0) return true;
  // Replaces an expansion elsewhere in the record, which can move the cursor's element: with 10
  // header details open, element 2 stands on row 12 and afterwards on row 2.
  view->expansion = MftExpansion{b.number, place.element, kind, rows, c.slot->offset};
  MoveToRow(view, place.element);
  return true;
}

}  // namespace zova
