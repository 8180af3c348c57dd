#include "editor/ui/cluster_map_view.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/view.h"
#include "ui/view_draw.h"
#include "volume/fs_view.h"
#include "volume/interval_list.h"
#include "volume/reader.h"

namespace zova {
namespace {

constexpr int64_t kLinkEnd = 0x7FFFFFFFFF;
constexpr int64_t kLinkBeyond = 0x7FFFFFFFFE;
constexpr uint8_t kAttrBadLink = 12;
constexpr uint8_t kAttrCursor = 249;
constexpr uint32_t kHintOpenFileData = 1841;
constexpr uint32_t kHintGotoCluster = 1859;
constexpr int32_t kHeaderRows = 1;
constexpr int32_t kHeaderMaxChars = 48;
constexpr int kColorNormal = 0;
constexpr int kColorHeader = 1;
constexpr int kColorBeyond = 10;

enum Glyph { kEnd = 0, kFree = 3, kSame = 5, kForward = 6, kBackward = 7, kBackOne = 8, kBad = 9, kOne = 11, kFirst = 12 };

uint8_t Swapped(uint8_t attr) { return uint8_t((attr << 4) | (attr >> 4)); }

// Where the file of the interval at sorted position p goes on: the start of
// the next entry when it is the same stream's next run, else the end mark.
int64_t LinkOf(const IntervalList& map, const IntervalFind& f) {
  const int32_t next = f.entry + 1;
  if (next >= map.Count()) return kLinkEnd;
  int64_t length = 0;
  int64_t owner = 0;
  const int64_t start = map.IntervalListGet(next, &length, &owner);
  if ((owner & kOwnerFirstRun) || (owner & kOwnerKeyMask) != (f.owner & kOwnerKeyMask)) return kLinkEnd;
  return start;
}

int32_t VisibleRows(const ClusterMapView* view) { return std::max(1, view->size.y - kHeaderRows); }

void CloseFile(ClusterMapView* view) {
  if (view->fileOpen) FileRefClose(view->fileRecord);
  view->fileOpen = false;
  view->fileName[0] = 0;
  view->cursorVcn = -1;
}

void ScrollToCursor(ClusterMapView* view) {
  const int64_t perRow = ClusterMapCellsPerRow(view);
  const int64_t row = view->cursorCluster / perRow;
  const int64_t top = view->topCluster / perRow;
  const int64_t rows = VisibleRows(view);
  if (row < top) view->topCluster = row * perRow;
  if (row >= top + rows) view->topCluster = (row - rows + 1) * perRow;
}

void LookUp(ClusterMapView* view) {
  view->infoValid = false;
  FsView* volume = ClusterMapVolume(view);
  if (!volume || !ClusterMapOf(view)) return;
  ClusterOwnerQuery query;
  query.cluster = view->cursorCluster;
  query.cursor = -1;
  query.open.path = view->fileName;
  query.open.room = kClusterMapNameUnits - 1;
  query.open.file = &view->fileRecord;
  if (!volume->VfsHandleQuery(kQueryClusterOwner, reinterpret_cast<uintptr_t>(&query))) return;
  const ClusterOwnerResult& r = query.result;
  view->fragmentStart = r.start;
  view->fragmentEnd = r.end;
  view->nextFragmentStart = r.next == -1 ? view->lastCluster + 1 : r.next;
  view->cursorVcn = r.fileCluster;
  view->item = r.item;
  view->infoValid = true;
  view->fileOpen = r.found && view->fileRecord.handle;
}

}  // namespace

ClusterMapView::ClusterMapView(FileRef* ref, FileRef* target, FsReader* reader) : EditorView(ref, target, 0, 0) {
  recordView = true;
  continuous = false;
  EditorViewSetOwnerLink(this, reader);
  if (reader) clusterSize = reader->GetBlockSize(nullptr);
  ClusterMapRecount(this);
}

ClusterMapView::~ClusterMapView() { CloseFile(this); }

ClusterMapView* ClusterMapViewNew(FileRef* ref, FileRef* target, FsReader* reader) {
  return new ClusterMapView(ref, target, reader);
}

FsView* ClusterMapVolume(const ClusterMapView* view) {
  FsReader* reader = EditorViewGetOwnerLink(view);
  return reader ? dynamic_cast<FsView*>(reader->volume) : nullptr;
}

IntervalList* ClusterMapOf(const ClusterMapView* view) {
  FsView* volume = ClusterMapVolume(view);
  return volume && volume->FsViewHasClusterMap() ? volume->FsViewClusterMap() : nullptr;
}

void ClusterMapRecount(ClusterMapView* view) {
  CloseFile(view);
  view->infoValid = false;
  const IntervalList* map = ClusterMapOf(view);
  if (!map) return;
  view->lastCluster = std::max(view->lastCluster, map->IntervalListEnd());
  view->cellCount = view->lastCluster + 1;
}

int32_t ClusterMapCellsPerRow(const ClusterMapView* view) {
  return std::max(1, std::min(view->size.x - 1, kClusterMapMaxCellsPerRow) - 2);
}

ClusterMapCell ClusterMapCellAt(ClusterMapView* view, int64_t c) {
  const uint8_t normal = view->ColorTable()[kColorNormal];
  ClusterMapCell cell{kClusterMapGlyphs[kFree], normal};
  const IntervalList* map = ClusterMapOf(view);
  if (!map) return cell;
  const IntervalFind f = map->IntervalListFind(c);
  if (f.position < 0 || !f.filled) {
    if (c > view->lastCluster) cell.attr = EditorForegroundOf(view, normal, kColorBeyond);
    return cell;
  }
  const int64_t last = f.start + f.length - 1;
  int64_t next = c < last ? c + 1 : LinkOf(*map, f);
  if (c < last && next > view->lastCluster + 1) next = kLinkBeyond;
  const int64_t after = c + 1;
  const int64_t before = c - 1;
  int glyph = kBad;
  if (next == kLinkBeyond) glyph = kBad;
  else if (next == kLinkEnd) glyph = kEnd;
  else if (next == after) glyph = kSame;
  else if (next > after) glyph = kForward;
  else if (next < before) glyph = kBackward;
  else if (next == before) glyph = kBackOne;
  uint8_t attr = normal;
  if (glyph == kBad) attr = uint8_t((normal & 0xF0) | kAttrBadLink);
  if (c == f.start && (next == after || next == kLinkEnd)) glyph = next == kLinkEnd ? kOne : kFirst;
  if (view->cursorCluster == c && (view->state & kStateFocused)) attr = kAttrCursor;
  cell.glyph = kClusterMapGlyphs[glyph];
  cell.attr = Swapped(attr);
  return cell;
}

void ClusterMapView::SetBounds(const Rect& bounds) {
  EditorView::SetBounds(bounds);
  if (cursorCluster >= 0) ScrollToCursor(this);
}

void ClusterMapView::Draw(Canvas& canvas) {
  const uint8_t normal = ColorTable()[kColorNormal];
  const int32_t width = std::min(size.x, kClusterMapMaxCellsPerRow);
  std::vector<Cell> cells(size_t(std::max(width, 1)));
  CanvasFillRect(canvas, MakeRect(0, 0, size.x, size.y), ' ', normal);
  if (!ClusterMapOf(this)) return;
  char header[kHeaderMaxChars + 1];
  const int n = std::snprintf(header, sizeof header, "Top Cluster: %lld", static_cast<long long>(topCluster));
  const uint8_t headerAttr = ColorTable()[kColorHeader];
  for (int32_t x = 0; x < width; ++x) cells[size_t(x)] = Cell{uint8_t(x < n ? header[x] : ' '), headerAttr};
  CanvasDrawCells(canvas, 0, 0, width, 1, cells.data());
  const int32_t perRow = ClusterMapCellsPerRow(this);
  for (int32_t y = kHeaderRows; y < size.y; ++y) {
    const int64_t first = topCluster + int64_t(y - kHeaderRows) * perRow;
    if (first >= cellCount) break;
    std::fill(cells.begin(), cells.end(), Cell{' ', normal});
    for (int32_t i = 0; i < perRow && first + i < cellCount && i + 1 < width; ++i) {
      const ClusterMapCell cell = ClusterMapCellAt(this, first + i);
      cells[size_t(i + 1)] = Cell{uint8_t(cell.glyph), cell.attr};
    }
    CanvasDrawCells(canvas, 0, y, width, 1, cells.data());
  }
}

void ClusterMapMoveCursor(ClusterMapView* view, int64_t cluster) {
  view->cursorCluster = std::clamp<int64_t>(cluster, 0, view->cellCount - 1);
  ScrollToCursor(view);
  CloseFile(view);
  LookUp(view);
  ViewNotifyOwner(view, kNoteCursorMoved);
  ViewRedraw(view);
}

bool ClusterMapEnter(ClusterMapView* view) {
  if (!view->fileOpen || !view->targetObject || FileRefNamesObject(*view->targetObject)) return false;
  if (FileRefGetBlockCount(view->fileRecord) == 0) return false;
  if (!FileRefDuplicate(*view->targetObject, view->fileRecord)) return false;
  return EditorPostOpenObject(view, true);
}

void ClusterMapView::OnEvent(UiEvent& e) {
  if (e.kind != kEventKeyDown) return EditorView::OnEvent(e);
  const int64_t perRow = ClusterMapCellsPerRow(this);
  const int64_t at = std::max<int64_t>(cursorCluster, 0);
  switch (e.keyWord()) {
    case kKeyLeft: ClusterMapMoveCursor(this, at - 1); break;
    case kKeyRight: ClusterMapMoveCursor(this, at + 1); break;
    case kKeyUp: ClusterMapMoveCursor(this, at - perRow); break;
    case kKeyDown: ClusterMapMoveCursor(this, at + perRow); break;
    case kKeyEnter: ClusterMapEnter(this); break;
    default: return EditorView::OnEvent(e);
  }
  UiEventClear(e, this);
}

uint32_t ClusterMapView::StatusHint() { return fileOpen ? kHintOpenFileData : kHintGotoCluster; }

}  // namespace zova
