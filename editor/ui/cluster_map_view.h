#pragma once
// The cluster map view: one cell per cluster of the opened volume, drawn row
// by row with a character that tells where the file goes on after the cell,
// a cursor that looks up the file under it, and Enter that opens that
// file's data. It reads the map the volume built on request.
#include <cstdint>

#include "editor/ui/editor_view.h"
#include "volume/vfs_tree.h"

namespace zova {

class FsView;
class IntervalList;

constexpr char kClusterMapGlyphs[] = "]xR./=><<!x|[";
constexpr int32_t kClusterMapNameUnits = 40;
constexpr int32_t kClusterMapMaxCellsPerRow = 256;

// One drawn cell: its character and text-mode attribute.
struct ClusterMapCell {
  char glyph = ' ';
  uint8_t attr = 0;
};

class ClusterMapView : public EditorView {
 public:
  ClusterMapView(FileRef* ref, FileRef* target, FsReader* reader);
  ~ClusterMapView() override;

  void Draw(Canvas& canvas) override;
  void SetBounds(const Rect& bounds) override;
  void OnEvent(UiEvent& event) override;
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
  int64_t topCluster = 0;  // the cluster of the first cell on screen
};

ClusterMapView* ClusterMapViewNew(FileRef* ref, FileRef* target, FsReader* reader);
// The volume that answers the view's look-ups, and its map; null for none.
FsView* ClusterMapVolume(const ClusterMapView* view);
IntervalList* ClusterMapOf(const ClusterMapView* view);
void ClusterMapRecount(ClusterMapView* view);
int32_t ClusterMapCellsPerRow(const ClusterMapView* view);
// The cell of cluster c: where the file continues after it decides the glyph.
ClusterMapCell ClusterMapCellAt(ClusterMapView* view, int64_t cluster);
// Moves the cursor to a cluster (clamped to the map) and looks up its file.
void ClusterMapMoveCursor(ClusterMapView* view, int64_t cluster);
bool ClusterMapEnter(ClusterMapView* view);

}  // namespace zova
