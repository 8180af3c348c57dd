// The FAT and exFAT modules as the partition search and the volume layer
// call them: probes of real boot sectors and their backup copies, labels
// and root checks through a partition device, the record operations, and
// the partition list of the real disks with the modules registered.
#include "fs/fat/fat_module.h"

#include <gtest/gtest.h>

#include "device/device.h"
#include "fs/fat/exfat_boot.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_test_support.h"
#include "partition/fs_type_name.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr FatParams* kNoRecord = nullptr;

using test::LoadImage;
using test::MemoryDisk;

constexpr uint32_t kSector = 512;

// The probe and params hold a result only when found is true.
struct Probed {
  bool found = false;
  VolumeProbe probe;
  FatParams params;
};

// Hands over one sector and uses its byte offset in the image as the device position. The image
// must reach past that sector, because nothing here checks its length.
Probed Probe(FatModule& module, const std::vector<uint8_t>& image, int64_t sector, int slot) {
  Probed p;
  p.found = module.ProbeBootRecord(image.data() + sector * kSector, kSector, &p.params, p.probe, slot, kSector,
                                   sector * kSector, kDevOk);
  return p;
}

// Follows primary and backup sectors through both modules, then checks that each module refuses
// the other's format.
TEST(FatModule, ProbesOfBootSectorsAndTheirCopies) {
  FatModule fat;
  ExfatModule exfat;
  const std::vector<uint8_t> fat32 = LoadImage("local/fat32.img.xz");
  const std::vector<uint8_t> fat16 = LoadImage("local/fat16.img.xz");
  const std::vector<uint8_t> ex = LoadImage("local/exfat.img.xz");
  // Must stop the test here: Probe would compute pointers into an empty image.
  ASSERT_FALSE(fat32.empty() || fat16.empty() || ex.empty());

  Probed p = Probe(fat, fat32, 0, kProbeSlotPrimary);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.probe.fsType, kFsFat);
  EXPECT_EQ(p.probe.recordKind, kFatKindBoot32);
  EXPECT_STREQ(p.probe.variantName, "FAT32");
  EXPECT_EQ(p.probe.primary, kCopyValid);
  EXPECT_EQ(p.probe.copyPosition, 6 * kSector);
  // The probe states bytes and the record sectors, so the two are compared through the sector
  // size.
  EXPECT_EQ(p.probe.size, p.params.totalSectors * kSector);
  EXPECT_EQ(p.probe.bytesNeeded, kFatProbeBytes);
  EXPECT_EQ(p.params.backupPosition, 6 * kSector);
  EXPECT_EQ(p.params.rootCluster, 2u);

  // The backup copy six sectors in names the same volume.
  Probed copy = Probe(fat, fat32, 6, kProbeSlotCopy);
  ASSERT_TRUE(copy.found);
  EXPECT_EQ(copy.probe.recordKind, kFatKindBackup32);
  // The copy was read at byte 3072; taking off its stated distance of 6 * 512 bytes leads back to
  // 0.
  EXPECT_EQ(copy.probe.start, 0);
  EXPECT_EQ(copy.probe.primary, kCopyAbsent);
  EXPECT_EQ(copy.probe.copy, kCopyValid);
  EXPECT_EQ(copy.params.backupVerdict, kCopyValid);
  EXPECT_EQ(copy.params.primaryVerdict, kCopyAbsent);
  // Totals are compared too, so both copies must state the same volume size. The verdicts differ
  // between the two records but play no part in the comparison.
  EXPECT_TRUE(FatSameParams(p.params, copy.params, true));

  p = Probe(fat, fat16, 0, kProbeSlotPrimary);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.probe.recordKind, kFatKindBoot16);
  EXPECT_STREQ(p.probe.variantName, "FAT");
  EXPECT_EQ(p.probe.copyPosition, 0);
  // The very sector accepted above is refused here because of the slot alone.
  EXPECT_FALSE(Probe(fat, fat16, 0, kProbeSlotCopy).found) << "FAT12/16 have no backup boot sector";
  EXPECT_FALSE(Probe(fat, ex, 0, kProbeSlotPrimary).found);
  EXPECT_FALSE(Probe(exfat, fat16, 0, kProbeSlotPrimary).found);

  p = Probe(exfat, ex, 0, kProbeSlotPrimary);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.probe.fsType, kFsExfat);
  EXPECT_EQ(p.probe.recordKind, kExfatKindBoot);
  // 12 sectors of 512 bytes, so the copy is expected at byte 6144.
  EXPECT_EQ(p.probe.copyPosition, 12 * kSector);
  EXPECT_EQ(p.params.fatType, kFatTypeExfat);
  copy = Probe(exfat, ex, 12, kProbeSlotCopy);
  ASSERT_TRUE(copy.found);
  EXPECT_EQ(copy.probe.recordKind, kExfatKindBackup);
  EXPECT_EQ(copy.probe.start, 0);
  EXPECT_TRUE(FatSameParams(p.params, copy.params, true));

  // Too few bytes: nothing judged.
  VolumeProbe none;
  // 100 bytes are fewer than the 512 a probe needs, so it returns before reading the sector, and
  // the null record is not touched.
  EXPECT_FALSE(fat.ProbeBootRecord(fat32.data(), 100, kNoRecord, none, kProbeSlotPrimary, kSector, 0, kDevOk));
}

// Runs each volume through probe, label and root check in that order, as the later two work from
// the record the probe filled.
TEST(FatModule, LabelsAndRootChecksThroughThePartitionDevice) {
  struct Case {
    const char* image;
    int64_t sector;
    const char* label;
  } const cases[] = {
      {"local/fat12.img.xz", 0, "FLOPPY144"},   {"local/fat16.img.xz", 0, "FAT16VOL"},
      {"local/fat32.img.xz", 0, "FAT32VOL"},    {"local/exfat.img.xz", 0, "EXFATVOL"},
      {"local/mbr-disk.img.xz", 2048, "MBR-FAT16"}, {"local/mbr-disk.img.xz", 55296, "MBR-EXFAT"},
      {"local/gpt-disk.img.xz", 2048, "GPT-ESP"},
  };
  FatModule fat;
  ExfatModule exfat;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    MemoryDisk disk(LoadImage(c.image));
    // Keeps the probe inside the image: for sector 55296 the disk must hold more than 28312064
    // bytes.
    ASSERT_GT(disk.bytes().size(), size_t(c.sector + 1) * kSector);
    Probed p = Probe(fat, disk.bytes(), c.sector, kProbeSlotPrimary);
    // Chosen before the next line overwrites p. After a successful exFAT probe p.found is true
    // again and would pick the wrong module.
    FatModule& module = p.found ? fat : exfat;
    if (!p.found) p = Probe(exfat, disk.bytes(), c.sector, kProbeSlotPrimary);
    ASSERT_TRUE(p.found);
    // One element longer than the capacity passed to the call.
    char16_t label[12];
    uint8_t abort = 0;
    // Starts as true, so the check below proves that the call cleared it.
    bool own = true;
    const int n = module.GetVolumeLabel(disk, &p.params, 0, abort, own, label, 11);
    EXPECT_EQ(test::Utf8(label, n), c.label);
    EXPECT_FALSE(own);
    CopyState v1 = kCopyAbsent;
    // Starts as invalid, so finding kCopyAbsent afterwards shows that the call wrote it.
    CopyState v2 = kCopyInvalid;
    EXPECT_TRUE(module.VerifyParamsOnDevice(disk, &p.params, {}, abort, 0, v1, v2));
    EXPECT_EQ(v1, kCopyValid);
    EXPECT_EQ(v2, kCopyAbsent);
  }
}

TEST(FatModule, RecordOperations) {
  FatModule fat;
  FatParams a = FatParamsFromBoot(LoadImage("local/fat16.img.xz").data(), kCopyAbsent, kCopyValid, 0, 0);
  ASSERT_EQ(a.totalSectors, 16384);
  // The lower bound becomes 8192000 bytes, just under the volume's 8388608, which leaves room for
  // totals that differ yet stay within bounds.
  a.minSizeBytes = 16000 * kSector;

  FatParams b = a;
  EXPECT_TRUE(fat.MergeParams(a, b, true));
  // 16100 sectors are 8243200 bytes, above the lower bound, so only the comparison of totals can
  // tell the records apart.
  b.totalSectors = 16100;
  EXPECT_TRUE(fat.MergeParams(a, b, false));
  EXPECT_FALSE(fat.MergeParams(a, b, true));
  // 7680000 bytes against a bound of 8192000; the record is refused although totals are not
  // compared.
  b.totalSectors = 15000;  // below a's smallest size
  EXPECT_FALSE(fat.MergeParams(a, b, false));
  b = a;
  // A 512-byte sector holds 16 entries. The extra one needs a new sector only because the entries
  // already fill whole sectors; otherwise the records would still match.
  b.rootEntries = a.rootEntries + 1;  // one root sector more
  EXPECT_FALSE(fat.MergeParams(a, b, false));
  b = a;
  b.volumeStart += kSector;
  EXPECT_FALSE(fat.MergeParams(a, b, false));

  // A size outside the bounds leaves the total alone.
  FatParams c = a;
  // 10240000 bytes lie above the upper bound that FatParamsFromBoot gave the record, while the
  // 8294400 bytes tried next lie within it.
  fat.SetParam(c, true, false, false, 20000 * int64_t(kSector), kCopyAbsent);
  EXPECT_EQ(c.totalSectors, 16384);
  fat.SetParam(c, true, false, false, 16200 * int64_t(kSector), kCopyAbsent);
  EXPECT_EQ(c.totalSectors, 16200);
  fat.SetParam(c, false, true, false, 0, kCopyCorrected);
  EXPECT_EQ(c.primaryVerdict, kCopyCorrected);
  // Here value is the position of the backup, not a size, and the total stays as it was.
  fat.SetParam(c, false, false, true, 6 * kSector, kCopyValid);
  EXPECT_EQ(c.backupVerdict, kCopyValid);
  EXPECT_EQ(c.backupPosition, 6 * kSector);

  // The class is kFsRaw here and for the FAT32 record below, so the differing answers come from
  // the record's type alone.
  EXPECT_FALSE(fat.HasBackupRecord(kFsRaw, &a));
  FatParams fat32 = a;
  fat32.fatType = kFatType32;
  EXPECT_TRUE(fat.HasBackupRecord(kFsRaw, &fat32));
  EXPECT_TRUE(fat.HasBackupRecord(kFsFat, kNoRecord));
  // Without a record the class decides, and the FAT16 class is not kFsFat.
  EXPECT_FALSE(fat.HasBackupRecord(kFsClassFat16Mbr, kNoRecord));
}

TEST(FatModule, SavedRecordsKeepNoStatistics) {
  FatModule fat;
  fat.record = FatParamsFromBoot(LoadImage("local/fat16.img.xz").data(), kCopyAbsent, kCopyValid, 0, 0);
  // Nonzero values, so the check for zeros below would fail if the statistics reached the blob.
  fat.record.fatStats[0] = {100, 5, 7, 0, 100, 1, 42};
  SavedParams blob;
  ASSERT_TRUE(fat.FsModuleSaveParams(kFsFat, &fat.record, blob));
  ASSERT_EQ(blob.data.size(), kFatParamsBytes);
  // The statistics and the reserved bytes fill the record from byte 100 to its end.
  EXPECT_TRUE(std::all_of(blob.data.begin() + 100, blob.data.end(), [](uint8_t v) { return v == 0; }));

  FatModule other;
  ASSERT_TRUE(other.FsModuleLoadParams(blob));
  EXPECT_EQ(other.record.totalSectors, fat.record.totalSectors);
  // The blob held 0 here, so this value can only come from the load.
  EXPECT_EQ(other.record.fatStats[0].changeSequence, 0xFFFFFFFFu) << "stale";
  // Cuts the blob to the part before the statistics; a record of the wrong length must be refused
  // as a whole.
  blob.data.resize(100);
  EXPECT_FALSE(other.FsModuleLoadParams(blob));
}

TEST(FatModule, RecordsOfBootSectorsTheEditorShows) {
  const std::vector<uint8_t> fat32 = LoadImage("local/fat32.img.xz");
  const std::vector<uint8_t> ex = LoadImage("local/exfat.img.xz");
  ASSERT_FALSE(fat32.empty() || ex.empty());
  DeviceObject device;
  device.blockSize = kSector;
  FatModule fat;
  ExfatModule exfat;
  FatParams p;
  // Refused for its view type, before the bytes are looked at.
  EXPECT_FALSE(fat.ParamsFromSector(device, kExfatKindBoot, 0, nullptr, ex.data(), kSector, kFsOk, &p));
  // Neither data nor record is given: this asks only whether the view type is handled.
  EXPECT_TRUE(fat.ParamsFromSector(device, kFatKindBackup32, 0, nullptr, nullptr, 0, kFsOk, kNoRecord));
  // The position is independent of where the bytes sit in the image. It places the copy at
  // 1051648, as if the volume began 1 MiB into the device.
  ASSERT_TRUE(fat.ParamsFromSector(device, kFatKindBackup32, 6 * kSector + 1 * 1048576, nullptr,
                                   fat32.data() + 6 * kSector, kSector, kFsOk, &p));
  EXPECT_EQ(p.volumeStart, 1048576);
  EXPECT_EQ(p.backupPosition, 6 * kSector + 1048576);
  EXPECT_EQ(p.backupVerdict, kCopyValid);
  EXPECT_EQ(p.primaryVerdict, kCopyAbsent);
  // Twelve sectors back from byte 6144 is the start of the device.
  ASSERT_TRUE(exfat.ParamsFromSector(device, kExfatKindBackup, 12 * kSector, nullptr, ex.data() + 12 * kSector,
                                     kSector, kFsOk, &p));
  EXPECT_EQ(p.volumeStart, 0);
  EXPECT_EQ(p.fatType, kFatTypeExfat);
  EXPECT_EQ(p.backupVerdict, kCopyValid);
}

std::string Narrow(const char16_t* s, int n) { return test::Utf8(s, n); }

// The partition list of the real disks names their FAT and exFAT volumes
// with their labels, as the partitions window shows them.
TEST(FatModule, ThePartitionListNamesTheVolumes) {
  FatModule fat;
  ExfatModule exfat;
  // Declared after the modules, so both registrations end before the modules they point to are
  // destroyed.
  test::ScopedFsModule a(kFsFat, &fat);
  test::ScopedFsModule b(kFsExfat, &exfat);
  struct Case {
    const char* image;
    int64_t sector;
    FsTypeCode type;
    const char* label;
  } const cases[] = {
      {"local/mbr-disk.img.xz", 2048, kFsFat, "MBR-FAT16"},
      {"local/mbr-disk.img.xz", 55296, kFsExfat, "MBR-EXFAT"},
      {"local/gpt-disk.img.xz", 2048, kFsFat, "GPT-ESP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " at " + std::to_string(c.sector));
    MemoryDisk disk(LoadImage(c.image));
    PartitionList* list = DevEnsurePartList(disk);
    ASSERT_TRUE(list);
    uint8_t abort = 0;
    PartListSearch(*list, kSearchBasic, false, abort);
    const PartitionModel& m = list->model;
    const PartitionRecord* found = nullptr;
    // A start alone is not enough, the record must also carry a volume. If several match, the last
    // in tree order is kept.
    for (int32_t i : m.treeOrder)
      if (m.records[i].start == c.sector * int64_t(kSector) && PartHasVolume(m.records[i])) found = &m.records[i];
    ASSERT_NE(found, nullptr);
    // Type, label and verdict are read from the list's own record, so they show what the search
    // stored there rather than what a direct call to the module returns.
    EXPECT_EQ(PartFsType(m, *found), c.type);
    EXPECT_EQ(Narrow(found->volume.name, found->volume.nameLength), c.label);
    EXPECT_TRUE(CopyStateValid(found->volume.match.primary));
  }
}

}  // namespace
}  // namespace zova
