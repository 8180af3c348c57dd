#include "editor/ui/cluster_map_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "editor/ui/cluster_map_view_test_support.h"

namespace zova {
namespace {

constexpr int32_t kWidthCells = 76;  // a 79-column view

// A fixture's map shown in a view, the cursor at cell 0.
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

  test::EditorViewOnScreen screen;
  FileRef ref;
  ClusterMapView* view = nullptr;
};

// Over ntfs.img.
using NtfsMapViewTest = MapViewTest<test::NtfsMapTest>;

TEST_F(NtfsMapViewTest, RowsShowHowFilesLieOnTheClusters) {
  EXPECT_EQ(view->lastCluster, 2046) << "fsstat: Total Cluster Range: 0 - 2046";
  EXPECT_EQ(view->cellCount, 2047);
  EXPECT_EQ(view->BlockCount(), 1);
  EXPECT_EQ(view->cellsPerRow, kWidthCells);
  const std::vector<std::string> rows = ScreenRows();
  EXPECT_EQ(rows[0].rfind("Top Cluster: 0", 0), 0u) << rows[0];
  EXPECT_EQ(CellGlyphs(view, 0, 4), "[]|.") << "a two-cluster file, a one-cluster one, a free cluster";
  EXPECT_EQ(CellGlyphs(view, 259, 3), "[]|") << "two streams of the root folder";
  EXPECT_EQ(CellGlyphs(view, 444, 11), "[==>[][===]") << "fragmented.bin jumps over record 77";
  const uint8_t normal = view->ColorTable()[0];
  EXPECT_EQ(CellAttr(view, 472), normal) << "free";
  EXPECT_EQ(CellAttr(view, 260), uint8_t((normal << 4) | (normal >> 4))) << "owned cells swap the colours";
  EXPECT_EQ(CellAttr(view, 0), uint8_t(0x9F)) << "the cursor cell, swapped";
}

TEST_F(NtfsMapViewTest, TheCursorLooksUpTheFileAndItsVcn) {
  screen.Key(kKeyRight);
  screen.Key(kKeyRight);
  screen.Key(kKeyRight);
  EXPECT_EQ(view->cursorCluster, 3);
  EXPECT_FALSE(view->fileOpen) << "a free cluster";
  EXPECT_EQ(view->StatusHint(), 1859u);
  ClusterMapSetPosition(view, 260);
  ASSERT_TRUE(view->fileOpen) << "the root folder's second stream";
  EXPECT_EQ(view->fragmentStart, 259);
  EXPECT_EQ(view->fragmentEnd, 261);
  EXPECT_EQ(view->cursorVcn, 1);
  ClusterMapSetPosition(view, 445);
  ASSERT_TRUE(view->fileOpen);
  EXPECT_EQ(view->fragmentStart, 444);
  EXPECT_EQ(view->fragmentEnd, 448);
  EXPECT_EQ(view->cursorVcn, 1);
  EXPECT_EQ(view->StatusHint(), 1841u);
  screen.Key(kKeyRight);
  EXPECT_EQ(view->cursorVcn, 2);
  screen.Key(kKeyRight);
  screen.Key(kKeyRight);
  EXPECT_EQ(view->cursorCluster, 448);
  EXPECT_EQ(view->cursorVcn, 0) << "record 77";
  screen.Key(kKeyDown);
  EXPECT_EQ(view->cursorCluster, 448 + kWidthCells);
  ClusterMapSetPosition(view, -5);
  EXPECT_EQ(view->cursorCluster, 0);
}

TEST_F(NtfsMapViewTest, TheCursorFilesRunsAreHighlighted) {
  ClusterMapSetPosition(view, 450);
  ASSERT_TRUE(view->fileOpen);
  const uint8_t normal = view->ColorTable()[0];
  const uint8_t run = uint8_t(240 + (normal & 0x0F));
  const uint8_t swappedRun = uint8_t((run << 4) | (run >> 4));
  for (int64_t c : {444, 447, 451, 454}) EXPECT_EQ(CellAttr(view, c), swappedRun) << c;
  EXPECT_EQ(CellAttr(view, 448), uint8_t((normal << 4) | (normal >> 4))) << "record 77 between its fragments";
}

// Enter: the volume shows the file in its panel, else the file's data is
// opened, else the device at the cluster.
class OfferTakingVolume : public NtfsVolume {
 public:
  using NtfsVolume::NtfsVolume;
  uintptr_t VfsHandleCommand(void* target, uint16_t command, uintptr_t info) override {
    if (command != kCmdOpenItemInPanel) return NtfsVolume::VfsHandleCommand(target, command, info);
    offered = *PayloadOf<kCmdOpenItemInPanel>(info);
    return take;
  }
  bool take = true;
  VfsItemId offered = {0, -1};
};

TEST_F(NtfsMapViewTest, EnterOffersTheFileThenOpensItsDataThenTheClusters) {
  auto offering = std::make_unique<OfferTakingVolume>(*reader);
  VolumeEnsureExtraRoot(*offering);
  offering->ownClusterMap = std::move(volume->ownClusterMap);
  offering->mapBuilt = 1;
  reader->volume = offering.get();
  FileRef& target = *view->targetObject;
  ClusterMapSetPosition(view, 450);
  ASSERT_TRUE(view->fileOpen);
  screen.Key(kKeyEnter);
  EXPECT_EQ(offering->offered, view->item);
  EXPECT_FALSE(FileRefNamesObject(target)) << "the volume took it";
  offering->take = false;
  screen.Key(kKeyEnter);
  ASSERT_TRUE(FileRefNamesObject(target)) << "the file's data";
  EXPECT_EQ(FileRefGetBlockCount(target), FileRefGetBlockCount(view->fileRecord));
  FileRefClose(target);
  offering->offered = {0, -1};
  screen.Key(0x1C04);  // Ctrl+Enter
  EXPECT_EQ(offering->offered.entry, -1) << "not offered";
  EXPECT_TRUE(FileRefNamesObject(target));
  FileRefClose(target);
  ClusterMapSetPosition(view, 3);
  screen.Key(kKeyEnter);
  ASSERT_TRUE(FileRefNamesObject(target)) << "a free cluster: the volume's sectors there";
  EXPECT_EQ(target.editorPosition, 3 * 4096 / 512);
  FileRefClose(target);
  reader->volume = volume.get();
}

// Over fat16.img.
using Fat16MapViewTest = MapViewTest<test::Fat16MapTest>;

TEST_F(Fat16MapViewTest, GlyphsFollowTheChainsAndAgreeWithTheFat) {
  EXPECT_EQ(view->lastCluster, 8144) << "fsstat: Total Cluster Range: 2 - 8144";
  EXPECT_EQ(CellGlyphs(view, 0, 12), "..[]||[====]") << "cells 0 and 1 lie before the data area";
  EXPECT_EQ(CellGlyphs(view, 339, 13), "[=>[][====]|.") << "fragmented.bin: 339-341, then 344-349";
  ASSERT_TRUE(reader->HasAllocationInfo());
  const uint8_t normal = view->ColorTable()[0];
  for (int64_t c : {1, 351, 500}) EXPECT_EQ(CellAttr(view, c), normal) << c << ": free in the map and the FAT";
  EXPECT_EQ(CellAttr(view, 345), uint8_t((normal << 4) | (normal >> 4))) << "used in both";
}

TEST_F(Fat16MapViewTest, InsideAFragmentTheVcnFollowsWithoutALookUp) {
  ClusterMapSetPosition(view, 340);
  ASSERT_TRUE(view->fileOpen) << "fragmented.bin";
  EXPECT_EQ(view->fragmentStart, 339);
  EXPECT_EQ(view->fragmentEnd, 342);
  EXPECT_EQ(view->cursorVcn, 1);
  view->fileName[0] = u'#';  // a look-up writes the name anew
  screen.Key(kKeyRight);
  EXPECT_EQ(view->cursorVcn, 2);
  EXPECT_EQ(view->fileName[0], u'#') << "same fragment";
  EXPECT_EQ(FileRefBlockOffset(view->fileRecord, view->fileRecord.editorField, view->fileRecord.editorPosition),
            2 * 1024);
  screen.Key(kKeyRight);
  EXPECT_NE(view->fileName[0], u'#') << "frag/after.bin: looked up";
  EXPECT_EQ(view->cursorVcn, 0);
  ClusterMapSetPosition(view, 345);
  EXPECT_EQ(view->cursorVcn, 4) << "the second fragment goes on after the first three clusters";
}

TEST_F(Fat16MapViewTest, TheSettingReplacesTheThirteenGlyphsInOrder) {
  const uint8_t glyphs[kClusterMapGlyphCount] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M'};
  SetClusterMapGlyphs(glyphs);
  ViewRedraw(view);
  EXPECT_EQ(CellGlyphs(view, 339, 13), "MFGMAMFFFFALD");
}

// A stand-in volume whose map, allocation and last cluster a test writes.
class StandInReader : public FsReader {
 public:
  explicit StandInReader(DeviceObject* device) : FsReader(device, kFsFat) { runSource.unitSize = 512; }
  int64_t LastRecordIndex() override { return last; }
  ByteSpan RecordArea() override { return highlighted; }
  bool HasAllocationInfo() override { return !states.empty(); }
  // states: {end, bits} in order; past the last one free.
  uint8_t AllocationState(int64_t& count, int64_t start, int64_t maximum) override {
    ++queries;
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
  StandInMapTest() : reader(&device()), volume(VfsTreeSource{&reader, &device(), kFsFat, nullptr}, 0) {
    reader.volume = &volume;
    volume.clusterMap = IntervalList::Create();
    volume.mapBuilt = 1;
  }
  ~StandInMapTest() override {
    screen.Close();
    FileRefClose(ref);
    reader.volume = nullptr;
  }
  void Insert(int64_t start, int64_t length, int64_t owner) {
    ASSERT_GE(volume.clusterMap->IntervalListInsert(start, length, owner), 0);
  }
  void Show(bool clusterMode = true) {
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

constexpr int64_t kFirst = kOwnerFirstRun;

TEST_F(StandInMapTest, DamagedLinksAndOverlapsShowInLightRed) {
  Insert(10, 2, 1 | kFirst);  // file 1 goes on backwards at 5
  Insert(5, 2, 1);
  Insert(40, 10, 2 | kFirst);  // two other files start inside file 2
  Insert(42, 1, 3 | kFirst);
  Insert(44, 1, 4 | kFirst);
  Insert(60, 50, 5 | kFirst);  // past the last cluster, 99
  Insert(70, 2, 6 | kFirst);
  Show();
  EXPECT_EQ(view->lastCluster, 99) << "the map ends at 71 in start order";
  EXPECT_EQ(CellGlyphs(view, 4, 9), ".[]...[<.") << "backwards";
  EXPECT_EQ(CellGlyphs(view, 40, 5), "!=|=|") << "a start overlapped twice";
  EXPECT_EQ(CellGlyphs(view, 98, 3), "== ") << "a fragment past the reader's last cluster is cut there";
  const uint8_t normal = view->ColorTable()[0];
  const uint8_t lightRed = uint8_t((normal & 0xF0) | 12);
  EXPECT_EQ(CellAttr(view, 40), uint8_t((lightRed << 4) | (lightRed >> 4)));
}

TEST_F(StandInMapTest, CompactModeShowsACellPerFragment) {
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
  reader.queries = 0;
  ViewRedraw(view);
  ScreenRows();
  EXPECT_EQ(reader.queries, 5) << "one query a state run";
}

TEST_F(StandInMapTest, RecordsOfTwoToTheThirtyCellsWithASeparatorRowBetween) {
  reader.last = kClusterMapRecordCells + 99;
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
  for (int y = 2; y < 24 && separator < 0; ++y)
    if (rows[size_t(y)].find_first_not_of(' ') == std::string::npos) separator = y;
  ASSERT_EQ(separator, 23);
  EXPECT_EQ(Attr(0, separator), view->ColorTable()[1]) << "in the header colour";
  EXPECT_EQ(rows[22].substr(66, 3), ".[=") << "the last 68 cells of record 0";
  screen.Key(kKeyRight);
  EXPECT_EQ(view->currentBlock.number, 1);
  EXPECT_EQ(view->cursorCluster, kClusterMapRecordCells);
  EXPECT_EQ(CellGlyphs(view, kClusterMapRecordCells, 3), "=].") << "record 1 goes on with the file";
}

}  // namespace
}  // namespace zova
