// The ext module on the real images: superblock probes as primary and as
// backup, the check on the device against damage and a stopped read, and
// ext volumes in the partition list and in the search for lost partitions.
#include "fs/ext/ext_module.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"
#include "device/device.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_reader.h"
#include "fs/ext/ext_test_volume.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr ExtParams* kNoRecord = nullptr;

using test::ExtFixture;
using test::MemoryDisk;

std::string FsstatValue(const std::string& text, int64_t sector, const std::string& name) {
  for (const std::string& line : test::ListingLines(text, sector))
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

class ExtFixtureModule : public ::testing::TestWithParam<ExtFixture> {
 protected:
  void SetUp() override {
    const std::vector<uint8_t>& image = test::FixtureImage(GetParam().image);
    ASSERT_FALSE(image.empty());
    disk_ = std::make_unique<MemoryDisk>(image);
    start_ = GetParam().sector * 512;
  }
  VolumeProbe Probe(int slot, ExtParams& params) {
    const uint8_t* super = disk_->bytes().data() + start_ + kExtSuperblockOffset;
    VolumeProbe probe;
    EXPECT_TRUE(module_.ProbeBootRecord(super, 512, &params, probe, slot, 512, start_ + kExtSuperblockOffset, kDevOk));
    return probe;
  }
  CopyState Verify(ExtParams& params, uint8_t& abort) {
    CopyState v1 = kCopyValid, v2 = kCopyValid;
    module_.VerifyParamsOnDevice(*disk_, &params, {}, abort, 0, v1, v2);
    EXPECT_EQ(v2, kCopyAbsent);
    return v1;
  }
  std::unique_ptr<MemoryDisk> disk_;
  int64_t start_ = 0;
  ExtModule module_;
};

TEST_P(ExtFixtureModule, ProbeAndCheck) {
  ExtParams params{};
  const VolumeProbe probe = Probe(kProbeSlotPrimary, params);
  EXPECT_EQ(probe.fsType, kFsExt);
  EXPECT_EQ(probe.primary, kCopyValid);
  EXPECT_EQ(probe.copy, kCopyAbsent);
  EXPECT_EQ(probe.start, start_);
  EXPECT_EQ(probe.size, int64_t(params.blockSize) * params.blockCount);
  EXPECT_EQ(probe.recordKind, kExtKindSuperblock);
  EXPECT_EQ(probe.bytesNeeded, kExtSuperblockCovered);
  const std::string fsstat = test::ReadText(std::string(GetParam().stem) + ".fsstat.txt");
  EXPECT_EQ(probe.variantName, FsstatValue(fsstat, GetParam().sector, "File System Type"));

  uint8_t abort = 0;
  EXPECT_EQ(Verify(params, abort), kCopyValid);
  EXPECT_FALSE(abort);
  EXPECT_EQ(params.verifyVerdict, kCopyValid);

  char16_t label[32];
  bool own = false;
  const int n = module_.GetVolumeLabel(*disk_, &params, 0, abort, own, label, 32);
  EXPECT_EQ(std::u16string(label, size_t(n)), std::u16string(params.label));
  const std::string name = FsstatValue(fsstat, GetParam().sector, "Volume Name");  // ASCII in the fixtures
  EXPECT_EQ(std::u16string(label), std::u16string(name.begin(), name.end()));
  EXPECT_TRUE(own);
  DeviceObject device;
  EXPECT_NE(module_.CreateReader(device, &params), nullptr);
}

// What the check finds with parts of the volume overwritten.
TEST_P(ExtFixtureModule, CheckOfDamagedVolumes) {
  ExtParams params{};
  Probe(kProbeSlotPrimary, params);
  const int64_t b = params.blockSize;
  test::ExtTestVolume volume;
  ASSERT_TRUE(volume.Open(disk_->bytes(), start_));
  const int64_t table = int64_t(volume.Descriptor(0).inodeTable);
  const int64_t root = start_ + table * b + params.inodeSize;  // inode 2
  const int64_t descriptors = start_ + params.descriptorTableBlock * b;
  std::vector<uint8_t>& bytes = disk_->bytes();
  const std::vector<uint8_t> original = bytes;
  uint8_t abort = 0;

  std::fill_n(bytes.begin() + root, params.inodeSize, 0);
  EXPECT_EQ(Verify(params, abort), kCopyInvalid) << "no root directory";
  bytes = original;

  const int64_t rootBlock = int64_t(LoadLe32(bytes.data() + root + 40));
  if (!(LoadLe32(bytes.data() + root + 32) & kExtFlagExtents)) {
    std::memcpy(bytes.data() + start_ + rootBlock * b, "not a directory block", 21);
    std::fill_n(bytes.begin() + start_ + rootBlock * b + 21, b - 21, 0x5A);
    EXPECT_EQ(Verify(params, abort), kCopyCorrected) << "the root's block holds no entries";
    bytes = original;
  }

  std::fill_n(bytes.begin() + descriptors, b, 0);
  EXPECT_EQ(Verify(params, abort), kCopyInvalid) << "no descriptor table";
  bytes = original;

  // A stopped read leaves the record as it was.
  params.verifyVerdict = kCopyValidSecond;
  disk_->failFrom = descriptors;
  disk_->failLength = b;
  disk_->failStatus = kDevErrAborted;
  CopyState v1 = kCopyValid, v2 = kCopyValid;
  EXPECT_FALSE(module_.VerifyParamsOnDevice(*disk_, &params, {}, abort, 0, v1, v2));
  EXPECT_TRUE(abort);
  EXPECT_EQ(params.verifyVerdict, kCopyValidSecond);
  disk_->failLength = 0;

  // Sizes no reader can use are refused before any read.
  abort = 0;
  ExtParams bad = params;
  bad.descriptorSize = 0;
  const int reads = disk_->reads;
  EXPECT_EQ(Verify(bad, abort), kCopyInvalid);
  EXPECT_EQ(disk_->reads, reads);
  DeviceObject device;
  EXPECT_EQ(module_.CreateReader(device, &bad), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, ExtFixtureModule, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

// A volume of three groups of 1 KiB blocks, the first copy of its
// superblock at the start of group 1.
class ExtBackupProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = (folder_ / "made.img").string();
    ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -b 1024 '" + image_ + "' 16386")) << "mkfs.ext4 is needed";
    bytes_ = test::ReadImage(image_);
    ASSERT_GT(bytes_.size(), 8193u * 1024 + 1024);
  }
  test::TempFolder folder_{"zova-ext"};
  std::string image_;
  std::vector<uint8_t> bytes_;
  ExtModule module_;
};

TEST_F(ExtBackupProbe, PrimaryAndBackupSlots) {
  const int64_t backup = 8193 * 1024;  // group 1's first block
  struct Case {
    int slot;
    int64_t position;
    CopyState primary, copy;
    int32_t kind;
  };
  const Case cases[] = {
      {kProbeSlotPrimary, 1024, kCopyValid, kCopyAbsent, kExtKindSuperblock},
      {kProbeSlotCopy, backup, kCopyAbsent, kCopyValid, kExtKindBackupSuperblock},
      // A group 1 copy read where a primary was looked for: placed as the
      // backup it is, and doubtful.
      {kProbeSlotPrimary, backup, kCopyCorrected, kCopyAbsent, kExtKindSuperblock},
  };
  for (const Case& c : cases) {
    ExtParams params{};
    VolumeProbe probe;
    ASSERT_TRUE(module_.ProbeBootRecord(bytes_.data() + c.position, 1024, &params, probe, c.slot, 512, c.position,
                                        kDevOk));
    EXPECT_EQ(probe.start, 0) << c.position;
    EXPECT_EQ(probe.copyPosition, backup) << c.position;
    EXPECT_EQ(probe.primary, c.primary) << c.position;
    EXPECT_EQ(probe.copy, c.copy) << c.position;
    EXPECT_EQ(probe.recordKind, c.kind) << c.position;
    EXPECT_EQ(params.backupPosition, backup);
  }
  // The disk editor's superblock views: group 0 is the primary.
  ExtParams params{};
  DeviceObject none;
  EXPECT_TRUE(module_.ParamsFromSector(none, kExtKindBackupSuperblock, backup, nullptr, bytes_.data() + backup, 1024,
                                       kFsOk, &params));
  EXPECT_EQ(params.backupVerdict, kCopyValid);
  EXPECT_EQ(params.primaryVerdict, kCopyAbsent);
  EXPECT_EQ(params.volumeStart, 0);
  EXPECT_TRUE(module_.ParamsFromSector(none, kExtKindSuperblock, 0, nullptr, nullptr, 0, kFsOk, kNoRecord));
  EXPECT_FALSE(module_.ParamsFromSector(none, 130, 0, nullptr, nullptr, 0, kFsOk, kNoRecord));
  // Too few bytes: the probe asks for the part of the superblock it judges.
  VolumeProbe probe;
  EXPECT_FALSE(module_.ProbeBootRecord(bytes_.data() + 1024, 256, kNoRecord, probe, kProbeSlotPrimary, 512, 1024,
                                       kDevOk));
  EXPECT_EQ(probe.bytesNeeded, kExtSuperblockCovered);
}

TEST(ExtVersionName, ByFeatures) {
  ExtSuperblock sb;
  EXPECT_STREQ(ExtVersionName(sb), "Ext2");
  sb.compatFeatures = 0x20;  // a directory index alone is ext2's too
  EXPECT_STREQ(ExtVersionName(sb), "Ext2");
  sb.compatFeatures = 0x4;  // journal
  EXPECT_STREQ(ExtVersionName(sb), "Ext3");
  sb.roCompatFeatures = 0x40;  // extra inode size only
  EXPECT_STREQ(ExtVersionName(sb), "Ext4");
  sb = ExtSuperblock{};
  sb.incompatFeatures = 0x40;  // extents
  EXPECT_STREQ(ExtVersionName(sb), "Ext4");
}

const PartitionRecord* ExtRecordAt(const PartitionModel& m, int64_t sector, int64_t sectors) {
  for (const PartitionRecord& r : m.records)
    if (r.start == sector * 512 && r.size == sectors * 512 && r.volume.match.fsType == kFsExt) return &r;
  return nullptr;
}

// The partitions window lists the ext4 partitions of both disks as ext
// volumes, and the search finds the one of the disk whose MBR was wiped.
TEST(ExtPartitions, ListedAndFoundBySearch) {
  ExtModule module;
  test::ScopedFsModule registered(kFsExt, &module);
  for (const char* image : {"local/mbr-disk.img.xz", "local/gpt-disk.img.xz"}) {
    MemoryDisk disk(test::FixtureImage(image));
    PartitionList& list = *DevEnsurePartList(disk);
    uint8_t abort = 0;
    PartListRebuild(list, false, abort);
    PartListSearch(list, kSearchBasic, false, abort);  // what the window does to tell the file systems
    const PartitionRecord* r = ExtRecordAt(list.model, 18432, 16384);
    ASSERT_TRUE(r) << image;
    EXPECT_EQ(r->volume.match.primary, kCopyValid) << image;
  }
  MemoryDisk wiped(test::FixtureImage("local/mbr-disk-table-wiped.img.xz"));
  PartitionList& list = *DevEnsurePartList(wiped);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  EXPECT_FALSE(ExtRecordAt(list.model, 18432, 16384)) << "the wiped table lists nothing";
  list.model.requestedMode = kSearchExtended;
  PartListSearch(list, kSearchExtended, true, abort);
  EXPECT_FALSE(abort);
  const PartitionRecord* found = ExtRecordAt(list.model, 18432, 16384);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->volume.match.primary, kCopyValid);
}

}  // namespace
}  // namespace zova
