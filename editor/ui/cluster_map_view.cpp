/*
 * Ties the cursor of the cluster map to the cluster, fragment and file under it. A cursor move
 * turns record, row and column into a cell index, then either stays within the fragment last
 * looked up or closes the file and asks the volume for the new owner. The fragment bounds, item
 * and opened file from that answer serve Enter and the status hint. Cell counts depend on the mode
 * and the map, so a recount has to follow a change of either; until the first one the view has a
 * single cell.
 */
#include "editor/ui/cluster_map_view.h"

#include <algorithm>
#include <cstring>

#include "base/bits.h"
#include "editor/file_ref_editor.h"
#include "ui/view.h"
#include "ui/view_draw.h"
#include "volume/editor_link.h"
#include "volume/interval_list.h"
#include "volume/navigator.h"
#include "volume/reader.h"
#include "volume/volume_panel.h"

namespace zova {
namespace {

constexpr uint32_t kHintOpenFileData = 1841;
constexpr uint32_t kHintGotoCluster = 1859;
constexpr int64_t kRecordMask = kClusterMapRecordCells - 1;
constexpr int32_t kCellMargin = 1;

// One value for all views: a recount over a map writes it and the constructor reads it.
bool g_rememberedCompact = false;
const uint8_t* g_glyphs = nullptr;

int64_t CellOf(const ClusterMapView* view, int64_t record, int32_t row, int32_t column) {
  return record * kClusterMapRecordCells + int64_t(row) * view->cellsPerRow + column;
}

int64_t RecordSize(const ClusterMapView* view, int64_t record) {
  const int64_t left = view->cellCount - record * kClusterMapRecordCells;
  return std::clamp<int64_t>(left, 1, kClusterMapRecordCells);
}

// The handle is tested apart from fileOpen, so a record that holds one is closed even when the
// lookup did not count it as an open file. The runs go too, as they describe this file. infoValid
// is left to the caller.
void CloseFile(ClusterMapView* view) {
  if (view->fileOpen || view->fileRecord.handle) FileRefClose(view->fileRecord);
  view->fileOpen = false;
  view->fileName[0] = 0;
  view->fileRuns.reset();
}

// The record then carries the cursor's place as a block and the remainder within it. With
// 4096-byte clusters, VCN 3 is byte 12288.
void PlaceFileAt(ClusterMapView* view, int64_t vcn) {
  const BlockPosition at = FileRefSplitOffset(view->fileRecord, vcn * view->clusterSize);
  view->fileRecord.editorPosition = at.block;
  view->fileRecord.editorField = at.remainder;
}

// Cluster mode: the cursor stays in the fragment looked up last, so the
// VCN follows from where the fragment starts in the file.
bool StaysInFragment(ClusterMapView* view, int64_t cell, int64_t base, bool baseKnown) {
  // Set even when the answer is false, because the lookup that follows asks for this cluster. The
  // next start also ends the stay: in a fragment 100 to 200 with another starting at 150, cluster
  // 149 stays and 150 needs a new lookup.
  view->cursorCluster = cell;
  if (!view->infoValid || cell < view->fragmentStart || cell >= view->fragmentEnd || cell >= view->nextFragmentStart)
    return false;
  if (view->fileOpen && baseKnown) {
    view->cursorVcn = base + (cell - view->fragmentStart);
    PlaceFileAt(view, view->cursorVcn);
  } else {
    view->cursorVcn = -1;
  }
  return true;
}

// Expects the caller to have closed the old file and cleared infoValid: the early returns leave
// that flag as it is, so after a failed query the view counts as having no fragment data.
void LookUp(ClusterMapView* view) {
  FsView* volume = ClusterMapVolume(view);
  if (!volume || !ClusterMapOf(view)) return;
  ClusterMapQuery query;
  query.cluster = view->cursorCluster;
  query.cursor = view->cursorFragment;
  query.open.path = view->fileName;
  query.open.room = kClusterMapNameUnits - 1;
  query.open.file = &view->fileRecord;
  if (!volume->VfsHandleQuery(kQueryClusterOwner, PayloadInfo<kQueryClusterOwner>(&query))) return;
  const ClusterOwnerResult& r = query.result;
  view->cursorFragment = query.cursor;
  view->fragmentStart = r.start;
  view->fragmentEnd = r.end;
  // -1 means no later fragment; one past the last cluster then serves as the bound.
  view->nextFragmentStart = r.next == -1 ? view->lastCluster + 1 : r.next;
  view->cursorVcn = r.fileCluster;
  view->item = r.item;
  view->infoValid = true;
  view->fileOpen = FileRefNamesObject(view->fileRecord);
  if (view->fileOpen && view->cursorVcn >= 0) PlaceFileAt(view, view->cursorVcn);
}

}  // namespace

bool& ClusterMapRememberedCompact() { return g_rememberedCompact; }

// Keeps the pointer and not a copy, so the 13 bytes must outlive their use here.
void SetClusterMapGlyphs(const uint8_t* glyphs) { g_glyphs = glyphs; }

const uint8_t* ClusterMapGlyphs() {
  return g_glyphs ? g_glyphs : reinterpret_cast<const uint8_t*>(kClusterMapGlyphs);
}

ClusterMapView::ClusterMapView(FileRef* ref, FileRef* target, FsReader* reader) : EditorView(ref, target, 0, 0) {
  recordView = true;
  continuous = true;
  EditorViewSetOwnerLink(this, reader);
  if (reader) clusterSize = int32_t(reader->runSource.unitSize);
  clusterMode = !g_rememberedCompact;
  ClusterMapLayout(this);
}

ClusterMapView::~ClusterMapView() { CloseFile(this); }

ClusterMapView* ClusterMapViewNew(FileRef* ref, FileRef* target, FsReader* reader) {
  return new ClusterMapView(ref, target, reader);
}

FsView* ClusterMapVolume(const ClusterMapView* view) {
  FsReader* reader = EditorViewGetOwnerLink(view);
  return reader ? dynamic_cast<FsView*>(reader->Navigator().volume) : nullptr;
}

IntervalList* ClusterMapOf(const ClusterMapView* view) {
  FsView* volume = ClusterMapVolume(view);
  return volume && volume->FsViewHasClusterMap() ? volume->FsViewClusterMap() : nullptr;
}

// An 80-column view gives min(79, 256) - 2 = 77 cells, and a very wide one stops at 254. The floor
// of 1 keeps divisions by the result valid.
int32_t ClusterMapCellsPerRow(const ClusterMapView* view) {
  return std::max(1, std::min(view->size.x - 1, kClusterMapMaxCellsPerRow) - 2);
}

void ClusterMapLayout(ClusterMapView* view) {
  view->cellsPerRow = ClusterMapCellsPerRow(view);
  view->cellWidth = 1;
  view->dataColumn = kCellMargin;
  view->bytesPerLine = view->cellsPerRow;
}

// The file and fragment data go first, since they belong to the former count. Without a map the
// cell count and the remembered mode stay as they were.
void ClusterMapRecount(ClusterMapView* view, bool refresh) {
  CloseFile(view);
  view->infoValid = false;
  if (FsReader* reader = EditorViewGetOwnerLink(view)) view->lastCluster = reader->Navigator().LastRecordIndex();
  if (const IntervalList* map = ClusterMapOf(view)) {
    view->lastCluster = std::max(view->lastCluster, map->IntervalListEnd());
    g_rememberedCompact = !view->clusterMode;
    view->cellCount = view->clusterMode ? view->lastCluster + 1 : map->Count();
  }
  view->reusable = false;
  if (refresh) ViewRedraw(view);
}

void ClusterMapSetPosition(ClusterMapView* view, int64_t cell) {
  cell = std::max<int64_t>(cell, 0);
  view->reusable = false;
  EditorViewSetPosition(view, nullptr, kRowAtOffset, cell / kClusterMapRecordCells,
                        int32_t(cell & kRecordMask), MoveMode::kCentre);
}

void ClusterMapGotoCluster(ClusterMapView* view, int64_t cluster) {
  int64_t cell = cluster;
  if (!view->clusterMode) {
    const IntervalList* map = ClusterMapOf(view);
    int32_t position = -1;
    if (map) map->IntervalListLookup(position, cluster, false);
    cell = std::max(position, 0);
  }
  ClusterMapSetPosition(view, cell);
}

// The file's base is taken before the cursor's cluster is overwritten: fragment start 100, cluster
// 105 and VCN 25 give base 20, so a move to 108 gives VCN 28 with no query. The offset may not
// exceed the VCN, or the base would be negative; an unknown VCN of -1 fails that test as well.
void ClusterMapCursorMoved(ClusterMapView* view) {
  const bool baseKnown = view->infoValid && view->fileOpen && view->cursorCluster >= view->fragmentStart &&
                         view->cursorCluster < view->fragmentEnd &&
                         view->cursorCluster - view->fragmentStart <= view->cursorVcn;
  const int64_t base = baseKnown ? view->cursorVcn - (view->cursorCluster - view->fragmentStart) : -1;
  const int64_t cell = CellOf(view, view->currentBlock.number, view->cursorRow, view->cursorField);
  const IntervalList* map = ClusterMapOf(view);
  if (view->clusterMode) {
    if (StaysInFragment(view, cell, base, baseKnown)) return;
    view->cursorFragment = -1;
  } else if (map && cell < map->Count()) {
    view->cursorFragment = int32_t(cell);
    view->cursorCluster = map->IntervalListEntryValue(map->IntervalListAt(int32_t(cell)), 0);
  } else {
    view->cursorFragment = -1;
    view->cursorCluster = view->lastCluster + 1;
  }
  // The lookup fills the same file record, so the old file must be closed before it.
  CloseFile(view);
  view->cursorVcn = -1;
  view->infoValid = false;
  LookUp(view);
  ViewRedraw(view);
}

void ClusterMapView::PlaceCursor() {
  EditorView::PlaceCursor();
  ClusterMapCursorMoved(this);
}

// Tries the file panel first unless noOffer is set, then the file's data, then the device at the
// cursor's cluster. A file with no blocks, or a failed copy of its record, falls through to the
// device.
bool ClusterMapEnter(ClusterMapView* view, bool noOffer) {
  FileRef* target = view->targetObject;
  if (!target) return false;
  if (view->fileOpen) {
    if (!noOffer)
      if (FsView* volume = ClusterMapVolume(view))
        if (volume->VfsHandleCommand(view, kCmdOpenItemInPanel, PayloadInfo<kCmdOpenItemInPanel>(&view->item)))
          return true;
    if (FileRefGetBlockCount(view->fileRecord) != 0) {
      if (FileRefNamesObject(*target)) return true;
      if (FileRefDuplicate(*target, view->fileRecord)) return EditorPostOpenObject(view, true);
    }
  }
  FsReader* reader = EditorViewGetOwnerLink(view);
  if (reader) {
    FsNavigator& navigator = reader->Navigator();
    navigator.editorFile = target;
    navigator.GotoRecord(view->cursorCluster);
  }
  DeviceObject* device = reader && reader->device ? reader->device : view->dataRef->device;
  // Reached with an empty target when going to the record did not make it name an object.
  if (!FileRefNamesObject(*target) && device) {
    FileRefInitDevice(*target, *device);
    target->viewMode = EditorDefaultViewMode();
  }
  return EditorPostOpenObject(view, true);
}

bool ClusterMapView::EnterOnField(View*, bool ctrl) { return ClusterMapEnter(this, ctrl); }

void ClusterMapView::SetBounds(const Rect& bounds) {
  EditorViewResize(this, bounds);
  // Cells per row follow from the new width, so the layout comes between the resize and the
  // refresh that uses it.
  ClusterMapLayout(this);
  EditorViewRefreshAtCursor(this, false);
}

int64_t ClusterMapView::BlockCount() {
  // Rounds up: 2^30 + 1 cells need two records.
  return std::max<int64_t>((cellCount + kClusterMapRecordCells - 1) / kClusterMapRecordCells, 1);
}

int32_t ClusterMapView::BlockLength(ReadOptions, int64_t record) { return int32_t(RecordSize(this, record)); }

int32_t ClusterMapView::UnitsInBlock(const EditorBlock& block) { return int32_t(RecordSize(this, block.number)); }

// The cells are drawn from the map: a record holds no bytes to read.
int32_t ClusterMapView::ReadBlock(EditorBlock& block, ReadOptions, int32_t) {
  block.status = 0;
  block.inObject = true;
  block.rangeStart = 0;
  block.rangeEnd = int32_t(block.length);
  return 0;
}

int32_t ClusterMapView::FieldExtent(const EditorBlock&, int32_t row, int32_t field, int32_t* length) {
  *length = 1;
  return row * cellsPerRow + field;
}

RowField ClusterMapView::FindField(int32_t offset) {
  const int32_t perRow = std::max(cellsPerRow, 1);
  return RowField{offset / perRow, offset % perRow};
}

int32_t ClusterMapView::PositionToScrollValue(int32_t firstRow, int32_t maximum) {
  // The range is the distance the first row can scroll: 10000 cells with 21 usable rows of 77 give
  // 10000 - 20 * 77 = 8460. A map that fits on the screen gives 0.
  const int64_t range = std::max<int64_t>(cellCount - int64_t(EditorViewUsableRows(this) - 1) * cellsPerRow, 0);
  const int64_t cell = CellOf(this, std::max<int64_t>(currentBlock.number, 0), std::max(firstRow, 0), 0);
  return ScaleToRange64(maximum, uint64_t(cell), uint64_t(range));
}

RowInBlock ClusterMapView::ScrollValueToPosition(int32_t value, int32_t maximum) {
  const int64_t range = std::max<int64_t>(cellCount - int64_t(EditorViewUsableRows(this) - 1) * cellsPerRow, 0);
  const int64_t cell = int64_t(ScaleFromRange64(value, maximum, uint64_t(range)));
  return RowInBlock{cell / kClusterMapRecordCells, int32_t((cell & kRecordMask) / std::max(cellsPerRow, 1))};
}

uint32_t ClusterMapView::StatusHint() { return fileOpen ? kHintOpenFileData : kHintGotoCluster; }

}  // namespace zova
