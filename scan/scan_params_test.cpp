#include "scan/scan_params.h"

#include <gtest/gtest.h>

#include "partition/model.h"
#include "scan/scan_test_support.h"
#include "volume/stand_in_fs_test_support.h"

namespace zova {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr uint32_t Bit(int32_t kind) { return 1u << kind; }
constexpr uint32_t kRaw = 1;

// Three file systems with the guesses of the disk sizes and the service
// volumes that the scan's choice follows: A for large disks, B for small
// disks, small removable media and service volumes, C for large removable
// media.
constexpr FsFacts kFactsA = {
    .type = test::kStandInTypeA, .scanKind = kFsKindA, .scanBox = 2, .scanGuess = {.diskFrom = 32 * kGiB}};
constexpr FsFacts kFactsB = {.type = test::kStandInTypeB,
                             .scanKind = kFsKindB,
                             .scanBox = 0,
                             .scanGuess = {.smallDisk = true, .removableUpTo = 64 * kGiB},
                             .serviceVolumeBelow = 1'048'576'000};
constexpr FsFacts kFactsC = {
    .type = test::kStandInTypeC, .scanKind = kFsKindC, .scanBox = 1, .scanGuess = {.removableFrom = 24 * kGiB}};
constexpr uint32_t kAllFs = 1u << kFsKindA | 1u << kFsKindB | 1u << kFsKindC;

struct StandIns {
  test::StandInFileSystem a{kFactsA}, b{kFactsB}, c{kFactsC};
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
  StandIns standIns;
  PartitionList list;
  bool jumping = false;
};

TEST_F(ScanKindsTest, VolumesAndWhereTheyLie) {
  auto disk = Disk(200'000'000'000, DevInterface::Ata, true);
  // One volume of A 20 GB into a 100 GB range: jumping.
  list.model.records.push_back(PartitionRecord{});  // the device root
  AddVolume(kFactsA.type, 20'000'000'000, 50'000'000'000);
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, 100'000'000'000), kRaw | Bit(kFsKindA));
  EXPECT_TRUE(jumping);
  // At the range start, ending 5 GB before its end: the volume covers it.
  list.model.records.back().start = 0;
  list.model.records.back().size = 95'000'000'000;
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, 100'000'000'000), kRaw | Bit(kFsKindA));
  EXPECT_FALSE(jumping);
  // A range outside every volume: nothing found on a large hard disk.
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 100'000'000'000, 200'000'000'000),
            kRaw | Bit(kFsKindA));
  EXPECT_FALSE(jumping);
}

TEST_F(ScanKindsTest, ASmallServiceVolumeOnALargeDiskIsSkipped) {
  auto disk = Disk(500 * kGiB, DevInterface::Ata, true);
  AddVolume(kFactsB.type, 1 << 20, 100 << 20);  // an EFI system partition
  AddVolume(kFactsA.type, 200 << 20, 400 * kGiB);
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 0, 500 * kGiB), kRaw | Bit(kFsKindA));
  // The same service volume as the range itself counts.
  EXPECT_EQ(ScanKindsFromPartitions(*disk, &list, jumping, 1 << 20, 101 << 20), kRaw | Bit(kFsKindB));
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
  AddVolume(test::kStandInTypeD, 0, 10 * kGiB);  // no module registered for its type here
  auto small = Disk(16 * kGiB, DevInterface::Image, false);
  EXPECT_EQ(ScanKindsFromPartitions(*small, &list, jumping, 0, 16 * kGiB), kRaw | Bit(kFsKindB));
  auto card = Disk(40 * kGiB, DevInterface::Aspi, false);
  EXPECT_EQ(ScanKindsFromPartitions(*card, &list, jumping, 0, 40 * kGiB),
            kRaw | Bit(kFsKindB) | Bit(kFsKindC) | Bit(kFsKindA));
  auto big = Disk(500 * kGiB, DevInterface::Ata, true);
  EXPECT_EQ(ScanKindsFromPartitions(*big, &list, jumping, 0, 500 * kGiB), kRaw | Bit(kFsKindA));
  EXPECT_TRUE(jumping);
}

// The file systems' boxes in the places their facts give, then Raw and
// RAID; a place nobody takes carries no kind.
TEST(ScanParamsTest, KindBoxesFollowTheScreenOrder) {
  StandIns standIns;
  const ScanParamsBoxKindList kinds = ScanParamsBoxKinds();
  EXPECT_EQ(kinds, (ScanParamsBoxKindList{kFsKindB, kFsKindC, kFsKindA, -1, -1, -1, -1, -1, 0, kScanKindRaid}));
  ScanParamsBoxWords boxes{};
  ScanParamsKindsToBoxes(Bit(kFsKindB) | Bit(0) | Bit(kScanKindRaid), boxes);
  EXPECT_EQ(boxes, (ScanParamsBoxWords{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
  ScanParamsKindsToBoxes(0x3FF, boxes);
  EXPECT_EQ(ScanParamsBoxesToKinds(boxes), kRaw | kAllFs | Bit(kScanKindRaid));
  boxes = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ScanParamsBoxesToKinds(boxes), Bit(kFsKindA));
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
