#include "editor/ui/editor_view.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "editor/edit_buffer.h"
#include "editor/editor_state.h"
#include "editor/view_modes.h"
#include "ui/app_commands.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/scroll_bar.h"
#include "ui/view_draw.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr uint16_t kEditorEventMask =
    kEventMouseDown | kEventMouseUp | kEventMouseMove | kEventMouseAuto | kEventKeyDown | kEventCommand;
constexpr int32_t kScrollBarRange = 1000;
constexpr Point kMinSize{8, 4};
constexpr int32_t kSizeMargin = 3;
constexpr int32_t kContentWidthMin = 8;
constexpr int32_t kContentWidthMax = 256;
constexpr DevIoFlags kDataReadDropped = kIoVisible | kIoBypassCache | kIoRefresh;  // kReadUnchanged and past the cache
constexpr ReadOptions kOnDiskRead = kReadWholeBlock | kReadUnchanged;
constexpr DevIoFlags kNotReusable = kIoNeverAsk;  // a read that never asks loads a block that is not kept
static_assert(kDataReadDropped.Bits() == 0x1A000);
static_assert(TransferDeviceFlags(kOnDiskRead).Bits() == 0x1010000);
static_assert(kNotReusable.Bits() == 0x1);

bool Unusable(int32_t status) { return status == kBlockBusy || status == kBlockNotLoaded; }

bool AllocBuffer(EditorBuffer& buffer, uint32_t length) {
  buffer.reset(new (std::nothrow) uint8_t[length ? length : 1]);
  return buffer != nullptr;
}

int32_t DeviceChangeSeq(const EditorView* view) {
  return view->dataRef && view->dataRef->device ? view->dataRef->device->changeSeq : 0;
}

// The two blocks show the same bytes, statuses and ranges.
bool SameBlock(const EditorBlock& a, const EditorBlock& b) {
  return a.length == b.length && a.status == b.status && a.inObject == b.inObject && a.rangeStart == b.rangeStart &&
         a.rangeEnd == b.rangeEnd && a.data && b.data && a.onDisk && b.onDisk &&
         std::memcmp(a.data.get(), b.data.get(), a.length) == 0 &&
         std::memcmp(a.onDisk.get(), b.onDisk.get(), a.length) == 0;
}

void ReopenFieldEditor(EditorView* view) {
  view->editValueLength = 0;
  if (view->editMode && view->StartFieldEditor()) view->UpdateEditState();
}

Rect ClientCut(EditorView* view) {
  Rect client;
  view->GetClientRect(client);
  client.b.x = std::min(client.b.x, client.a.x + kEditorLineCells);
  return client;
}

void RedrawDeferred(EditorView* view) {
  for (Rect* r : {&view->deferred1, &view->deferred2})
    if (!RectIsEmpty(*r)) ViewRedrawRect(view, *r);
}

}  // namespace

void EditorRequestMenuRefresh() { AppSendMessage(kCmdMenuRefresh, 0); }

EditorView::EditorView(FileRef* ref, FileRef* target, int32_t headerRows, TextArg columnHeader)
    : Scroller(Rect{}, 0),
      viewMode(ref->viewMode),
      headerRowCount(headerRows),
      columnHeaderText(columnHeader),
      positionRef(ref),
      dataRef(ref),
      targetObject(target),
      changeSequence(ref->device ? ref->device->changeSeq : 0) {
  eventMask |= kEditorEventMask;
}

EditorView::~EditorView() = default;

void EditorView::GetSizeLimits(Point& min, Point& max) {
  min = kMinSize;
  if (owner) {
    max = Point{owner->size.x - kSizeMargin, owner->size.y - kSizeMargin};
  } else {
    max = size;
  }
}

void EditorView::Setup() {
  Scroller::Setup();
  if (vBar) {
    ScrollBarSetMax(vBar, kScrollBarRange);
    ViewBringToFront(vBar);
  }
  if (hBar) {
    ViewHide(hBar);
    hBar->SetEnabled(false);
  }
  positionLock = false;
}

bool EditorView::GetBackground(uint8_t& attribute) {
  attribute = ColorTable()[0];
  return true;
}

std::vector<uint8_t> EditorView::SaveState() { return {}; }
void EditorView::RestoreState(const std::vector<uint8_t>&, uint32_t) {}

int64_t EditorView::BlockCount() { return FileRefGetBlockCount(*dataRef); }

int64_t EditorView::OffsetToLba(int64_t offset) { return FileRefOffsetToLba(*dataRef, offset); }

int32_t EditorView::BlockLength(ReadOptions, int64_t block) { return FileRefBytesInBlock(*dataRef, block); }
int64_t EditorView::NextBlock(int64_t block) { return block + 1; }
int64_t EditorView::PreviousBlock(int64_t block) { return block - 1; }

int32_t EditorView::ReadBlock(EditorBlock& b, ReadOptions flags, int32_t) {
  ++reloadDepth;
  flags |= kOnDiskRead;
  int32_t status = 0;
  if (b.onDisk) status = int32_t(FileRefReadBlock(*dataRef, b.onDisk.get(), int32_t(b.length), b.number, flags, 0, 0).status);
  if (b.data) {
    // The first read asked about any error already.
    const ReadOptions dataFlags = flags.Without(kDataReadDropped) | kIoQuiet;
    const FsRead r = FileRefReadBlock(*dataRef, b.data.get(), int32_t(b.length), b.number, dataFlags, 0, 0);
    if (status == 0 || Unusable(int32_t(r.status))) status = int32_t(r.status);
    b.rangeStart = r.extra;
    b.rangeEnd = r.done;
  }
  b.inObject = Unusable(status) ? false : FileRefIsBlockInUse(*dataRef, flags, 0, b.number);
  if (navReader) EditorViewSavePosition(this);
  --reloadDepth;
  b.status = status;
  return status;
}

int32_t EditorView::FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) {
  *length = 0;
  EditorField desc;
  if (!GetFieldDesc(row, block, field, desc) || !EditorFieldIsEditableData(desc)) return 0;
  const FieldExtentInData w = EditorFieldWindow(desc, int32_t(block.length));
  *length = w.length;
  return w.start;
}

RowField EditorView::FindField(int32_t offset) { return EditorViewRecordFind(this, offset); }

void EditorView::BeforeWriteBack() {}

bool EditorView::EnterOnField(View*, bool) {
  AppPostCommandArg<kCmdEnterOnField>(this);
  return true;
}

bool EditorView::ToggleField(int32_t, int32_t*) { return false; }

void EditorView::HandleBroadcast(uint16_t command) {
  if (command == kCmdDeviceContentChanged) {
    if (loaded && reloadDepth == 0 && DeviceChangeSeq(this) != changeSequence) {
      dataRef->previousAnswered = false;
      changeSequence = DeviceChangeSeq(this);
      ++reloadDepth;
      if (EditorViewReloadBlock(this, kReadDeviceChanged)) EditorViewRedrawBlockRows(this);
      --reloadDepth;
    }
    ViewRedraw(this);
    return;
  }
  if (command == kCmdDeferredRedraw1 || command == kCmdDeferredRedraw2) {
    EditorViewTrimDeferred(this, Rect{});
    RedrawDeferred(this);
  }
}

void EditorView::SettingsChanged() {}
void EditorView::BlockLoaded(bool) {}
bool EditorView::IsRowSelectable(int32_t) { return true; }

int32_t EditorView::FieldAtColumn(int32_t row, int32_t column) {
  if (cellsPerRow >= 2) {
    if (column <= dataColumn || cellWidth == 0) return 0;
    return std::min((column - dataColumn) / cellWidth, EditorViewLastDataField(this, row, -1));
  }
  if (cellsPerRow > 1 || !editMode || row > 0x7FFFFFFE) return 0;
  const int32_t last = EditorViewLastDataField(this, row, -1);
  for (int32_t f = 0; f <= last; ++f) {
    EditorField desc;
    if (GetFieldDesc(row, currentBlock, f, desc) && EditorViewFieldHasData(this, desc, currentBlock) &&
        desc.column + desc.textWidth > column)
      return f;
  }
  return 0;
}

bool EditorView::BlocksArePages() {
  if (recordView && BlockCount() > 1) return true;
  return !FileRefHasPlainBlocks(*dataRef);
}

int32_t EditorView::UnitsInBlock(const EditorBlock&) { return 1; }

int32_t EditorView::RowCount(const EditorBlock& block) {
  const int32_t c = std::max(cellsPerRow, 1);
  return (UnitsInBlock(block) + c - 1) / c;
}

int32_t EditorView::FieldCount(const EditorBlock& block, int32_t row) {
  if (cellsPerRow <= 1) return 1;
  const int64_t n = UnitsInBlock(block);
  const int64_t c = cellsPerRow;
  if ((int64_t(row) + 1) * c <= n) return cellsPerRow;
  if (int64_t(row) * c < n) return int32_t(n - int64_t(row) * c);
  return 1;
}

bool EditorView::GetFieldDesc(int32_t, const EditorBlock&, int32_t, EditorField&) { return false; }

const void* EditorView::ColumnHeader(bool* wide) {
  *wide = false;
  if (columnHeaderText == 0 || columnHeaderText == TextArg(-1)) return nullptr;
  return TextResolve(columnHeaderText, wide);
}

int32_t EditorView::HeaderRows() { return headerRowCount; }

int32_t EditorView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity > 0) buffer[0] = 0;
  return 0;
}

const uint8_t* EditorView::ColorTable() { return EditorColors(); }

// A calculation view offers to run the RAID calculation on Enter.
uint32_t EditorView::StatusHint() {
  const DeviceObject* device = dataRef ? dataRef->device : nullptr;
  return device && IsCompositeDevice(*device) && (device->raidSet.flags & kRaidCalculated) ? kMsgRaidCalcHint : 0;
}

bool EditorViewHasPosition(const EditorView* view) { return view->currentBlock.number != -1; }

bool EditorViewLoadBlock(EditorView* view, EditorBlock& b, ReadOptions flags, bool force) {
  const EditorBlock& cur = view->currentBlock;
  if (b.number == cur.number && view->loaded && !Unusable(cur.status) && cur.length >= b.length && !force) {
    b = cur;
    return true;
  }
  b.extra.reset();
  std::memset(b.navArea, 0, sizeof b.navArea);
  const bool given = b.length != 0;
  if (!given) {
    int32_t length = view->BlockLength(flags, b.number);
    if (length <= 0) length = int32_t(view->dataRef->device ? view->dataRef->device->blockSize : 1);
    b.length = uint32_t(length);
  }
  b.length = std::min<uint32_t>(b.length, kEditorBlockMax);
  b.onDisk.reset();
  if (!given && !AllocBuffer(b.onDisk, b.length)) return false;
  if (!AllocBuffer(b.data, b.length)) return false;
  if (given) {
    const FsRead r = FileRefReadBlock(*view->dataRef, b.data.get(), int32_t(b.length), b.number,
                                      flags | kReadWholeBlock, 0, 0);
    b.status = int32_t(r.status);
    b.rangeStart = r.extra;
    b.rangeEnd = r.done;
    return true;
  }
  view->ReadBlock(b, flags, 0);
  if (EditorHideChanges()) std::swap(b.data, b.onDisk);
  return true;
}

bool EditorViewLoadBlockFresh(EditorView* view, EditorBlock& b, ReadOptions flags, bool force) {
  b.length = 0;
  return EditorViewLoadBlock(view, b, flags, force);
}

void EditorViewInstallBlock(EditorView* view, EditorBlock& b, ReadOptions flags, bool resetOffset) {
  view->editValueLength = 0;
  view->UpdateEditState();
  if (resetOffset) view->cursorOffset = 0;
  view->currentBlock = b;
  view->positionRef->editorPosition = b.number;
  view->positionRef->editorField = view->cursorOffset;
  view->loaded = true;
  view->reusable = !flags.device.Has(kNotReusable);
  view->BlockLoaded(false);
  if (!resetOffset)
    EditorViewSetPosition(view, nullptr, kRowAtOffset, b.number, view->cursorOffset, MoveMode::kKeepLine);
  ReopenFieldEditor(view);
  EditorRequestMenuRefresh();
}

bool EditorViewReloadBlock(EditorView* view, ReadOptions flags) {
  if (!EditorViewHasPosition(view)) return false;
  EditorBlock fresh;
  fresh.number = view->currentBlock.number;
  if (!EditorViewLoadBlockFresh(view, fresh, flags, true)) return false;
  if (view->loaded && !Unusable(view->currentBlock.status) && SameBlock(fresh, view->currentBlock)) {
    ReopenFieldEditor(view);
    return true;
  }
  EditorViewInstallBlock(view, fresh, flags, false);
  return true;
}

bool EditorViewRefreshBlock(EditorView* view) { return EditorViewReloadBlock(view, kReadFull); }

bool EditorViewWriteBack(EditorView* view, View* window) {
  bool ok = false;
  if (!EditorHideChanges() && view->loaded) {
    const EditorBlock& b = view->currentBlock;
    const int64_t offset = FileRefBlockOffset(*view->dataRef, 0, b.number);
    view->BeforeWriteBack();
    ok = EditBufferWrite(window, *view->dataRef, b.data.get(), !view->byteEditor, kChangeKindTyped, b.length, offset);
    view->changeSequence = DeviceChangeSeq(view);
  }
  EditorViewRefreshBlock(view);
  EditorViewRedrawBlockRows(view);
  EditorRequestMenuRefresh();
  return ok;
}

bool EditorViewFieldHasData(EditorView*, const EditorField& desc, const EditorBlock& block) {
  if (desc.textWidth < 1) return false;
  if (EditorFieldIsToggle(desc)) return true;
  return EditorFieldIsEditableData(desc) && EditorFieldWindow(desc, int32_t(block.length)).length > 0;
}

RowField EditorViewRecordFind(EditorView* view, int32_t offset) {
  const EditorBlock& b = view->currentBlock;
  const int32_t rows = view->RowCount(b);
  int32_t remembered = -1;
  int32_t lastStarting = -1;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t fields = view->FieldCount(b, r);
    for (int32_t f = 0; f < fields; ++f) {
      int32_t length = 0;
      const int32_t start = view->FieldExtent(b, r, f, &length);
      if (length != 0 && offset >= start && offset < start + length) return RowField{r, f};
      if (length == 0 && start == offset && remembered < 0) remembered = r;
      if (start <= offset) lastStarting = r;
    }
  }
  if (remembered >= 0) return RowField{remembered, 0};
  return RowField{std::clamp(lastStarting + 1, 0, std::max(rows - 1, 0)), 0};
}

RowField EditorViewRowExtent(EditorView* view, const EditorBlock& b, int32_t row) {
  const int32_t rows = view->RowCount(b);
  for (int32_t r = std::max(row, 0); r < rows; ++r) {
    const int32_t fields = view->FieldCount(b, r);
    int32_t start = INT32_MAX;
    int32_t end = INT32_MIN;
    for (int32_t f = 0; f < fields; ++f) {
      if (view->cellsPerRow != 1 && f != 0 && f != fields - 1) continue;
      int32_t length = 0;
      const int32_t s = view->FieldExtent(b, r, f, &length);
      if (length == 0) continue;
      start = std::min(start, s);
      end = std::max(end, s + length);
    }
    if (start == INT32_MAX) continue;
    const int32_t length = r == row ? end - start : 0;
    return length < 0 ? RowField{0, 0} : RowField{start, length};
  }
  return RowField{0, 0};
}

int32_t EditorViewFirstDataField(EditorView* view, int32_t row, int32_t from) {
  if (!view->editMode && view->cellsPerRow == 1) return 0;
  if (view->cellsPerRow > 1) return from;
  const int32_t fields = view->FieldCount(view->currentBlock, row);
  for (int32_t f = std::max(from, 0); f < fields; ++f) {
    EditorField desc;
    if (view->GetFieldDesc(row, view->currentBlock, f, desc) &&
        EditorViewFieldHasData(view, desc, view->currentBlock))
      return f;
  }
  return 0;
}

int32_t EditorViewLastDataField(EditorView* view, int32_t row, int32_t last) {
  if (!view->editMode && view->cellsPerRow == 1) return 0;
  if (last < 0) last = view->FieldCount(view->currentBlock, row) - 1;
  if (view->cellsPerRow > 1) return std::max(last, 0);
  const int32_t width = EditorViewContentWidth(view);
  for (; last > 0; --last) {
    EditorField desc;
    if (view->GetFieldDesc(row, view->currentBlock, last, desc) &&
        EditorViewFieldHasData(view, desc, view->currentBlock) && desc.column < width)
      break;
  }
  return std::max(last, 0);
}

void EditorViewSavePosition(EditorView* view) {
  view->positionRef->editorPosition = view->currentBlock.number;
  view->positionRef->editorField = view->cursorOffset;
  view->positionRef->viewMode = view->viewMode;
}

void EditorViewTrimDeferred(EditorView* view, const Rect& drawn) {
  const Rect client = ClientCut(view);
  for (Rect* r : {&view->deferred1, &view->deferred2}) {
    RectIntersect(*r, client);
    if (RectIsEmpty(*r) || RectIsEmpty(drawn)) continue;
    // What is left of a rectangle stays a rectangle only when the drawing
    // spans it across; any other overlap keeps it whole for the next pass.
    if (drawn.a.x <= r->a.x && drawn.b.x >= r->b.x) {
      if (drawn.a.y <= r->a.y && drawn.b.y > r->a.y) r->a.y = std::min(drawn.b.y, r->b.y);
      if (drawn.b.y >= r->b.y && drawn.a.y < r->b.y) r->b.y = std::max(drawn.a.y, r->a.y);
    }
    if (drawn.a.y <= r->a.y && drawn.b.y >= r->b.y) {
      if (drawn.a.x <= r->a.x && drawn.b.x > r->a.x) r->a.x = std::min(drawn.b.x, r->b.x);
      if (drawn.b.x >= r->b.x && drawn.a.x < r->b.x) r->b.x = std::max(drawn.a.x, r->a.x);
    }
    if (RectIsEmpty(*r)) *r = Rect{};
  }
}

void EditorViewIdle(EditorView* view) {
  if (view->scrollBarPending) view->UpdateScrollBar(true);
  EditorViewTrimDeferred(view, Rect{});
  DeviceObject* device = view->dataRef->device;
  const bool changed = DeviceChangeSeq(view) != view->changeSequence;
  const bool deferred = !RectIsEmpty(view->deferred1) || !RectIsEmpty(view->deferred2);
  const bool unloaded = !view->loaded || view->currentBlock.status == kBlockBusy;
  if (!(changed || deferred || unloaded) || !device || !DevIsIdle(*device)) return;
  DevOpBeginKeep(*device);
  try {
    if (EditorViewHasPosition(view) && unloaded) EditorViewReloadBlock(view, kReadScrolledIn);
    if (changed) view->HandleBroadcast(kCmdDeviceContentChanged);
    RedrawDeferred(view);
  } catch (...) {
    DevOpEnd(*device);
    throw;
  }
  DevOpEnd(*device);
}

int32_t EditorViewDataRows(EditorView* view) {
  Rect client;
  view->GetClientRect(client);
  return std::max(RectHeight(client) - view->HeaderRows(), 1);
}

int32_t EditorViewUsableRows(EditorView* view) {
  Rect client;
  view->GetClientRect(client);
  return std::max(RectHeight(client) - view->HeaderRows() - 2, 1);
}

int32_t EditorViewContentWidth(EditorView* view) {
  Rect client;
  view->GetClientRect(client);
  return std::clamp(RectWidth(client) - 1, kContentWidthMin, kContentWidthMax);
}

int32_t EditorViewRowToScreen(const EditorView* view, int32_t row) { return view->topOffset + row + 1; }

int32_t EditorViewRowScreenLine(EditorView* view, int32_t row) {
  const int32_t line = EditorViewRowToScreen(view, row);
  if (line < 0 || line > EditorViewDataRows(view)) return -1;
  return view->HeaderRows() + line;
}

void EditorViewSaveScreenRow(EditorView* view) { view->savedCursorLine = EditorViewRowScreenLine(view, view->cursorRow); }

View* EditorViewTopWindow(EditorView* view) { return ViewTopWindow(view); }

bool FileRefNamesObject(const FileRef& ref) { return ref.viewMode != 0 && ref.handle != nullptr; }

bool EditorPostOpenObject(EditorView* view, bool followed) {
  if (!view->targetObject || !FileRefNamesObject(*view->targetObject)) return false;
  if (followed)
    AppPostCommandArg<kCmdOpenLinkedObject>(view->targetObject);
  else
    AppPostCommandArg<kCmdOpenObject>(view->targetObject);
  return true;
}

void EditorViewSetOwnerLink(EditorView* view, FsReader* reader) { view->navReader = reader; }
FsReader* EditorViewGetOwnerLink(const EditorView* view) { return view->navReader; }

namespace {

EditorSectorOwnerLookup g_sectorOwners = nullptr;

// The reader opens what the command names into the view's target.
bool FollowThrough(EditorView* view, FsReader* reader, View* window, const ReaderCommand& command) {
  FileRef* target = view->targetObject;
  if (!target || FileRefNamesObject(*target) || !reader) return false;
  FsNavigator& navigator = reader->Navigator();
  navigator.editorFile = target;
  navigator.FsReaderCommand(window, command);
  return FileRefNamesObject(*target);
}

}  // namespace

void SetEditorSectorOwnerLookup(EditorSectorOwnerLookup lookup) { g_sectorOwners = lookup; }

bool EditorViewFollowOwner(EditorView* view, View* window, const ReaderCommand& command) {
  FsReader* reader = view->navReader;
  const FileRef* ref = view->dataRef;
  if (!reader && g_sectorOwners && ref && ref->device && FileRefIsWholeDevice(*ref))
    reader = g_sectorOwners(*ref->device);
  if (!FollowThrough(view, reader, window, command)) return false;
  EditorPostOpenObject(view, true);
  return true;
}

bool EditorViewFollowLink(EditorView* view, View* window, const ReaderCommand& command, const uint8_t* viewArea,
                          int32_t value, int32_t templateIndex) {
  FileRef* target = view->targetObject;
  if (!FollowThrough(view, view->navReader, window, command)) return false;
  if (templateIndex >= 0) {
    target->viewMode = kViewModeTemplate;
    target->requestedViewType = 0;
    target->templateIndex = templateIndex;
    target->templateParam = value;
    if (viewArea) std::memcpy(target->editorViewState, viewArea, kEditorViewStateBytes);
  }
  EditorPostOpenObject(view, true);
  return true;
}

bool EditorViewFollowLinkSimple(EditorView* view, View* window, const ReaderCommand& command) {
  return EditorViewFollowLink(view, window, command, nullptr, 0, -1);
}

}  // namespace zova
