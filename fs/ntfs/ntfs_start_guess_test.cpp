// The partition search's NTFS start guess through the NTFS module: a lost
// volume (no table lists it) whose boot sectors point at no MFT is found
// with the default parameters that do.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/endian.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_module.h"
#include "host/test_temp_folder.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search_run.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

constexpr int64_t kVolumeLba = 36864;
constexpr int64_t kVolumeSectors = 16384;  // the boot sector counts one less
constexpr size_t kMftClusterAt = 0x30;
constexpr size_t kMirrClusterAt = 0x38;
constexpr int64_t kEbrLbas[] = {34816, 53248};

// The NTFS volume of the disk (its tables wiped) as the search leaves it: the
// rows at its start that no table lists and whether one row there was
// verified, with the MFT cluster the verified one's parameters name.
struct Found {
  int unlisted = 0;
  bool verified = false;
  int64_t mftCluster = -1;
};

Found SearchFor(std::vector<uint8_t> bytes) {
  NtfsModule module;
  FsModuleRegister(kFsNtfs, &module);
  test::MemoryDisk disk(std::move(bytes));
  PartitionList* list = DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(*list, false, abort);
  // The sector window of the search over the whole disk, as it meets the
  // boot sector and the copy at the volume's end.
  std::vector<uint8_t> buffer(64 * 1024);
  bool unreadable = false;
  ScanSectorWindow(*list, {true, true, true}, abort, unreadable, buffer.data(), uint32_t(buffer.size()),
                   list->model.deviceSize, 0);
  Found f;
  const PartitionModel& m = list->model;
  for (const PartitionRecord& r : m.records) {
    if (r.volume.match.fsType != kFsNtfs || r.start != kVolumeLba * 512 || !PartHasVolume(r)) continue;
    if (!r.entry.isTableEntry) ++f.unlisted;
    const int32_t c = r.volume.volumeIndex;
    if (c < 0 || c >= int32_t(m.volumes.size())) continue;
    const VolumeEntry& e = m.volumes[size_t(c)];
    if (!CopyStateValid(e.verified1) && !CopyStateValid(e.verified2)) continue;
    f.verified = true;
    if (e.params) f.mftCluster = static_cast<const NtfsParams*>(e.params)->mftCluster;
  }
  PartListFree(disk);
  FsModuleRegister(kFsNtfs, nullptr);
  return f;
}

TEST(NtfsStartGuess, ABootSectorPointingAtNoMftGetsTheDefaultParameters) {
  std::vector<uint8_t> bytes = test::LoadXzFixture("local/mbr-disk-table-wiped.img.xz");
  ASSERT_FALSE(bytes.empty());
  for (const int64_t lba : kEbrLbas) std::fill_n(bytes.begin() + lba * 512, 512, uint8_t(0));
  const Found sound = SearchFor(bytes);
  EXPECT_TRUE(sound.verified);
  EXPECT_EQ(sound.mftCluster, 4);
  EXPECT_EQ(sound.unlisted, 1);
  EXPECT_EQ(sound.mftCluster, 4);

  // Both boot sectors name cluster 1 for the MFT and its mirror.
  for (const int64_t lba : {kVolumeLba, kVolumeLba + kVolumeSectors - 1}) {
    StoreLe64(bytes.data() + lba * 512 + kMftClusterAt, 1);
    StoreLe64(bytes.data() + lba * 512 + kMirrClusterAt, 1);
  }
  const Found damaged = SearchFor(bytes);
  EXPECT_TRUE(damaged.verified);
  EXPECT_EQ(damaged.mftCluster, 4);
  EXPECT_EQ(damaged.unlisted, 1) << "the failed candidates are not added";
}

}  // namespace
}  // namespace zova
