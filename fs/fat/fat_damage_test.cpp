// Damaged copies of the FAT fixtures, each made at test time by changing
// bytes of the boot sector: the volume opens through the module, its
// assembly ends within a bound set by the image, and what the damage left
// readable still reads.
#include <gtest/gtest.h>

#include <fstream>

#include "base/endian.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_volume.h"
#include "volume/volume_tree_walk.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

// Counts the assembly's progress polls and stops it past a bound: a scan
// that runs past the image's clusters is stopped rather than waited for.
class PollBound : public VolumeViews {
 public:
  explicit PollBound(int64_t bound) : bound_(bound) {}
  bool ProgressAbort(Progress*, bool) override { return ++polls_ > bound_; }

 private:
  int64_t bound_;
  int64_t polls_ = 0;
};

void WriteAt(const std::filesystem::path& image, int64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(f.good());
}

std::map<std::string, VolumeWalkEntry> WalkOf(FatVolume& v) {
  std::map<std::string, VolumeWalkEntry> out;
  VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { out[e.path] = e; });
  return out;
}

struct Patch {
  size_t at;
  std::vector<uint8_t> bytes;
};

struct BootDamage {
  const char* label;
  const char* fixture;
  std::vector<Patch> patches;
};

TEST(FatDamage, ImpossibleTotalsKeepTheAssemblyOnTheImage) {
  using fat_boot::kTotalSectors16;
  using fat_boot::kTotalSectors32;
  const std::vector<uint8_t> allOnes = {0xFF, 0xFF, 0xFF, 0xFF};
  // FAT12/16 take the 32-bit total only when the 16-bit one is zero.
  const BootDamage cases[] = {
      {"FAT12", "fat12", {{kTotalSectors16, {0, 0}}, {kTotalSectors32, allOnes}}},
      {"FAT16", "fat16", {{kTotalSectors16, {0, 0}}, {kTotalSectors32, allOnes}}},
      {"FAT32", "fat32", {{kTotalSectors32, allOnes}}},
  };
  for (const BootDamage& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder("zova-fat-damage");
    const std::filesystem::path path = folder.Unpack(std::string("local/") + c.fixture + ".img.xz", "disk.img");
    const int64_t imageSectors = int64_t(std::filesystem::file_size(path)) / 512;
    for (const Patch& p : c.patches) WriteAt(path, int64_t(p.at), p.bytes);
    FatImage image(path);
    ASSERT_TRUE(image.found);
    FatVolume volume(image.reader());
    // At most one poll per cluster: a scan past the image is stopped.
    PollBound bound(imageSectors);
    SetVolumeViews(&bound);
    const bool assembled = FatAssembleVfs(volume, FatAssemblyChoice::kRescan);
    SetVolumeViews(nullptr);
    EXPECT_TRUE(assembled) << "the scan ran past the image";
    EXPECT_LE(volume.foundDirs.scanPosition, uint64_t(imageSectors) + 2);
    std::map<std::string, VolumeWalkEntry> tree = WalkOf(volume);
    ASSERT_TRUE(tree.count("/README.TXT"));
    EXPECT_EQ(test::WalkedMd5(volume, tree["/README.TXT"]), "bf11eb2b6c9f0b93d6fff19e45694e99");
  }
}

}  // namespace
}  // namespace zova
