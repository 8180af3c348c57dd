#pragma once
// Test support for the cluster map: ntfs.img as the machine's disk with its
// volume and a built map, a stand-in volume whose map a test writes itself,
// and the glyphs of the cells as the screen shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/ui/cluster_map_view.h"
#include "editor/ui/editor_view_test_support.h"
#include "editor/view_modes.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_reader_nav.h"
#include "fs/fat/fat_volume.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_cluster_map.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/cluster_map.h"
#include "volume/fixed_folders.h"
#include "volume/interval_list.h"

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

// ntfs.img with its volume and map built; `ifind -d` names the owners:
// $Boot (record 7) on clusters 0-1, cluster 3 free, $MFT from 4 to 26,
// record 5 on 259-261 (two streams), record 77 on 448-449, fragmented.bin
// (record 76) on 444-447, then 450-454.
class NtfsMapTest : public FixtureImage, public ClusterMapScreenTest<EditorDeviceTest> {
 protected:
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
    volume->mapBuilt = 1;
  }
  ~NtfsMapTest() override {
    reader->volume = nullptr;
    volume.reset();
  }

  std::unique_ptr<NtfsReaderNav> reader;
  std::unique_ptr<NtfsVolume> volume;
};

// fat16.img with its volume and the map of its normal items: the chains of
// fsstat's "FAT CONTENTS" (sectors 98 + 2 (n - 2) hold cluster n).
class Fat16MapTest : public FixtureImage, public ClusterMapScreenTest<EditorDeviceTest> {
 protected:
  Fat16MapTest() : FixtureImage("local/fat16.img.xz"), ClusterMapScreenTest(MachineOptions()) {
    std::vector<uint8_t> boot = Shown(0, 512);
    VolumeProbe probe;
    FatModule fat;
    if (!fat.ProbeBootRecord(boot.data(), 512, &params, probe, kProbeSlotPrimary, 512, 0, kDevOk)) return;
    reader = std::make_unique<FatReaderNav>(&device(), params);
    volume = std::make_unique<FatVolume>(*reader);
    reader->volume = volume.get();
    volume->mapCategories = kCategoryNormal;
    FsViewCreateClusterMap(*volume);
  }
  ~Fat16MapTest() override {
    if (reader) reader->volume = nullptr;
    volume.reset();
  }
  void SetUp() override { ASSERT_TRUE(volume && volume->FsViewHasClusterMap()); }

  FatParams params;
  std::unique_ptr<FatReaderNav> reader;
  std::unique_ptr<FatVolume> volume;
};

}  // namespace zova::test
