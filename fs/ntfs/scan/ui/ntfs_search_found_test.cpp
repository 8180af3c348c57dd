// The older NTFS Search's own fragment table answers an NTFS volume of its
// device where the full scan has no NTFS scanner: its fragments count as
// found results and take part in the custom choice of the assembly.
#include <gtest/gtest.h>

#include <utility>

#include "device/device.h"
#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"
#include "fs/ntfs/scan/ui/ntfs_search_window.h"

namespace zova {
namespace {

TEST(NtfsSearchFound, TheSearchsFragmentsAreFoundFragmentsOfTheVolume) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& volume = *over.volume;
  ASSERT_NE(volume.device, nullptr);
  const NtfsReader& r = *over.reader();
  NtfsScanResultsFor(volume);
  EXPECT_FALSE(volume.vfsOptions.foundResults) << "nothing was searched yet";
  EXPECT_FALSE(NtfsChooseFoundFragments(volume, kNtfsFragAllClasses, true));

  // The copy of records 0 to 3 that $MFTMirr holds, as the search found it.
  NtfsScanState* search = NtfsSearchAttachState(*volume.device);
  ASSERT_NE(search, nullptr);
  MftFragment copy;
  copy.position = r.volumeStart + r.params.mftMirrCluster * int64_t(r.clusterSize);
  copy.first = 0;
  copy.count = 4;
  copy.fileSize = r.mftRecordSize;
  copy.clusterSize = r.clusterSize;
  search->table.frags.push_back(std::move(copy));

  NtfsScanResultsFor(volume);
  EXPECT_TRUE(volume.vfsOptions.foundResults);
  ASSERT_TRUE(NtfsChooseFoundFragments(volume, kNtfsFragAllClasses, true));
  ASSERT_EQ(volume.foundTable.found.size(), 1u);
  EXPECT_EQ(volume.foundTable.found[0].position, r.volumeStart + r.params.mftMirrCluster * int64_t(r.clusterSize));
  EXPECT_EQ(volume.foundTable.found[0].count, 4);
  EXPECT_NE(volume.foundTable.available, 0u);
  volume.device->ntfsScanState.reset();
}

}  // namespace
}  // namespace zova
