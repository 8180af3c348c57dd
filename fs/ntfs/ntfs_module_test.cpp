/*
 * Runs NtfsModule against NTFS images held in memory and compares what it says of boot sectors,
 * labels, $MFT and its mirror with known values. For a fixture, NtfsTestVolumeOf gives the
 * volume's bytes, DiskOf the whole disk and ParamsOf the parameters its first sector yields. These
 * go into the module as they are or with one thing changed, such as a failing sector or a shifted
 * cluster. Disks and parameters are made anew for each image, so a change does not reach the next.
 */
#include "fs/ntfs/ntfs_module.h"

#include <gtest/gtest.h>

#include "device/device.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_test_image.h"
#include "partition/fs_module.h"
#include "partition/memory_disk.h"
#include "partition/probe.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

constexpr NtfsParams* kNoRecord = nullptr;

using test::MemoryDisk;
using test::NtfsTestVolume;

// A disk of the whole fixture image in memory.
std::unique_ptr<MemoryDisk> DiskOf(const test::NtfsFixture& fixture) {
  // An image that cannot be loaded comes back empty and gives a null disk, which the tests catch
  // with ASSERT_NE before they use it.
  std::vector<uint8_t> bytes = test::LoadXzFixture(fixture.file);
  if (bytes.empty()) return nullptr;
  return std::make_unique<MemoryDisk>(std::move(bytes));
}

NtfsParams ParamsOf(const NtfsTestVolume& v, const test::NtfsFixture& fixture) {
  NtfsParams p;
  // The verdicts passed say that the boot sector is valid and that no backup was seen. The
  // volume's start goes in too, as the module works with positions on the disk.
  NtfsParamsFromBoot(v.Volume().first(512), kNtfsVerdictValid, kNtfsVerdictNone, p, fixture.volumeStart, 0);
  return p;
}

TEST(NtfsModule, ProbesTheBootSectorsOfTheImages) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    NtfsModule module;
    NtfsParams p{};
    VolumeProbe probe;
    ASSERT_TRUE(module.ProbeBootRecord(v->Volume().data(), 512, &p, probe, kProbeSlotPrimary, 512, fixture.volumeStart,
                                       kDevOk));
    EXPECT_EQ(probe.fsType, kFsNtfs);
    EXPECT_EQ(probe.primary, kCopyValid);
    EXPECT_EQ(probe.copy, kCopyAbsent);
    EXPECT_EQ(probe.start, fixture.volumeStart);
    EXPECT_EQ(probe.size, p.knownSize);
    EXPECT_EQ(probe.recordKind, kNtfsKindBoot);
    EXPECT_EQ(probe.bytesNeeded, 512u);
    EXPECT_EQ(p.mftCluster, v->mftLcn);
    EXPECT_EQ(p.bootSource, kNtfsVerdictValid);
    // The backup boot sector in the last sector, where the image holds it.
    const size_t backupAt = size_t(p.totalSectors - 1) * 512;
    // An image may end before the volume's last sector, and then there is no backup to probe.
    // totalSectors counts the backup sector itself: with 1000 sectors it lies at 999 * 512 =
    // 511488.
    if (backupAt + 512 > v->Volume().size()) continue;
    NtfsParams b{};
    VolumeProbe bp;
    const int64_t position = fixture.volumeStart + int64_t(backupAt);
    ASSERT_TRUE(
        module.ProbeBootRecord(v->Volume().data() + backupAt, 512, &b, bp, kProbeSlotCopy, 512, position, kDevOk));
    EXPECT_EQ(bp.start, fixture.volumeStart);
    EXPECT_EQ(bp.copyPosition, position);
    EXPECT_EQ(bp.copy, kCopyValid);
    EXPECT_EQ(bp.recordKind, kNtfsKindBackupBoot);
    EXPECT_EQ(b.bootCopyPosition, position);
    EXPECT_EQ(b.copySource, kNtfsVerdictValid);
  }
}

TEST(NtfsModule, ProbeOfABackupBootSector) {
  std::vector<uint8_t> boot(512);
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::copy_n(v->Volume().begin(), 512, boot.begin());
  // Offset 40 holds the sector count, which leaves out the backup sector. With 1000000 the volume
  // starts 1000000 * 512 = 512000000 bytes before the backup and is one sector longer than that,
  // 512000512 bytes.
  StoreLe64(boot.data() + 40, 1000000);
  const int64_t position = int64_t(1) << 36;
  NtfsModule module;
  VolumeProbe probe;
  ASSERT_TRUE(module.ProbeBootRecord(boot.data(), 512, kNoRecord, probe, kProbeSlotCopy, 512, position, kDevOk));
  EXPECT_EQ(probe.start, position - 512000000);
  EXPECT_EQ(probe.size, 512000512);
  VolumeProbe shortRead;
  // A short read fails but asks for 512 bytes, so the caller knows to read more. The refusal of
  // the spoiled sector below asks for 0, as more bytes would not help.
  EXPECT_FALSE(module.ProbeBootRecord(boot.data(), 100, kNoRecord, shortRead, kProbeSlotPrimary, 512, 0, kDevOk));
  EXPECT_EQ(shortRead.bytesNeeded, 512u) << "asks for the whole sector";
  boot[3] = 'X';
  boot[13] = 3;
  VolumeProbe none;
  EXPECT_FALSE(module.ProbeBootRecord(boot.data(), 512, kNoRecord, none, kProbeSlotPrimary, 512, 0, kDevOk));
  EXPECT_EQ(none.bytesNeeded, 0u);

  DeviceObject device;
  device.blockSize = 512;
  NtfsParams p{};
  // With neither data nor a record to fill, the call only answers whether the module takes this
  // kind of record: it takes the backup boot sector, but not kind 8.
  EXPECT_TRUE(module.ParamsFromSector(device, kNtfsKindBackupBoot, 0, nullptr, nullptr, 0, kFsOk, kNoRecord));
  EXPECT_FALSE(module.ParamsFromSector(device, 8, 0, nullptr, nullptr, 0, kFsOk, kNoRecord));
  std::copy_n(v->Volume().begin(), 512, boot.begin());
  StoreLe64(boot.data() + 40, 1000000);
  ASSERT_TRUE(module.ParamsFromSector(device, kNtfsKindBackupBoot, position, nullptr, boot.data(), 512, kFsOk, &p));
  EXPECT_EQ(p.startOffset, position - 512000000);
  EXPECT_EQ(p.bootCopyPosition, position);
  EXPECT_EQ(p.copySource, kNtfsVerdictValid);
}

TEST(NtfsModule, LabelsOfTheImages) {
  struct Case {
    const test::NtfsFixture* fixture;
    const char16_t* label;
  };
  const Case cases[] = {{&test::kNtfsImage, u"NTFSVOL"},
                        {&test::kMbrDiskNtfs, u"MBR-NTFS"},
                        {&test::kGptDiskNtfs, u"GPT-NTFS"},
                        {&test::kDfttNtfs, u"NTFS_DEL"}};
  for (const Case& c : cases) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(*c.fixture);
    ASSERT_NE(v, nullptr);
    std::unique_ptr<MemoryDisk> disk = DiskOf(*c.fixture);
    ASSERT_NE(disk, nullptr);
    NtfsModule module;
    NtfsParams p = ParamsOf(*v, *c.fixture);
    // One unit more than the module is told of, and zeroed, so the text ends in a zero even when a
    // label fills kNameUnits.
    char16_t label[kNameUnits + 1] = {};
    uint8_t abort = 0;
    bool own = false;
    const int n = module.GetVolumeLabel(*disk, &p, 0, abort, own, label, kNameUnits);
    EXPECT_EQ(std::u16string(label, size_t(std::max(n, 0))), c.label) << c.fixture->file;
    EXPECT_TRUE(own);
    // The mirror's record 3 when the $MFT's cannot be read.
    disk->failFrom = c.fixture->volumeStart + p.mftCluster * p.clusterSize + 3 * p.mftRecordSize;
    // The failing range starts at record 3 of the $MFT, where NTFS keeps the volume's name. With
    // $MFT at cluster 4 of 4096 bytes and 1024-byte records that would be 16384 + 3 * 1024 = 19456
    // bytes into the volume.
    disk->failLength = 512;
    disk->failStatus = kDevErrInvalidSector;
    // The buffer still holds the label of the first read, which would let the next comparison pass
    // on old text.
    std::fill(std::begin(label), std::end(label), 0);
    EXPECT_EQ(module.GetVolumeLabel(*disk, &p, 0, abort, own, label, kNameUnits), n) << c.fixture->file;
    EXPECT_EQ(std::u16string(label), c.label);
    p.mftSource = kNtfsUseNeither;
    EXPECT_EQ(module.GetVolumeLabel(*disk, &p, 0, abort, own, label, kNameUnits), -1);
  }
}

TEST(NtfsModule, PartitionsWindowShowsTheNtfsLabels) {
  NtfsModule module;
  FsModuleRegister(kFsNtfs, &module);
  struct Case {
    const test::NtfsFixture* fixture;
    const char* label;
  };
  for (const Case& c : {Case{&test::kMbrDiskNtfs, "MBR-NTFS"}, Case{&test::kGptDiskNtfs, "GPT-NTFS"}}) {
    std::unique_ptr<MemoryDisk> disk = DiskOf(*c.fixture);
    ASSERT_NE(disk, nullptr);
    PartitionList* list = DevEnsurePartList(*disk);
    uint8_t abort = 0;
    PartListSearch(*list, kSearchBasic, false, abort);  // as the partitions window lists the disk
    int found = 0;
    for (const PartitionRecord& r : list->model.records) {
      if (r.volume.match.fsType != kFsNtfs || r.start != c.fixture->volumeStart) continue;
      std::string name;
      for (const char16_t* u = r.volume.name; *u; ++u) name += char(*u);
      EXPECT_EQ(name, c.label);
      ++found;
    }
    EXPECT_GE(found, 1) << c.fixture->file;
  }
  // Clears the entry, as it refers to a module that lives only as long as this test.
  FsModuleRegister(kFsNtfs, nullptr);
}

TEST(NtfsModule, VerifiesTheMftOfTheImages) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr);
    std::unique_ptr<MemoryDisk> disk = DiskOf(fixture);
    ASSERT_NE(disk, nullptr);
    NtfsModule module;
    NtfsParams p = ParamsOf(*v, fixture);
    // Starting from absent shows which copies were judged: a state that is still absent afterwards
    // was not looked at.
    CopyState mft = kCopyAbsent, mirr = kCopyAbsent;
    uint8_t abort = 0;
    EXPECT_TRUE(module.VerifyParamsOnDevice(*disk, &p, {}, abort, 0, mft, mirr));
    EXPECT_EQ(mft, kCopyValid) << fixture.file;
    EXPECT_EQ(mirr, kCopyAbsent) << "a sound $MFT needs no look at the mirror";
    EXPECT_EQ(p.mftState, kNtfsVerdictValid);
    EXPECT_EQ(p.mftSource, kNtfsUseMft);

    // A wrong $MFT cluster: the mirror is read instead.
    NtfsParams wrong = ParamsOf(*v, fixture);
    wrong.mftCluster += 3;
    // The states are reset before each call, since the check above left $MFT valid and an old
    // value could pass for a new verdict.
    mft = mirr = kCopyAbsent;
    EXPECT_TRUE(module.VerifyParamsOnDevice(*disk, &wrong, {}, abort, 0, mft, mirr));
    EXPECT_EQ(mft, kCopyInvalid) << fixture.file;
    EXPECT_TRUE(CopyStateValid(mirr)) << fixture.file;
    EXPECT_EQ(wrong.mftSource, kNtfsUseMftMirr);

    // Neither copy where the record says.
    NtfsParams lost = ParamsOf(*v, fixture);
    lost.mftCluster = lost.mftMirrCluster = 1;
    mft = mirr = kCopyAbsent;
    EXPECT_FALSE(module.VerifyParamsOnDevice(*disk, &lost, {}, abort, 0, mft, mirr));
    EXPECT_EQ(mft, kCopyInvalid);
    EXPECT_EQ(mirr, kCopyInvalid);
  }
}

// Keeps the volume the module offers beside the one it checks.
struct Offered final : VolumeSink {
  NtfsParams params{};
  CopyState v1 = 0, v2 = 0;
  int calls = 0;

  int32_t AddVolume(PartDevice&, const FoundVolume& volume, uint8_t&) override {
    EXPECT_EQ(volume.match.fsType, kFsNtfs);
    EXPECT_EQ(volume.callerWord2, kNtfsKindBoot);
    EXPECT_LT(volume.parent, 0) << "beside, not inside";
    EXPECT_EQ(volume.params.size(), sizeof(NtfsParams));
    // The EXPECT above does not stop on a wrong size, so it is tested again here; the copy would
    // otherwise read past a shorter span.
    if (volume.params.size() == sizeof(NtfsParams)) std::memcpy(&params, volume.params.data(), sizeof(NtfsParams));
    v1 = volume.v1;
    v2 = volume.v2;
    ++calls;
    return 0;
  }
};

TEST(NtfsModule, RecordsThatDescribeAnotherGeometryOfferTheirVolume) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::unique_ptr<MemoryDisk> disk = DiskOf(test::kNtfsImage);
  ASSERT_NE(disk, nullptr);
  // The record says 2048-byte clusters: cluster 8 is where $MFT lies, but
  // its records say 4096.
  NtfsParams p = ParamsOf(*v, test::kNtfsImage);
  // Both clusters are restated in units of 2048 bytes and still name the true places: 8 * 2048 = 4
  // * 4096 = 16384, and 2046 * 2048 = 1023 * 4096 = 4190208. The module thus finds real records
  // whose cluster size differs, and offers a volume with 4096, 4 and 1023.
  p.clusterSize = 2048;
  p.mftCluster = 8;
  p.mftMirrCluster = 2046;
  Offered offered;
  NtfsModule module;
  CopyState mft = kCopyAbsent, mirr = kCopyAbsent;
  uint8_t abort = 0;
  module.VerifyParamsOnDevice(*disk, &p, VolumeAdder(&offered), abort, 0, mft, mirr);
  EXPECT_EQ(mft, kCopyInvalid);
  ASSERT_EQ(offered.calls, 1);
  EXPECT_EQ(offered.params.clusterSize, 4096u);
  EXPECT_EQ(offered.params.mftCluster, 4);
  EXPECT_EQ(offered.params.mftMirrCluster, 1023);
  EXPECT_EQ(offered.params.startOffset, 0);
  EXPECT_EQ(offered.v1, kCopyValid);
}

TEST(NtfsModule, SameParamsAndSetParam) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  const NtfsParams a = ParamsOf(*v, test::kNtfsImage);
  NtfsModule module;
  NtfsParams b = a;
  EXPECT_TRUE(module.MergeParams(a, b, true));
  b.clusterSize = 2048;
  EXPECT_FALSE(module.MergeParams(a, b, false));
  b = a;
  b.mftFileName[0] = u'x';
  EXPECT_FALSE(module.MergeParams(a, b, false)) << "the MFT file name is compared";
  b = a;
  b.mftMirrCluster = 5;
  b.bootSource = kNtfsVerdictInvalid;
  EXPECT_TRUE(module.MergeParams(a, b, false)) << "the mirror of a record without a usable boot sector";
  b = a;
  b.totalSectors = a.totalSectors + 100;
  EXPECT_FALSE(module.MergeParams(a, b, true));
  EXPECT_FALSE(module.MergeParams(a, b, false)) << "both have their boot sector";
  // The order of the arguments matters from here on: b is 100 sectors larger and has no boot
  // sector to vouch for its size, so a does not take b, but b takes a.
  b.bootSource = kNtfsVerdictNone;
  EXPECT_FALSE(module.MergeParams(a, b, false)) << "the smaller one's largest size is below the other's size";
  EXPECT_TRUE(module.MergeParams(b, a, false)) << "the larger one takes the smaller";

  NtfsParams s = a;
  // The three flags choose what is set: the first the size in bytes, the second the boot sector's
  // verdict, the third the backup's position and verdict. A size above the known one raises
  // totalSectors, 4096 bytes by 8 sectors.
  module.SetParam(s, true, false, false, a.knownSize - 512, kCopyAbsent);
  EXPECT_EQ(s.totalSectors, a.totalSectors) << "below the size the boot sector gives";
  module.SetParam(s, true, false, false, a.knownSize + 4096, kCopyAbsent);
  EXPECT_EQ(s.totalSectors, a.totalSectors + 8);
  s.mftState = kNtfsVerdictValid;
  // knownSize + 9000 passes this bound of knownSize + 8192, so the 8 sectors added before stay and
  // do not become 17.
  s.sizeBound = a.knownSize + 8192;
  module.SetParam(s, true, false, false, a.knownSize + 9000, kCopyAbsent);
  EXPECT_EQ(s.totalSectors, a.totalSectors + 8) << "past the bound with a sound $MFT";
  module.SetParam(s, false, true, false, 0, kCopyCorrected);
  EXPECT_EQ(s.bootSource, kNtfsVerdictDoubtful);
  module.SetParam(s, false, false, true, 12345, kCopyValid);
  EXPECT_EQ(s.copySource, kNtfsVerdictValid);
  EXPECT_EQ(s.bootCopyPosition, 12345);
}

}  // namespace
}  // namespace zova
