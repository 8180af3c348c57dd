/*
 * Runs the cluster map view over an NTFS image whose volume and map the fixture builds from the
 * boot sector. The tests compare the glyphs and colours of cells with the known owners of
 * clusters, then check the file and VCN found under the cursor and the order in which Enter tries
 * its targets. Reader and volume refer to each other by plain pointers, so the fixture, and the
 * test that swaps the volume, must reset the reader's pointer before a volume goes away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "editor/ui/cluster_map_view.h"
#include "editor/ui/cluster_map_view_test_support.h"
#include "editor/view_modes.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_cluster_map.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/fixed_folders.h"
#include "volume/interval_list.h"

namespace zova {
namespace {

// Also the distance the cursor moves with one Down, as it is the number of clusters in a row.
constexpr int32_t kWidthCells = 76;  // a 79-column view

// ntfs.img with its volume and map built; `ifind -d` names the owners:
// $Boot (record 7) on clusters 0-1, cluster 3 free, $MFT from 4 to 26,
// record 5 on 259-261 (two streams), record 77 on 448-449, fragmented.bin
// (record 76) on 444-447, then 450-454.
class NtfsMapTest : public test::FixtureImage, public test::ClusterMapScreenTest<test::EditorDeviceTest> {
 protected:
  // The order matters: the boot sector gives the parameters, the reader needs those, the volume
  // needs the reader, and the map is built by reading through both.
  NtfsMapTest() : FixtureImage("local/ntfs.img.xz"), ClusterMapScreenTest(MachineOptions()) {
    std::vector<uint8_t> boot = Shown(0, 512);
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
    reader = std::make_unique<NtfsReaderNav>(&device(), p);
    volume = std::make_unique<NtfsVolume>(*reader);
    reader->volume = volume.get();
    VolumeEnsureExtraRoot(*volume);
    volume->ownClusterMap = IntervalList::Create();
    NtfsBuildPlainClusterMap(*reader, *volume->ownClusterMap, nullptr);
    // Marks the map as ready, since it was filled here directly.
    volume->mapBuilt = 1;
  }
  ~NtfsMapTest() override {
    // Unlinked first, so that the reader holds no pointer to a destroyed volume.
    reader->volume = nullptr;
    volume.reset();
  }

  std::unique_ptr<NtfsReaderNav> reader;
  std::unique_ptr<NtfsVolume> volume;
};

// Over ntfs.img.
using NtfsMapViewTest = test::MapViewTest<NtfsMapTest>;

TEST_F(NtfsMapViewTest, RowsShowHowFilesLieOnTheClusters) {
  EXPECT_EQ(view->lastCluster, 2046) << "fsstat: Total Cluster Range: 0 - 2046";
  // Clusters 0 to 2046, one cell each.
  EXPECT_EQ(view->cellCount, 2047);
  EXPECT_EQ(view->BlockCount(), 1);
  EXPECT_EQ(view->cellsPerRow, kWidthCells);
  const std::vector<std::string> rows = ScreenRows();
  EXPECT_EQ(rows[0].rfind("Top Cluster: 0", 0), 0u) << rows[0];
  // Brackets enclose a run of two or more clusters, a bar is a run of one and a dot is free.
  EXPECT_EQ(CellGlyphs(view, 0, 4), "[]|.") << "a two-cluster file, a one-cluster one, a free cluster";
  EXPECT_EQ(CellGlyphs(view, 259, 3), "[]|") << "two streams of the root folder";
  // The ">" on 447 shows that the file goes on elsewhere. Its 4 cells, the 2 of record 77 and the
  // 5 of the last fragment make up the 11.
  EXPECT_EQ(CellGlyphs(view, 444, 11), "[==>[][===]") << "fragmented.bin jumps over record 77";
  const uint8_t normal = view->ColorTable()[0];
  EXPECT_EQ(CellAttr(view, 472), normal) << "free";
  // Swapping the halves exchanges text and background colour, so 0x1F would become 0xF1.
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
  // The end is exclusive: the stream holds clusters 259 and 260.
  EXPECT_EQ(view->fragmentEnd, 261);
  // Counted within the stream: 260 is one past its start at 259.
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
  // Counting starts again at 0, as cluster 448 begins another file's run.
  EXPECT_EQ(view->cursorVcn, 0) << "record 77";
  screen.Key(kKeyDown);
  EXPECT_EQ(view->cursorCluster, 448 + kWidthCells);
  // A position before the first cluster is brought back to 0.
  ClusterMapSetPosition(view, -5);
  EXPECT_EQ(view->cursorCluster, 0);
}

TEST_F(NtfsMapViewTest, TheCursorFilesRunsAreHighlighted) {
  // The cursor stands in the second fragment, yet the first must light up as well.
  ClusterMapSetPosition(view, 450);
  ASSERT_TRUE(view->fileOpen);
  const uint8_t normal = view->ColorTable()[0];
  // Keeps the text colour and sets the upper half to 15, so a normal 0x17 would give 0xF7, and
  // 0x7F once swapped.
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
  uintptr_t VfsHandleCommand(View* target, uint16_t command, uintptr_t info) override {
    // Other commands go to the real volume, so only the offer is intercepted.
    if (command != kCmdOpenItemInPanel) return NtfsVolume::VfsHandleCommand(target, command, info);
    offered = *PayloadOf<kCmdOpenItemInPanel>(info);
    // Tells the view whether the offer was accepted; with false it goes on to open the file's
    // data.
    return take;
  }
  bool take = true;
  // An entry of -1 means that nothing has been offered yet.
  VfsItemId offered = {0, -1};
};

TEST_F(NtfsMapViewTest, EnterOffersTheFileThenOpensItsDataThenTheClusters) {
  auto offering = std::make_unique<OfferTakingVolume>(*reader);
  VolumeEnsureExtraRoot(*offering);
  // The map moves over with its contents, so the new volume needs no build of its own.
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
  // Closed after each step, so that the next check sees only what the next key opened.
  FileRefClose(target);
  // Reset so that an offer left from the earlier keys cannot be taken for a new one.
  offering->offered = {0, -1};
  screen.Key(0x1C04);  // Ctrl+Enter
  EXPECT_EQ(offering->offered.entry, -1) << "not offered";
  EXPECT_TRUE(FileRefNamesObject(target));
  FileRefClose(target);
  ClusterMapSetPosition(view, 3);
  screen.Key(kKeyEnter);
  ASSERT_TRUE(FileRefNamesObject(target)) << "a free cluster: the volume's sectors there";
  // Cluster 3 of 4096 bytes starts at sector 24.
  EXPECT_EQ(target.editorPosition, 3 * 4096 / 512);
  FileRefClose(target);
  // The local volume ends with this test, so the reader goes back to the fixture's own.
  reader->volume = volume.get();
}

}  // namespace
}  // namespace zova
