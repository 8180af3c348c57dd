#pragma once
// Test support for the search for special sectors: an image as the
// machine's disk and walks over it, with the passes they made.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/special_sectors.h"
#include "host/test_temp_folder.h"
#include "volume/test_device.h"

namespace zova::test {

class SpecialSectorWalkTest : public ::testing::Test {
 protected:
  void Open(const std::filesystem::path& image) {
    disk_.reset();
    disk_ = std::make_unique<ImageDisk>(image);
    ASSERT_NE(disk_->device(), nullptr);
  }
  void Fixture(const std::string& name) { Open(folder.Unpack("local/" + name + ".img.xz", name + ".img")); }
  // A walk from start; the request it filled, cursorLba -1 when nothing was found.
  SectorOpenRequest Walk(uint32_t kinds, int64_t start, bool backward = false) {
    SectorOpenRequest r;
    SpecialSectorSearch s;
    s.device = disk_->device();
    s.kinds = kinds;
    s.startSector = start;
    s.backward = backward;
    s.request = &r;
    s.progress = [this](int64_t sector, int32_t) {
      passes.push_back(sector);
      return passes.size() <= stopAfter;
    };
    SpecialSectorWalk(s);
    stopped = s.stopped;
    if (!s.found) r.cursorLba = -1;
    return r;
  }

  TempFolder folder{"zova-special"};
  std::vector<int64_t> passes;
  size_t stopAfter = 1 << 30;
  bool stopped = false;

 private:
  std::unique_ptr<ImageDisk> disk_;
};

}  // namespace zova::test
