// The partition search through the modules the program registers: an APFS
// container with no partition map around it is found at the disk's start.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/file_systems.h"
#include "fs/apfs/apfs_facts.h"
#include "host/test_temp_folder.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

TEST(ApfsContainerSearch, TheContainerIsFoundAtTheDisksStart) {
  InstallFileSystems();
  test::TempFolder folder;
  test::MemoryDisk disk(test::ReadBytes(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw")));
  PartitionList& list = *DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  list.model.requestedMode = kSearchBasic;
  PartListSearch(list, kSearchBasic, false, abort);
  ASSERT_FALSE(abort);
  int containers = 0;
  for (const PartitionRecord& r : list.model.records)
    if (PartHasVolume(r) && r.start == 0 && r.volume.match.fsType == kFsApfsContainer) {
      ++containers;
      EXPECT_EQ(r.size, 1014 * 4096);
    }
  EXPECT_EQ(containers, 1);
}

}  // namespace
}  // namespace zova
