#include "scan/scan_params.h"

#include <gtest/gtest.h>

#include "partition/model.h"
#include "partition/test_probes.h"
#include "scan/scan_test_support.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr uint32_t Bit(int32_t kind) { return 1u << kind; }
constexpr uint32_t kRaw = 1;
constexpr uint32_t kAllFs = 0x3BE;  // every kind but Raw and RAID

// A module that only names the scan kind of its file system.
class KindModule : public FsModule {
 public:
  explicit KindModule(int32_t kind) { scanKind = kind; }
};

class ScanKindsTest : public ::testing::Test {
 protected:
  void AddVolume(FsTypeCode type, int64_t start, int64_t size) {
    PartitionRecord r;
    r.kind = kKindPrimary;
    r.start = start;
    r.size = size;
    r.volume.match.fsType = type;
    list.model.records.push_back(r);
  }
  std::unique_ptr<DeviceObject> Disk(int64_t bytes, DevInterface interface, bool hardDisk) {
    auto d = BareDevice(bytes / 512, 512);
    d->descriptor.interface = interface;
    d->descriptor.isPhysicalDevice = interface == DevInterface::Image ? 0 : 1;
    d->descriptor.accessMethod = hardDisk ? DevAccessMethod::AtaDirect : DevAccessMethod::Aspi;
    return d;
  }
  KindModule ntfs{kScanKindNtfs}, fat{kScanKindFat};
  test::ScopedFsModule ntfsScope{kFsNtfs, &ntfs}, fatScope{kFsFat, &fat};
  PartitionList list;
  bool jumping = false;
};

TEST_F(ScanKindsTest, VolumesAndWhereTheyLie) {
  auto disk = Disk(200'000'000'000, DevInterface::Ata, true);
  // One NTFS volume 20 GB into a 100 GB range: jumping.
  list.model.records.push_back(PartitionRecord{});  // the device root
  AddVolume(kFsNtfs, 20'000'000'000, 50'000'000'000);
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, 100'000'000'000), kRaw | Bit(kScanKindNtfs));
  EXPECT_TRUE(jumping);
  // At the range start, ending 5 GB before its end: the volume covers it.
  list.model.records.back().start = 0;
  list.model.records.back().size = 95'000'000'000;
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, 100'000'000'000), kRaw | Bit(kScanKindNtfs));
  EXPECT_FALSE(jumping);
  // A range outside every volume: nothing found on a large hard disk.
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 100'000'000'000, 200'000'000'000),
            kRaw | Bit(kScanKindNtfs));
  EXPECT_FALSE(jumping);
}

TEST_F(ScanKindsTest, ASmallFatVolumeOnALargeDiskIsSkipped) {
  auto disk = Disk(500 * kGiB, DevInterface::Ata, true);
  AddVolume(kFsFat, 1 << 20, 100 << 20);  // an EFI system partition
  AddVolume(kFsNtfs, 200 << 20, 400 * kGiB);
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, 500 * kGiB), kRaw | Bit(kScanKindNtfs));
  // The same FAT volume as the range itself counts.
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 1 << 20, 101 << 20), kRaw | Bit(kScanKindFat));
}

TEST_F(ScanKindsTest, NoTableOrAnEmptyOneSelectsEveryFileSystem) {
  struct Case {
    int64_t bytes;
    DevInterface interface;
    bool hardDisk;
    bool jumping;
  };
  const Case cases[] = {
      {16 * kGiB, DevInterface::Image, false, false},
      {40 * kGiB, DevInterface::Aspi, false, false},
      {500 * kGiB, DevInterface::Ata, true, true},  // very large: jumping
  };
  for (const Case& c : cases) {
    auto disk = Disk(c.bytes, c.interface, c.hardDisk);
    EXPECT_EQ(ScanKindsFromPartitions(*disk, nullptr, jumping, 0, c.bytes), kRaw | kAllFs) << c.bytes;
    EXPECT_EQ(jumping, c.jumping);
    list.model.records.assign(1, PartitionRecord{});  // only the device root: a wiped table
    EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, c.bytes), kRaw | kAllFs) << c.bytes;
    EXPECT_EQ(jumping, c.jumping);
  }
}

TEST_F(ScanKindsTest, UnknownVolumesLeaveTheDefaultsOfTheDisk) {
  AddVolume(kFsExt, 0, 10 * kGiB);  // no module registered for ext here
  auto small = Disk(16 * kGiB, DevInterface::Image, false);
  EXPECT_EQ(ScanKindsFromPartitions(*small, &list, jumping, 0, 16 * kGiB), kRaw | Bit(kScanKindFat));
  auto card = Disk(40 * kGiB, DevInterface::Aspi, false);
  EXPECT_EQ(ScanKindsFromPartitions(*card, &list, jumping, 0, 40 * kGiB),
            kRaw | Bit(kScanKindFat) | Bit(kScanKindExfat) | Bit(kScanKindNtfs));
  auto big = Disk(500 * kGiB, DevInterface::Ata, true);
  EXPECT_EQ(ScanKindsFromPartitions(*big, &list, jumping, 0, 500 * kGiB), kRaw | Bit(kScanKindNtfs));
  EXPECT_TRUE(jumping);
}

TEST(ScanParamsTest, KindBoxesFollowTheScreenOrder) {
  ScanParamsBoxWords boxes{};
  ScanParamsKindsToBoxes(Bit(kScanKindFat) | Bit(0) | Bit(kScanKindRaid), boxes);
  EXPECT_EQ(boxes, (ScanParamsBoxWords{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
  ScanParamsKindsToBoxes(0x3FF, boxes);
  EXPECT_EQ(ScanParamsBoxesToKinds(boxes), 0x3FFu);
  boxes = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ScanParamsBoxesToKinds(boxes), Bit(kScanKindNtfs));
}

TEST(ScanParamsTest, AutosaveFrequency) {
  EXPECT_EQ(AutosaveFrequencyCount(0), 10000);
  EXPECT_EQ(AutosaveFrequencyCount(3), 20);
  const int64_t range = 1'000'000'000;
  EXPECT_EQ(AutosaveFrequencyChoice(range, range / 10000), 0);
  EXPECT_EQ(AutosaveFrequencyChoice(range, range / 10000 + 1), 1);
  EXPECT_EQ(AutosaveFrequencyChoice(range, range / 100), 2);
  EXPECT_EQ(AutosaveFrequencyChoice(range, range / 20), 3);
  EXPECT_EQ(AutosaveFrequencyChoice(range, range), 3);
  EXPECT_EQ(AutosaveFrequencyChoice(range, INT64_MAX), 3);  // no overflow
}

TEST(ScanParamsTest, ScrollStep) {
  EXPECT_EQ(ScanParamsStepSectors(1000, 512, 1'000'000'000'000 / 512), 19'531'250);
  EXPECT_EQ(ScanParamsStepCount(1'953'125'000, 19'531'250), 100);  // 99.99...: rounded up
  EXPECT_EQ(ScanParamsStepSectors(1024, 512, 0), 2);
  EXPECT_EQ(ScanParamsStepSectors(1024, 4096, 1), 1);
  EXPECT_GT(ScanParamsStepSectors(1024, 512, INT64_MAX / 512), 0);
  EXPECT_EQ(ScanParamsStepCount(1, 5), 0);
}

}  // namespace
}  // namespace zova
