#include "editor/ui/cluster_map_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "editor/editor_state.h"
#include "editor/ui/ntfs_view_test_support.h"
#include "editor/view_modes.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/fixed_folders.h"
#include "fs/ntfs/ntfs_cluster_map.h"

namespace zova {
namespace {

// ntfs.img with its cluster map built; `ifind -d` names the owners: $Boot
// (record 7) on clusters 0-1, cluster 3 free, $MFT from 4 to 26, record 5
// on 259-261 (two streams), record 77 on 448-449, fragmented.bin (record 76) on 444-447, then 450-454.
class ClusterMapViewTest : public test::NtfsViewTest {
 protected:
  void SetUp() override {
    volume = std::make_unique<NtfsVolume>(*reader);
    reader->volume = volume.get();
    VolumeEnsureExtraRoot(*volume);
    volume->ownClusterMap = IntervalList::Create();
    ASSERT_TRUE(volume->ownClusterMap);
    NtfsBuildPlainClusterMap(*reader, *volume->ownClusterMap, nullptr);
    volume->mapBuilt = 1;
    ref = WholeDevice(kViewModeClusterMap);
    view = dynamic_cast<ClusterMapView*>(screen.Show(ref, 0, reader.get()));
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (view && view->targetObject) FileRefClose(*view->targetObject);  // the window's record in use
    screen.Close();
    FileRefClose(ref);
    reader->volume = nullptr;
    volume.reset();
  }
  // The glyphs of clusters [first, first + n).
  std::string Glyphs(int64_t first, int64_t n) {
    std::string out;
    for (int64_t c = first; c < first + n; ++c) out += ClusterMapCellAt(view, c).glyph;
    return out;
  }

  std::unique_ptr<NtfsVolume> volume;
  FileRef ref;
  ClusterMapView* view = nullptr;
};

TEST_F(ClusterMapViewTest, RowsShowHowFilesLieOnTheClusters) {
  EXPECT_EQ(view->lastCluster, volume->ownClusterMap->IntervalListEnd());
  EXPECT_EQ(view->cellCount, view->lastCluster + 1);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[0].rfind("Top Cluster: 0", 0), 0u) << rows[0];
  const int32_t perRow = ClusterMapCellsPerRow(view);
  EXPECT_EQ(perRow, 76);
  // A margin cell, then one cell per cluster.
  EXPECT_EQ(rows[1].substr(1, 4), Glyphs(0, 4));
  EXPECT_EQ(rows[2].substr(1, 4), Glyphs(perRow, 4));
  EXPECT_EQ(Glyphs(0, 3), "[]|") << "a two-cluster file, then a one-cluster one";
  EXPECT_EQ(Glyphs(3, 1), ".") << "free";
  EXPECT_EQ(Glyphs(259, 3), "[]|") << "two streams of the root folder";
  EXPECT_EQ(Glyphs(444, 11), "[==>[][===]") << "fragmented.bin jumps over record 77 to its next fragment";
  EXPECT_EQ(Glyphs(472, 1), ".");
}

TEST_F(ClusterMapViewTest, UsedCellsSwapTheNormalColours) {
  const uint8_t normal = view->ColorTable()[0];
  EXPECT_EQ(ClusterMapCellAt(view, 3).attr, normal) << "free";
  EXPECT_EQ(ClusterMapCellAt(view, 260).attr, uint8_t((normal << 4) | (normal >> 4))) << "owned";
}

TEST_F(ClusterMapViewTest, TheCursorLooksUpTheFileAndEnterOpensItsData) {
  screen.Key(kKeyRight);
  screen.Key(kKeyRight);
  screen.Key(kKeyRight);
  EXPECT_EQ(view->cursorCluster, 3);
  EXPECT_FALSE(view->fileOpen) << "a free cluster";
  EXPECT_EQ(view->StatusHint(), 1859u);
  ClusterMapMoveCursor(view, 260);
  EXPECT_TRUE(view->infoValid);
  ASSERT_TRUE(view->fileOpen);
  EXPECT_EQ(view->fragmentStart, 259);
  EXPECT_EQ(view->fragmentEnd, 261);
  EXPECT_EQ(view->cursorVcn, 1);
  EXPECT_EQ(view->StatusHint(), 1841u);
  screen.Key(kKeyDown);
  EXPECT_EQ(view->cursorCluster, 260 + ClusterMapCellsPerRow(view));
  ClusterMapMoveCursor(view, 260);
  ASSERT_NE(view->targetObject, nullptr);
  screen.Key(kKeyEnter);
  EXPECT_TRUE(FileRefNamesObject(*view->targetObject)) << "the file's data is posted for opening";
  EXPECT_EQ(FileRefGetBlockCount(*view->targetObject), FileRefGetBlockCount(view->fileRecord));
  ClusterMapMoveCursor(view, -5);
  EXPECT_EQ(view->cursorCluster, 0) << "clamped to the map";
}

}  // namespace
}  // namespace zova
