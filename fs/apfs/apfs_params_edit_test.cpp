#include "fs/apfs/apfs_params_edit.h"

#include <gtest/gtest.h>

#include "fs/apfs/apfs_test_volume.h"
#include "fs/common/fixture_listing_test_support.h"

namespace zova {
namespace {

TEST(ApfsParamsDialog, StartShownInSectorsWhenWhole) {
  ApfsVolumeParams p;
  p.containerStart = 1048576;
  ApfsParamsDialogData d = ApfsParamsToDialog(p, 512);
  EXPECT_EQ(d.startOffset, 2048);
  EXPECT_EQ(d.startUnit, kApfsStartInSectors);
  p.containerStart = 1000;
  d = ApfsParamsToDialog(p, 512);
  EXPECT_EQ(d.startOffset, 1000);
  EXPECT_EQ(d.startUnit, kApfsStartInBytes);
  d.startUnit = kApfsStartInSectors;
  d.startOffset = 4;
  ApfsParamsFromDialog(d, 512, p);
  EXPECT_EQ(p.containerStart, 2048);
}

// Without the dialog: a record that lost its state is rated again from its
// superblock; one that names only its object-map tree from that tree.
TEST(ApfsParamsEdit, DetectionRatesTheRecord) {
  test::TempFolder folder("zova-apfs-params");
  test::ApfsImageVolume open(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw"));
  ASSERT_EQ(open.volumes().size(), 1u);
  ApfsVolumeModule module;
  ApfsVolumeParams record = open.volumes()[0];
  record.state = kCopyAbsent;
  record.blockSize = 1000;  // refused: 4096 without the dialog
  ParamsEdit edit;
  ASSERT_TRUE(ApfsParamsEdit(nullptr, false, *open.device(), module, record, edit));
  EXPECT_EQ(record.blockSize, 4096u);
  EXPECT_EQ(record.state, kCopyValid);
  EXPECT_EQ(record.rootTreeOid, 1028u);
  ApfsVolumeParams tree = open.volumes()[0];
  tree.state = kCopyAbsent;
  tree.superblockPosition = -1;
  tree.superblockBlock = 0;
  tree.furtherOid = 103;  // the volume object map's tree root
  bool aborted = false;
  ApfsVolumeDetect(tree, open.read(), aborted);
  EXPECT_EQ(tree.state, kCopyValid);
  EXPECT_EQ(tree.rootTreeOid, 1028u);
  // An encrypted volume opens no trees and is never taken.
  ApfsVolumeParams locked = open.volumes()[0];
  locked.encrypted = 1;
  ApfsVolumeTrees trees;
  EXPECT_EQ(ApfsVolumeOpenTrees(open.read(), locked, trees), kFsNotSupported);
  locked.state = kCopyAbsent;
  locked.superblockPosition = -1;
  locked.superblockBlock = 0;
  EXPECT_TRUE(ApfsParamsEdit(nullptr, false, *open.device(), module, locked, edit));
  EXPECT_EQ(locked.state, kCopyInvalid);
}

}  // namespace
}  // namespace zova
