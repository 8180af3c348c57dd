#pragma once
// Test support for the cluster map over FAT: fat16.img as the machine's disk
// with its volume and the map of its normal items.
#include <gtest/gtest.h>

#include <memory>

#include "editor/ui/cluster_map_view_test_support.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_reader_nav.h"
#include "fs/fat/fat_volume.h"
#include "volume/cluster_map.h"

namespace zova::test {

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
