#pragma once
// Test support for the cluster map: the glyphs of the cells as the screen
// shows them, and a file system's map shown in a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/cluster_map_view.h"
#include "editor/ui/editor_view_test_support.h"
#include "editor/view_modes.h"

namespace zova::test {

// The cluster map's cells as the screen shows them (79 x 24 from the top left).
template <class Base>
class ClusterMapScreenTest : public Base {
 protected:
  template <class... Args>
  explicit ClusterMapScreenTest(Args&&... args) : Base(std::forward<Args>(args)...) {
    SetMessageTextCallback(Texts);
  }
  ~ClusterMapScreenTest() override { SetMessageTextCallback(nullptr); }

  static const void* Texts(uint32_t id, uint16_t* flags) {
    *flags = kMessageFlagUtf8;
    switch (id) {
      case 1660: return "Top Cluster: %~I";
      case 2014: return "Cluster Map";
      default: return nullptr;
    }
  }

  std::vector<std::string> ScreenRows() { return this->Rows(); }
  // Where cell c of the record on screen is drawn; y 0 when it is not.
  static Point CellPoint(ClusterMapView* view, int64_t c) {
    const int64_t perRow = view->cellsPerRow;
    const int64_t y = view->topOffset + c % kClusterMapRecordCells / perRow + 1;
    return Point{int32_t(1 + c % kClusterMapRecordCells % perRow), y > 0 && y < 24 ? int32_t(y) : 0};
  }
  // The glyphs of cells [first, first + n); "?" for a cell off the screen.
  std::string CellGlyphs(ClusterMapView* view, int64_t first, int64_t n) {
    const std::vector<std::string> rows = ScreenRows();
    std::string out;
    for (int64_t c = first; c < first + n; ++c) {
      const Point at = CellPoint(view, c);
      out += at.y ? rows[size_t(at.y)][size_t(at.x)] : '?';
    }
    return out;
  }
  uint8_t CellAttr(ClusterMapView* view, int64_t c) {
    ScreenRows();
    const Point at = CellPoint(view, c);
    return this->Attr(at.x, at.y);
  }
};

// A fixture's map (its reader's volume's) shown in a view, the cursor at
// cell 0.
template <class Fixture>
class MapViewTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    ref = this->WholeDevice(kViewModeClusterMap);
    view = dynamic_cast<ClusterMapView*>(screen.Show(ref, 0, this->reader.get()));
    ASSERT_NE(view, nullptr);
    ClusterMapRecount(view, true);
    ClusterMapSetPosition(view, 0);
  }
  void TearDown() override {
    SetClusterMapGlyphs(nullptr);
    if (view && view->targetObject) FileRefClose(*view->targetObject);
    screen.Close();
    FileRefClose(ref);
  }

  EditorViewOnScreen screen;
  FileRef ref;
  ClusterMapView* view = nullptr;
};

}  // namespace zova::test
