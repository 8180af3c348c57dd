/*
 * Checks the cluster map view on a volume whose contents each test writes by hand. A test inserts
 * fragments into the volume's interval list and sets the reader's last cluster, allocation states
 * or highlighted range. It then calls Show, which puts a view on the test screen, counts its cells
 * and places the cursor at cell 0. The expectations compare the glyphs and colours read back from
 * the screen, along with the view's own counts and cursor fields.
 */
#include "editor/ui/cluster_map_view.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editor/ui/cluster_map_view_test_support.h"
#include "volume/fs_view.h"
#include "volume/interval_list.h"
#include "volume/navigator.h"

namespace zova {
namespace {

// A stand-in volume whose map, allocation and last cluster a test writes.
class StandInReader : public NavigatingReader<FsReader> {
 public:
  explicit StandInReader(DeviceObject* device) : NavigatingReader(device, kFsRaw) { runSource.unitSize = 512; }
  int64_t LastRecordIndex() override { return last; }
  ByteSpan RecordArea() override { return highlighted; }
  bool HasAllocationInfo() override { return !states.empty(); }
  // states: {end, bits} in order; past the last one free.
  uint8_t AllocationState(int64_t& count, int64_t start, int64_t maximum) override {
    ++queries;
    // Finds the first entry whose end lies beyond start. With {10, allocated}, {12, bad} and start
    // 10 the first entry no longer matches, and the second gives 2 clusters, or maximum if that is
    // less.
    for (const auto& [end, bits] : states) {
      if (start < end) {
        count = std::min(end - start, maximum);
        return bits;
      }
    }
    count = maximum;
    return 0;
  }
  int64_t last = 99;
  ByteSpan highlighted;
  std::vector<std::pair<int64_t, uint8_t>> states;
  int32_t queries = 0;
};

class StandInMapTest : public test::ClusterMapScreenTest<test::EditorDiskTest> {
 protected:
  // reader must stay declared before volume, whose initialiser takes its address. The pointer back
  // from reader to volume is set in the body.
  StandInMapTest() : reader(&device()), volume(VfsTreeSource{&reader, &device(), kFsRaw, nullptr}, 0) {
    reader.volume = &volume;
    volume.clusterMap = IntervalList::Create();
    volume.mapBuilt = 1;
  }
  ~StandInMapTest() override {
    // The screen goes before the reference its view was shown with. The back pointer is cleared
    // because members are destroyed in reverse order, so volume is gone before reader.
    screen.Close();
    FileRefClose(ref);
    reader.volume = nullptr;
  }
  void Insert(int64_t start, int64_t length, int64_t owner) {
    // A failed ASSERT leaves Insert but not the test that called it.
    ASSERT_GE(volume.clusterMap->IntervalListInsert(start, length, owner), 0);
  }
  void Show(bool clusterMode = true) {
    // The remembered mode is shared state that outlives the view. It is set before the view is
    // made and put back to false below, so the next test does not inherit compact mode.
    ClusterMapRememberedCompact() = !clusterMode;
    ref = WholeDevice(kViewModeClusterMap);
    view = dynamic_cast<ClusterMapView*>(screen.Show(ref, 0, &reader));
    ClusterMapRecount(view, true);
    ClusterMapSetPosition(view, 0);
    ClusterMapRememberedCompact() = false;
  }

  StandInReader reader;
  FsView volume;
  test::EditorViewOnScreen screen;
  FileRef ref;
  ClusterMapView* view = nullptr;
};

// Or-ed into the owner of a file's first fragment: 1 | kFirst opens file 1, and a plain 1 is a
// later fragment of it.
constexpr int64_t kFirst = kOwnerFirstRun;

TEST_F(StandInMapTest, DamagedLinksAndOverlapsShowInLightRed) {
  Insert(10, 2, 1 | kFirst);  // file 1 goes on backwards at 5
  Insert(5, 2, 1);
  Insert(40, 10, 2 | kFirst);  // two other files start inside file 2
  Insert(42, 1, 3 | kFirst);
  Insert(44, 1, 4 | kFirst);
  // Covers 60 to 109. The fragment with the highest start is the one at 70, which ends at 71, so
  // the end of the map cannot be taken from the last entry.
  Insert(60, 50, 5 | kFirst);  // past the last cluster, 99
  Insert(70, 2, 6 | kFirst);
  Show();
  EXPECT_EQ(view->lastCluster, 99) << "the map ends at 71 in start order";
  EXPECT_EQ(CellGlyphs(view, 4, 9), ".[]...[<.") << "backwards";
  EXPECT_EQ(CellGlyphs(view, 40, 5), "!=|=|") << "a start overlapped twice";
  EXPECT_EQ(CellGlyphs(view, 98, 3), "== ") << "a fragment past the reader's last cluster is cut there";
  const uint8_t normal = view->ColorTable()[0];
  // Keeps the background in the high four bits and puts light red in the low four. Used clusters
  // are drawn with the two halves swapped: a normal colour of 0x17 gives 0x1C here and 0xC1 on the
  // screen.
  const uint8_t lightRed = uint8_t((normal & 0xF0) | 12);
  EXPECT_EQ(CellAttr(view, 40), uint8_t((lightRed << 4) | (lightRed >> 4)));
}

TEST_F(StandInMapTest, CompactModeShowsACellPerFragment) {
  // Compact cells follow the fragments by start: 30, 31, 50, 52 and 80 become cells 0 to 4, and
  // the sixth glyph read below is the blank after them.
  Insert(30, 2, 1 | kFirst);  // its next fragment starts inside it
  Insert(31, 3, 1);
  Insert(50, 1, 2 | kFirst);
  Insert(52, 4, 3 | kFirst);
  Insert(80, 2, 3);
  Show(false);
  EXPECT_EQ(view->cellCount, 5);
  // Every cell stands at its fragment's start: a file's last fragment shows "|".
  EXPECT_EQ(CellGlyphs(view, 0, 6), "!||>| ") << "self link, last, one cluster, on forward, last";
  const std::vector<std::string> rows = ScreenRows();
  EXPECT_EQ(rows[0].rfind("Top Cluster: 30", 0), 0u) << rows[0];
}

TEST_F(StandInMapTest, TheAllocationBitmapIsAskedWhereItsStateChanges) {
  Insert(5, 3, 1 | kFirst);
  // Each end is exclusive: 0 to 9 are allocated, 10 and 11 bad, 12 to 19 free, 20 allocated, and
  // everything from 21 on free.
  reader.states = {{10, kAllocAllocated}, {12, kAllocBad}, {20, 0}, {21, kAllocAllocated}};
  reader.highlighted = ByteSpan{15, 3};
  Show();
  EXPECT_EQ(CellGlyphs(view, 3, 17), "..[=]..xx...///..") << "bad free clusters, then the highlighted range";
  const uint8_t normal = view->ColorTable()[0];
  EXPECT_EQ(CellAttr(view, 3), 44) << "free in the map, allocated in the bitmap";
  EXPECT_EQ(CellAttr(view, 6), uint8_t((normal << 4) | (normal >> 4))) << "used and allocated";
  EXPECT_EQ(CellAttr(view, 10), 12) << "bad";
  EXPECT_EQ(CellAttr(view, 13), normal);
  EXPECT_EQ(CellAttr(view, 20), 44);
  // Zeroed after the reads above, so that a single redraw is counted. Its five runs start at 0,
  // 10, 12, 20 and 21.
  reader.queries = 0;
  ViewRedraw(view);
  ScreenRows();
  EXPECT_EQ(reader.queries, 5) << "one query a state run";
}

TEST_F(StandInMapTest, RecordsOfTwoToTheThirtyCellsWithASeparatorRowBetween) {
  reader.last = kClusterMapRecordCells + 99;
  // Two of the four clusters end record 0 and the other two begin record 1.
  Insert(kClusterMapRecordCells - 2, 4, 1 | kFirst);
  Show();
  EXPECT_EQ(view->BlockCount(), 2);
  EXPECT_EQ(view->BlockLength(ReadOptions{}, 1), 100);
  ClusterMapSetPosition(view, kClusterMapRecordCells - 1);
  EXPECT_EQ(view->currentBlock.number, 0);
  EditorViewScrollBy(view, 1);  // to the end of record 0
  const std::vector<std::string> rows = ScreenRows();
  // The last row of record 0 holds its last 68 cells; then the separator.
  int separator = -1;
  // Free cells are drawn as dots, so the first row that is blank all over is the separator.
  for (int y = 2; y < 24 && separator < 0; ++y)
    if (rows[size_t(y)].find_first_not_of(' ') == std::string::npos) separator = y;
  ASSERT_EQ(separator, 23);
  EXPECT_EQ(Attr(0, separator), view->ColorTable()[1]) << "in the header colour";
  // A row's first cell stands in column 1, so the 68 cells fill columns 1 to 68. Column 66 is the
  // free cell before the file, and 67 and 68 are its first two clusters.
  EXPECT_EQ(rows[22].substr(66, 3), ".[=") << "the last 68 cells of record 0";
  screen.Key(kKeyRight);
  EXPECT_EQ(view->currentBlock.number, 1);
  EXPECT_EQ(view->cursorCluster, kClusterMapRecordCells);
  EXPECT_EQ(CellGlyphs(view, kClusterMapRecordCells, 3), "=].") << "record 1 goes on with the file";
}

}  // namespace
}  // namespace zova
