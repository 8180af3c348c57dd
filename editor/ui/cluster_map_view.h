#pragma once
// The cluster map view: how the files of an opened volume lie on its
// clusters, one cell per cluster (cluster mode) or one per fragment
// (compact mode), drawn row by row with a character that tells where the
// file goes on after the cell. It rides on the editor's record addressing:
// records of 2^30 cells, a cell index being row * cells per row + column.
// The cursor looks up the file under it through the volume (query 13061);
// Enter shows that file in the file panel, opens its data, or opens the
// device at the cluster.
#include <cstdint>
#include <memory>

#include "editor/ui/editor_view.h"
#include "volume/fs_view.h"

namespace zova {

class IntervalList;

constexpr int32_t kClusterMapGlyphCount = 13;
constexpr char kClusterMapGlyphs[] = "]xR./=><<!x|[";
constexpr int32_t kClusterMapNameUnits = 40;
constexpr int32_t kClusterMapMaxCellsPerRow = 256;
constexpr int64_t kClusterMapRecordCells = int64_t(1) << 30;
// Links of the fragment walk: the file ends, the file goes beyond the volume.
constexpr int64_t kClusterMapLinkEnd = 0x7FFFFFFFFF;
constexpr int64_t kClusterMapLinkBeyond = 0x7FFFFFFFFE;
// Special starts a map may hold (drawn "x" and "R").
constexpr int64_t kClusterMapLinkBad = 0x7FFFFFFFF7;
constexpr int64_t kClusterMapLinkReserved = 0x7FFFFFFFF0;

// The lookup record of query 13061 as the view fills it.
using ClusterMapQuery = ClusterOwnerQuery;

class ClusterMapView : public EditorView {
 public:
  ClusterMapView(FileRef* ref, FileRef* target, FsReader* reader);
  ~ClusterMapView() override;  // ClusterMapViewDone

  void Draw(Canvas& canvas) override;
  void SetBounds(const Rect& bounds) override;  // ClusterMapResize
  int64_t BlockCount() override;
  int32_t BlockLength(ReadOptions flags, int64_t record) override;
  int32_t ReadBlock(EditorBlock& block, ReadOptions flags, int32_t readOffset) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  RowField FindField(int32_t offset) override;
  bool EnterOnField(View* window, bool ctrl) override;
  RowInBlock ScrollValueToPosition(int32_t value, int32_t maximum) override;
  int32_t PositionToScrollValue(int32_t firstRow, int32_t maximum) override;
  void PlaceCursor() override;
  int32_t UnitsInBlock(const EditorBlock& block) override;
  uint32_t StatusHint() override;

  int32_t clusterSize = 0;
  int64_t lastCluster = 0;
  int64_t cellCount = 1;
  int32_t cursorFragment = -1;
  int64_t cursorCluster = -1;
  int64_t fragmentStart = 0;
  int64_t fragmentEnd = 0;
  int64_t nextFragmentStart = 0;
  bool infoValid = false;
  bool fileOpen = false;
  int64_t cursorVcn = -1;
  VfsItemId item = {0, -1};
  FileRef fileRecord;
  char16_t fileName[kClusterMapNameUnits] = {};
  bool clusterMode = true;
  // The runs of the file under the cursor in clusters, built at its first
  // draw and dropped with the file.
  std::unique_ptr<IntervalList> fileRuns;
};

ClusterMapView* ClusterMapViewNew(FileRef* ref, FileRef* target, FsReader* reader);
// The mode a new view starts in: compact when the last recount over a map
// was in compact mode.
bool& ClusterMapRememberedCompact();
// The 13 glyphs of the cells ("charclustermap="); null restores the built-in ones.
void SetClusterMapGlyphs(const uint8_t* glyphs);
const uint8_t* ClusterMapGlyphs();

// The volume that answers the view's look-ups, and its map; null for none.
FsView* ClusterMapVolume(const ClusterMapView* view);
IntervalList* ClusterMapOf(const ClusterMapView* view);
int32_t ClusterMapCellsPerRow(const ClusterMapView* view);
void ClusterMapLayout(ClusterMapView* view);
// Counts the cells anew from the reader and the map; refresh redraws.
void ClusterMapRecount(ClusterMapView* view, bool refresh);
// The cursor to cell index `cell` (record and offset from it).
void ClusterMapSetPosition(ClusterMapView* view, int64_t cell);
// The cursor to the cell of a cluster (compact mode: of its fragment).
void ClusterMapGotoCluster(ClusterMapView* view, int64_t cluster);
// Follows the cursor: its cluster or fragment, and the file there.
void ClusterMapCursorMoved(ClusterMapView* view);
bool ClusterMapEnter(ClusterMapView* view, bool noOffer);

}  // namespace zova
