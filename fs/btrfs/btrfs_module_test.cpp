#include "fs/btrfs/btrfs_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/btrfs_test_fixture.h"
#include "partition/memory_disk.h"
#include "partition/probe.h"
#include "partition/rebuild.h"

namespace zova {
namespace {

constexpr BtrfsParams* kNoRecord = nullptr;

std::vector<uint8_t> Superblock() {
  const std::vector<uint8_t>& image = test::BtrfsFixtureBytes();
  if (image.size() < 0x20000) return {};
  return std::vector<uint8_t>(image.begin() + kBtrfsSuperblockOffset,
                              image.begin() + kBtrfsSuperblockOffset + kBtrfsSuperblockBytes);
}

TEST(BtrfsModule, HeaderMatchesItsSlot) {
  BtrfsModule m;
  EXPECT_EQ(m.paramsSize, kBtrfsFacts.paramsSize);
  EXPECT_EQ(m.scanKind, 9);
  EXPECT_EQ(m.params, &m.record);
  std::array<int64_t, 2> locator{};
  EXPECT_EQ(m.HeaderOffset(kNoRecord, 0, locator), 65536);
}

TEST(BtrfsModule, ProbeFillsARecordOnlyFromAWholeSuperblock) {
  const std::vector<uint8_t> sb = Superblock();
  ASSERT_FALSE(sb.empty());
  BtrfsModule m;
  BtrfsParams p;
  VolumeProbe probe;
  EXPECT_TRUE(m.ProbeBootRecord(sb.data(), 512, kNoRecord, probe, kProbeSlotPrimary, 512, 65536, kDevOk));
  EXPECT_FALSE(m.ProbeBootRecord(sb.data(), 512, &p, probe, kProbeSlotPrimary, 512, 65536, kDevOk));
  EXPECT_EQ(probe.bytesNeeded, kBtrfsSuperblockBytes);  // the partition search reads the rest
  ASSERT_TRUE(m.ProbeBootRecord(sb.data(), 4096, &p, probe, kProbeSlotPrimary, 512, 65536, kDevOk));
  EXPECT_EQ(p.chunkRoot.bytenr, 22052864u);
  EXPECT_EQ(probe.fsType, kFsBtrfs);

  // Not Btrfs: nothing filled, nothing more asked for.
  const std::vector<uint8_t> zeros(4096, 0);
  BtrfsParams untouched;
  untouched.nodeSize = 1;
  EXPECT_FALSE(m.ProbeBootRecord(zeros.data(), 4096, &untouched, probe, kProbeSlotPrimary, 512, 65536, kDevOk));
  EXPECT_EQ(untouched.nodeSize, 1u);
  EXPECT_EQ(probe.bytesNeeded, 0u);
}

TEST(BtrfsModule, LabelAndSuperblockViewComeFromTheRecord) {
  BtrfsModule m;
  ASSERT_TRUE(test::BtrfsFixtureParams(m.record));
  test::MemoryDisk disk({});
  uint8_t abort = 0;
  bool own = true;
  char16_t label[5];
  EXPECT_EQ(m.GetVolumeLabel(disk, &m.record, 0, abort, own, label, 5), 4);
  EXPECT_EQ(std::u16string(label), u"BTRF");
  EXPECT_FALSE(own);
  EXPECT_EQ(disk.reads, 0);

  const std::vector<uint8_t> sb = Superblock();
  DeviceObject device;
  BtrfsParams p;
  EXPECT_TRUE(m.ParamsFromSector(device, kBtrfsRecordSuperblock, 65536, nullptr, nullptr, 0, kFsOk, kNoRecord));
  EXPECT_FALSE(m.ParamsFromSector(device, kBtrfsRecordTreeBlock, 65536, nullptr, sb.data(), 4096, kFsOk, &p));
  EXPECT_TRUE(m.ParamsFromSector(device, kBtrfsRecordSuperblock, 65536, nullptr, sb.data(), 4096, kFsOk, &p));
  EXPECT_EQ(std::u16string(p.label), u"BTRFSVOL");
}

TEST(BtrfsModule, VerifiesTheRecordOnTheDevice) {
  BtrfsModule m;
  BtrfsParams p;
  ASSERT_TRUE(test::BtrfsFixtureParams(p));
  test::MemoryDisk disk(test::BtrfsFixtureBytes());
  uint8_t abort = 0;
  CopyState v1 = kCopyAbsent, v2 = kCopyAbsent;
  EXPECT_TRUE(m.VerifyParamsOnDevice(disk, &p, {}, abort, 0, v1, v2));
  EXPECT_EQ(v1, kCopyValid);
  EXPECT_EQ(p.firstVerifyVerdict, kCopyValid);
  EXPECT_EQ(abort, 0);

  disk.failFrom = 0;
  disk.failLength = 1 << 30;
  disk.failStatus = kDevErrAborted;
  EXPECT_FALSE(m.VerifyParamsOnDevice(disk, &p, {}, abort, 0, v1, v2));
  EXPECT_EQ(abort, 1);
  EXPECT_EQ(v1, kCopyInvalid);
}

TEST(BtrfsModule, PartitionProbeFindsTheVolumeWithItsRecord) {
  BtrfsModule m;
  FsModuleRegister(kFsBtrfs, &m);
  test::MemoryDisk disk(test::BtrfsFixtureBytes());
  PartitionList* list = DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(*list, false, abort);
  std::vector<uint8_t> buffer(kProbeSectorBytes);
  ProbeAt(*list, 0, buffer.data(), abort, kProbeBoot, 0);
  FsModuleRegister(kFsBtrfs, nullptr);
  const VolumeEntry* found = nullptr;
  for (const VolumeEntry& e : list->model.volumes)
    if (e.match.fsType == kFsBtrfs) found = &e;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->match.start, 0);
  EXPECT_EQ(found->match.size, 125829120);
  EXPECT_EQ(found->match.primary, kCopyValid);
  ASSERT_NE(found->params, nullptr);
  EXPECT_EQ(found->paramsSize, sizeof(BtrfsParams));
  EXPECT_EQ(static_cast<const BtrfsParams*>(found->params)->rootTree.bytenr, 32817152u);
}

}  // namespace
}  // namespace zova
