// Drawing the cluster map: the header row, a separator row before each
// record and the cell rows, painted in one forward pass over the fragments
// in position order, the allocation states and the runs of the file under
// the cursor, each asked again only where it changes.
#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "editor/ui/cluster_map_view.h"
#include "ui/canvas.h"
#include "ui/view.h"
#include "volume/cluster_map.h"
#include "volume/interval_list.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr int kColorNormal = 0;
constexpr int kColorHeader = 1;
constexpr int kColorBeyond = 10;
constexpr uint8_t kForegroundLightRed = 12;
constexpr uint8_t kAttrBad = 12;
constexpr uint8_t kAttrDisagrees = 44;
constexpr uint8_t kAttrCursor = 249;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kAttrRunOnWhite = 137;
constexpr uint8_t kAttrRunWhiteBack = 144;
constexpr uint8_t kAttrRun = 240;
constexpr int32_t kHeaderMaxChars = 48;
constexpr int32_t kCellColumn = 1;
constexpr int32_t kOverlapMark = 2;  // a start overlapped by this many fragments shows "!"

// Indexes into the glyph table, so the order must match it: kFree is 3 and picks '.' from the
// built-in string. kBackward and kBackOne share '<' there but are separate entries that another
// table can tell apart.
enum Glyph {
  kEnd = 0,
  kBadLink = 1,
  kReserved = 2,
  kFree = 3,
  kHighlighted = 4,
  kSame = 5,
  kForward = 6,
  kBackward = 7,
  kBackOne = 8,
  kBroken = 9,
  kBadFree = 10,
  kOne = 11,
  kFirst = 12,
};

// 0x1F becomes 0xF1; cells in use are told from free ones by this swap.
uint8_t Swapped(uint8_t attr) { return uint8_t((attr << 4) | (attr >> 4)); }

// One fragment as the walk visits it: where the file goes on after it
// (its link) and how many later fragments start inside it.
struct MapFragment {
  bool valid = false;
  int64_t start = 0;
  int64_t end = 0;
  int64_t link = kClusterMapLinkEnd;
  int32_t overlaps = 0;
};

// ClusterMapNextFragment: the fragment at sorted position p. The file goes
// on at the next entry when that entry continues the same stream.
MapFragment FragmentAt(const IntervalList& map, int32_t p) {
  MapFragment f;
  // p counts in position order while entry + 1 is the next in list order, so the link can point
  // backward on the volume.
  const int32_t entry = map.IntervalListAt(p);
  int64_t length = 0;
  int64_t owner = 0;
  f.start = map.IntervalListGet(entry, &length, &owner);
  f.end = f.start + length;
  f.valid = true;
  if (entry + 1 < map.Count()) {
    int64_t nextLength = 0;
    int64_t nextOwner = 0;
    const int64_t next = map.IntervalListGet(entry + 1, &nextLength, &nextOwner);
    if (!(nextOwner & kOwnerFirstRun) && (nextOwner & kOwnerKeyMask) == (owner & kOwnerKeyMask)) f.link = next;
  }
  // Starts ascend in this order, so the first one at or past the end stops the count; one exactly
  // at the end touches but does not overlap. Counting stops at two, as the painter tests for no
  // more.
  for (int32_t q = p + 1; q < map.Count() && f.overlaps < kOverlapMark; ++q) {
    if (map.IntervalListEntryValue(map.IntervalListAt(q), 0) >= f.end) break;
    ++f.overlaps;
  }
  return f;
}

// The runs of the file under the cursor in clusters, in position order.
const IntervalList* CursorFileRuns(ClusterMapView* view) {
  // Built once and kept in the view until the file is closed. The caller gets a borrowed pointer,
  // null when no file is open or its record has no reader.
  if (!view->fileOpen || !view->fileRecord.reader) return nullptr;
  if (view->fileRuns) return view->fileRuns.get();
  FsView* volume = ClusterMapVolume(view);
  if (!volume) return nullptr;
  view->fileRuns = IntervalList::Create();
  if (!view->fileRuns) return nullptr;
  FsReader& reader = *view->fileRecord.reader;
  ReaderRun run;
  for (int32_t i = 0; reader.FsReaderGetRun(view->fileRecord.handle, i, run); ++i, run = ReaderRun()) {
    // Runs with no place on the device cover no cluster of the map.
    if (run.skip || run.devPos < 0 || run.length <= 0) continue;
    ClusterMapEnterRun(*volume, *view->fileRuns, run.devPos, run.length, 0);
  }
  return view->fileRuns.get();
}

// Computes the character and colour of one cell at a time. In cluster mode it follows fragments
// and file runs with positions that move only forward, so Paint must be given ascending cells from
// firstCell on.
class CellPainter {
 public:
  CellPainter(ClusterMapView* view, const IntervalList& map, int64_t firstCell, int64_t lastCell)
      : view_(view), map_(map), lastCell_(lastCell), runs_(CursorFileRuns(view)) {
    normal_ = view->ColorTable()[kColorNormal];
    beyond_ = view->ColorTable()[kColorBeyond];
    glyphs_ = ClusterMapGlyphs();
    if (FsReader* reader = EditorViewGetOwnerLink(view)) navigator_ = &reader->Navigator();
    if (navigator_) {
      const ByteSpan area = navigator_->RecordArea();
      highlightStart_ = area.start;
      highlightEnd_ = area.start + area.size;
      bitmap_ = view->clusterMode && navigator_->HasAllocationInfo();
    }
    cursorCell_ = view->currentBlock.number * kClusterMapRecordCells + int64_t(view->cursorRow) * view->cellsPerRow +
                  view->cursorField;
    focused_ = (view->state & kStateFocused) != 0;
    if (view->clusterMode) {
      // The fragment before the first cell is loaded too, because it may reach into the drawn area
      // from above the screen.
      next_ = map.IntervalListInsertPos(firstCell);
      if (next_ > 0) latest_ = widest_ = FragmentAt(map, next_ - 1);
    }
    if (runs_) runAt_ = runs_->IntervalListInsertPos(view->clusterMode ? firstCell : 0) - 1;
  }

  Cell Paint(int64_t cell) {
    return view_->clusterMode ? PaintCluster(cell) : PaintFragment(cell);
  }

 private:
  Cell PaintCluster(int64_t c) {
    Advance(c);
    const MapFragment* in = nullptr;
    // The fragment begun last wins; where it has ended, the one reaching farthest may still cover
    // the cell. With fragments 100 to 200 and 120 to 130, cluster 125 shows the second and 150 the
    // first again.
    if (latest_.valid && c >= latest_.start && c < latest_.end)
      in = &latest_;
    else if (widest_.valid && c >= widest_.start && c < widest_.end)
      in = &widest_;
    int64_t next = 0;
    // Inside a fragment the file goes on at the next cluster, and the last cell takes the
    // fragment's link. Zero is left for a cluster in no fragment and means free in Finish.
    if (in && c < in->end - 1)
      next = c + 1 > view_->lastCluster + 1 ? kClusterMapLinkBeyond : c + 1;
    else if (in)
      next = in->link;
    const bool start = in && c == in->start;
    return Finish(c, c, next, c + 1, c - 1, start, start ? in->overlaps : 0);
  }

  Cell PaintFragment(int64_t cell) {
    if (cell >= map_.Count()) return Cell{glyphs_[kFree], normal_};
    const MapFragment f = FragmentAt(map_, int32_t(cell));
    // The whole fragment stands as one cell, so its successor is the end and its predecessor the
    // cluster before the start: for 100 to 110 a link of 300 draws as forward, 40 as backward.
    return Finish(cell, f.start, f.link, f.end, f.start - 1, true, f.overlaps);
  }

  void Advance(int64_t c) {
    while (next_ < map_.Count() && map_.IntervalListEntryValue(map_.IntervalListAt(next_), 0) <= c) {
      latest_ = FragmentAt(map_, next_++);
      if (!widest_.valid || latest_.end > widest_.end) widest_ = latest_;
    }
  }

  // The character and colour of cell `cell` showing cluster c, with next
  // where the file continues, s and p its successor and predecessor.
  Cell Finish(int64_t cell, int64_t c, int64_t next, int64_t s, int64_t p, bool fragmentStart, int32_t overlaps) {
    // Stays for a link beyond the volume, an overlapped start and a link back into the cell's own
    // clusters. The first two are tested before the other links, so they win over them.
    int glyph = kBroken;
    uint8_t attr = normal_;
    const uint8_t lightRed = uint8_t((normal_ & 0xF0) | kForegroundLightRed);
    if (next == kClusterMapLinkBeyond || (fragmentStart && overlaps >= kOverlapMark)) {
      attr = lightRed;
    } else if (next == kClusterMapLinkEnd) {
      glyph = kEnd;
    } else if (next == kClusterMapLinkBad) {
      glyph = kBadLink;
      attr = kAttrBad;
      // From here on a bad mark counts as free: the colours are not swapped, and the bitmap is
      // expected to show the cluster as unallocated.
      next = 0;
    } else if (next == kClusterMapLinkReserved) {
      glyph = kReserved;
    } else if (next == 0) {
      glyph = c >= highlightStart_ && c < highlightEnd_ ? kHighlighted : kFree;
    } else if (next == s) {
      glyph = kSame;
    } else if (next > s) {
      glyph = kForward;
    } else if (next < p) {
      glyph = kBackward;
    } else if (next == p) {
      glyph = kBackOne;
    } else {
      attr = lightRed;
    }
    if (bitmap_) {
      const uint8_t state = AllocationAt(c);
      // Disagreement goes both ways: free in the map but allocated, or used in the map but not
      // allocated.
      if ((next == 0) == ((state & kAllocAllocated) != 0)) attr = kAttrDisagrees;
      if (next == 0 && (state & kAllocBad)) {
        glyph = kBadFree;
        attr = kAttrBad;
      }
    }
    if (InCursorFile(c)) {
      // Normally the cell goes onto a white background with its foreground kept: 0x1E becomes 240
      // + 14 = 0xFE. A white foreground would vanish there and an already white background would
      // not stand out, so those two cases have colours of their own.
      const uint8_t fore = attr & 0x0F;
      if (fore == kWhite)
        attr = kAttrRunOnWhite;
      else if ((attr >> 4) == kWhite)
        attr = uint8_t(kAttrRunWhiteBack + fore);
      else
        attr = uint8_t(kAttrRun + fore);
    }
    if (view_->clusterMode && c > view_->lastCluster) attr = uint8_t((attr & 0xF0) | (beyond_ & 0x0F));
    // Overrides the colours chosen so far, but the swap below still applies: 0xF9 on a free cell,
    // 0x9F on a used one.
    if (focused_ && cell == cursorCell_) attr = kAttrCursor;
    // A start overlapped by others keeps its "!".
    if (next != 0 && fragmentStart && glyph != kBroken && (next == s || next == kClusterMapLinkEnd))
      glyph = next == kClusterMapLinkEnd ? kOne : kFirst;
    if (next != 0) attr = Swapped(attr);
    return Cell{glyphs_[glyph], attr};
  }

  // The answer is kept for the span it covers, so a long stretch of equal state costs one query. A
  // count of 0 is taken as 1, which keeps the span from being empty.
  uint8_t AllocationAt(int64_t c) {
    if (c < stateStart_ || c >= stateEnd_) {
      int64_t count = 0;
      state_ = navigator_->AllocationState(count, c, std::max<int64_t>(lastCell_ - c + 1, 1));
      stateStart_ = c;
      stateEnd_ = c + std::max<int64_t>(count, 1);
    }
    return state_;
  }

  // Cluster mode steps through the runs and relies on ascending clusters; compact mode looks up
  // the fragment's first cluster and does not test the rest of the fragment.
  bool InCursorFile(int64_t c) {
    if (!runs_) return false;
    if (!view_->clusterMode) {
      int32_t position = -1;
      return runs_->IntervalListLookup(position, c, false).inside;
    }
    while (runAt_ + 1 < runs_->Count() && runs_->IntervalListEntryValue(runs_->IntervalListAt(runAt_ + 1), 0) <= c)
      ++runAt_;
    if (runAt_ < 0) return false;
    int64_t length = 0;
    const int64_t start = runs_->IntervalListGet(runs_->IntervalListAt(runAt_), &length, nullptr);
    return c < start + length;
  }

  ClusterMapView* view_;
  const IntervalList& map_;
  int64_t lastCell_;
  const IntervalList* runs_;
  FsNavigator* navigator_ = nullptr;
  const uint8_t* glyphs_ = nullptr;
  uint8_t normal_ = 0;
  uint8_t beyond_ = 0;
  int64_t highlightStart_ = 0;
  int64_t highlightEnd_ = 0;
  bool bitmap_ = false;
  int64_t stateStart_ = 0;
  int64_t stateEnd_ = 0;
  uint8_t state_ = 0;
  int64_t cursorCell_ = -1;
  bool focused_ = false;
  int32_t next_ = 0;
  MapFragment latest_;
  MapFragment widest_;
  int32_t runAt_ = -1;
};

int64_t RecordRows(ClusterMapView* view, int64_t record) {
  EditorBlock b;
  b.number = record;
  return view->RowCount(b);
}

// What screen line `line` (1 and down) shows: a record's cell row, its
// separator (row -1), or nothing past the last record (record -1).
RowInBlock LineAt(ClusterMapView* view, int32_t line) {
  RowInBlock at{view->currentBlock.number, line - view->topOffset - 1};
  const int64_t records = view->BlockCount();
  while (at.block < records && at.row >= RecordRows(view, at.block)) {
    // The extra 1 is the separator: after a record of 10 rows, row 10 becomes row -1 of the next
    // record and row 11 its row 0.
    at.row -= int32_t(RecordRows(view, at.block) + 1);
    ++at.block;
  }
  if (at.block >= records) at.block = -1;
  if (at.row < -1) at.row = -1;
  return at;
}

int64_t FirstCellOf(ClusterMapView* view, RowInBlock at) {
  return at.block * kClusterMapRecordCells + int64_t(at.row) * view->cellsPerRow;
}

int64_t CellsInRow(ClusterMapView* view, RowInBlock at) {
  EditorBlock b;
  b.number = at.block;
  // The last row may be short: 200 cells at 77 per row leave 46 for row 2.
  const int64_t left = view->UnitsInBlock(b) - int64_t(at.row) * view->cellsPerRow;
  return std::clamp<int64_t>(left, 0, view->cellsPerRow);
}

void DrawHeader(ClusterMapView* view, Canvas& canvas, std::vector<Cell>& cells, int64_t topCluster) {
  const uint8_t attr = view->ColorTable()[kColorHeader];
  std::fill(cells.begin(), cells.end(), Cell{' ', attr});
  char16_t text[kHeaderMaxChars + 1];
  ArgRecord args;
  args.u64(uint64_t(std::max<int64_t>(topCluster, 0)));
  const int n = TextFormatIdWide(text, kMsgTopCluster, args, kHeaderMaxChars);
  bool wide = true;
  CellBufWriteText(cells.data(), TextPtr(text), n, &wide, attr, std::min<int>(n, int(cells.size())));
  CanvasDrawCells(canvas, 0, 0, int32_t(cells.size()), 1, cells.data());
}

}  // namespace

void ClusterMapView::Draw(Canvas& canvas) {
  // A nested call while a draw is running, or a view with no position, goes to the base class.
  if (drawing || !EditorViewHasPosition(this)) return EditorView::Draw(canvas);
  Rect clip = canvas.LocalClip();
  if (clip.a.x >= kClusterMapMaxCellsPerRow || RectIsEmpty(clip)) return;
  clip.b.x = std::min(clip.b.x, kClusterMapMaxCellsPerRow);
  const uint8_t normal = ColorTable()[kColorNormal];
  const IntervalList* map = ClusterMapOf(this);
  if (!navReader || !map) {
    CanvasFillRect(canvas, clip, ' ', normal);
    return;
  }
  // No return may come between here and the reset at the end; the flag would stay set and later
  // draws would go to the base class.
  drawing = true;
  const int32_t width = std::min(size.x, kClusterMapMaxCellsPerRow);
  std::vector<Cell> cells(size_t(std::max(width, 1)));
  std::vector<RowInBlock> lines;
  int64_t firstCell = -1;
  int64_t lastCell = 0;
  // A first pass over the lines, as the painter needs the first and last cell before it paints
  // any.
  for (int32_t y = 1; y < size.y; ++y) {
    const RowInBlock at = LineAt(this, y);
    lines.push_back(at);
    if (at.block < 0 || at.row < 0) continue;
    if (firstCell < 0) firstCell = FirstCellOf(this, at);
    lastCell = FirstCellOf(this, at) + CellsInRow(this, at) - 1;
  }
  CellPainter painter(this, *map, std::max<int64_t>(firstCell, 0), lastCell);
  const uint8_t cursorRowAttr = EditorViewCellColor(this, normal, true, false);
  for (int32_t y = 1; y < size.y; ++y) {
    const RowInBlock at = lines[size_t(y - 1)];
    if (at.block < 0) {
      CanvasFillRect(canvas, MakeRect(clip.a.x, std::max(y, clip.a.y), clip.b.x, clip.b.y), ' ', normal);
      break;
    }
    if (at.row < 0) {
      if (y >= clip.a.y && y < clip.b.y)
        CanvasFillRect(canvas, MakeRect(0, y, width, y + 1), ' ', ColorTable()[kColorHeader]);
      continue;
    }
    const bool onCursor = cellsPerRow == 1 && at.block == currentBlock.number && at.row == cursorRow;
    std::fill(cells.begin(), cells.end(), Cell{' ', onCursor ? cursorRowAttr : normal});
    const int64_t first = FirstCellOf(this, at);
    const int64_t n = CellsInRow(this, at);
    for (int64_t i = 0; i < n; ++i) {
      // Rows outside the clip are painted as well and just not sent to the canvas; cells that do
      // not fit the width are dropped.
      const Cell cell = painter.Paint(first + i);
      if (kCellColumn + i < width) cells[size_t(kCellColumn + i)] = cell;
    }
    if (y >= clip.a.y && y < clip.b.y) CanvasDrawCells(canvas, 0, y, width, 1, cells.data());
  }
  if (clip.a.y == 0) {
    int64_t top = firstCell;
    // In compact mode the first cell is a fragment's position, turned here into the cluster the
    // header shows. With no cell row on the screen firstCell is -1, which the header prints as 0.
    if (!clusterMode && firstCell >= 0 && firstCell < map->Count())
      top = map->IntervalListEntryValue(map->IntervalListAt(int32_t(firstCell)), 0);
    DrawHeader(this, canvas, cells, top);
  }
  drawing = false;
}

}  // namespace zova
