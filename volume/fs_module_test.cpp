/*
 * Tests the untyped module base, the guarded wrappers around it and the partition search that
 * probes registered modules. SmallModule carries a four-byte record through save, load, scan
 * result and dialog, and counts calls, so that a refused wrapper shows up as an unchanged count.
 * CountingModule and the descriptors made from its facts stand in for real file systems:
 * FsDescriptorsInstall builds and registers them, the search shows them sectors of a disk in
 * memory, and the volumes they recognise end up in the partition list. The registry is shared by
 * the process, so the last test empties what it filled.
 */
#include "volume/fs_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/endian.h"
#include "device/device.h"
#include "partition/model.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_disk.h"
#include "volume/fs_descriptor.h"
#include "volume/sector_range_reader.h"
#include "volume/stand_in_fs_test_support.h"

namespace zova {
namespace {

TEST(FsModuleTest, TheBaseAnswersEveryQuestionWithItsDefault) {
  FsModule m;
  EXPECT_EQ(m.enabled, 1);
  EXPECT_EQ(m.params, nullptr);
  EXPECT_EQ(m.paramsSize, 0u);
  EXPECT_EQ(m.scanKind, 0);
  EXPECT_TRUE(m.HasBackupRecord(0, nullptr));
  // FsModule merges even without records; modules built on FsModuleFor refuse that when called
  // through the untyped form.
  EXPECT_TRUE(m.MergeParams(nullptr, nullptr, true));
  EXPECT_TRUE(m.IsUsable(nullptr, false));
  EXPECT_FALSE(m.SameVolume(nullptr, nullptr));
  DeviceObject device;
  EXPECT_FALSE(m.ParamsFromSector(device, 11, 0, nullptr, nullptr, 0, kFsOk, nullptr));
  VolumeProbe probe;
  probe.bytesNeeded = 77;
  EXPECT_FALSE(m.ProbeBootRecord(nullptr, 0, nullptr, probe, kProbeSlotPrimary, 512, 0, kDevOk));
  EXPECT_EQ(probe.bytesNeeded, 0u);
  ParamsEdit edit{true, true, 1, 2};
  EXPECT_FALSE(m.EditParamsDialog(nullptr, true, device, nullptr, edit));
  EXPECT_FALSE(edit.search);
  EXPECT_FALSE(edit.changed);
  EXPECT_EQ(m.CreateReader(device, nullptr), nullptr);
  EXPECT_FALSE(m.ParamsFromScanResult(device, nullptr, false, 0, false, nullptr));
  char16_t label[4] = {u'x', u'x'};
  bool own = true;
  uint8_t abort = 0;
  test::MemoryDisk disk(std::vector<uint8_t>(4096));
  EXPECT_LT(m.GetVolumeLabel(disk, nullptr, 0, abort, own, label, 4), 0);
  EXPECT_EQ(label[0], 0);
  // HeaderOffset reports 0 and leaves the first locator entry at its 5, so a value the caller put
  // there survives the base's answer.
  std::array<int64_t, 2> locator = {5, 6};
  EXPECT_EQ(m.HeaderOffset(nullptr, 0, locator), 0);
  EXPECT_EQ(locator[0], 5);
}

TEST(FsModuleTest, LookUpsOutsideTheTypesFindNothing) {
  for (FsTypeCode t : {-1, 0, 10, 1000}) {
    EXPECT_EQ(FsModuleByType(t), nullptr) << t;
    EXPECT_EQ(FsModuleOf(t), nullptr) << t;
    EXPECT_EQ(FsDescriptorOf(t), nullptr) << t;
    EXPECT_EQ(FsFactsOf(t), nullptr) << t;
  }
  EXPECT_EQ(FsModuleScanKind(7), 0);
  EXPECT_EQ(FsVolumeMakerOf(-1), nullptr);
  EXPECT_NE(FsVolumeMakerOf(kFsRaw), nullptr) << "the raw signatures' volume";
}

// A module with a record of four bytes.
class SmallModule : public FsModule {
 public:
  // Save, load and the scan wrapper go by params and paramsSize, so both have to describe the same
  // member.
  SmallModule() {
    paramsSize = sizeof record;
    params = &record;
  }
  bool ParamsFromScanResult(DeviceObject&, ScanModule*, bool, int32_t volumeIndex, bool, void* r) override {
    ++scanCalls;
    // r has to hold at least the four bytes of volumeIndex; the number stored lets a test see
    // which result was opened.
    std::memcpy(r, &volumeIndex, sizeof volumeIndex);
    return volumeIndex >= 0;
  }
  bool EditParamsDialog(View*, bool show, DeviceObject&, void*, ParamsEdit& edit) override {
    ++dialogCalls;
    // Echoes show, so a test can tell from changed that the wrapper passed the flag through.
    edit.changed = show;
    return true;
  }
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const void*) override {
    return std::make_unique<SectorRangeReader>(&device);
  }
  int32_t record = 0;
  int scanCalls = 0;
  int dialogCalls = 0;
};

TEST(FsModuleTest, SavedParametersComeBackOnlyWithTheirSize) {
  SmallModule m;
  m.record = 0x11223344;
  SavedParams blob;
  ASSERT_TRUE(m.FsModuleSaveParams(test::kStandInFs, m.params, blob));
  EXPECT_EQ(blob.type, test::kStandInFs);
  EXPECT_EQ(blob.data.size(), 4u);
  // Zeroed first, so that the value expected below can only come from the blob.
  m.record = 0;
  ASSERT_TRUE(m.FsModuleLoadParams(blob));
  EXPECT_EQ(m.record, 0x11223344);
  // Five bytes against a paramsSize of 4: the load has to refuse before it touches the record,
  // which stays 5.
  blob.data.push_back(0);
  m.record = 5;
  EXPECT_FALSE(m.FsModuleLoadParams(blob));
  EXPECT_EQ(m.record, 5);
  FsModule base;
  // Both sizes are 0 here, so a matching size alone is not enough: a module without a record loads
  // nothing.
  EXPECT_FALSE(base.FsModuleLoadParams(SavedParams{}));
}

TEST(FsModuleTest, TheWrappersRunInsideTheGuardedRunnerAndNotWhileBusy) {
  SmallModule m;
  DeviceObject device;
  device.blockSize = 512;
  std::unique_ptr<FsReader> reader = FsModuleCreateReader(m, device, m.params);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->device, &device);
  ParamsEdit edit;
  EXPECT_TRUE(FsModuleEditParams(m, true, device, m.params, edit));
  EXPECT_TRUE(edit.changed);
  bool changed = false;
  // Result 3 goes into the module's record, then the dialog runs and sets changed, which takes
  // dialogCalls from 1 to 2.
  EXPECT_TRUE(FsModuleOpenScanResult(m, device, nullptr, false, 3, true, changed));
  EXPECT_EQ(m.record, 3);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(FsModuleOpenScanResult(m, device, nullptr, false, -1, true, changed));
  EXPECT_EQ(m.dialogCalls, 2);  // a scan result that gives nothing opens no dialog
  // A busy device runs nothing.
  device.busy = 1;
  EXPECT_EQ(FsModuleCreateReader(m, device, m.params), nullptr);
  EXPECT_FALSE(FsModuleEditParams(m, true, device, m.params, edit));
  EXPECT_FALSE(FsModuleOpenScanResult(m, device, nullptr, false, 3, true, changed));
  EXPECT_EQ(m.dialogCalls, 2);
  // Two scan calls, for results 3 and -1 above; the busy device added none.
  EXPECT_EQ(m.scanCalls, 2);
  // A module without a record does not touch the device.
  device.busy = 0;
  FsModule base;
  EXPECT_FALSE(FsModuleOpenScanResult(base, device, nullptr, false, 3, true, changed));
}

// Three stand-ins: a boot record at the volume's start, a header 1 KiB in
// that is only counted, and a superblock 64 KiB in.
constexpr FsTypeCode kBootFs = test::kStandInFs;
constexpr FsTypeCode kCountedFs = test::kStandInFs + 1;
constexpr FsTypeCode kSuperblockFs = test::kStandInFs + 2;
constexpr int64_t kSuperblockOffset = 65536;

// A module that counts the boot records it is shown, and recognises
// "ZOVATEST" at byte 3 as a volume of 1 MiB.
class CountingModule : public FsModule {
 public:
  // Keeps a pointer to f, so the facts must outlive the module; the constexpr facts below last for
  // the whole run.
  explicit CountingModule(const FsFacts& f) : type(f.type) {
    facts = &f;
    paramsSize = f.paramsSize;
    scanKind = f.scanKind;
  }
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void* record, VolumeProbe& p, int slot, uint32_t,
                       int64_t position, DevStatus) override {
    // Counted before any check, so kCountedFs, which recognises nothing, still shows that it was
    // probed.
    ++probes;
    if (type == kSuperblockFs) return SuperblockProbe(b, count, p, slot, position);
    // The count test stands before memcmp so that a short sector is not read past its end.
    if (type != kBootFs || count < 512 || slot != kProbeSlotPrimary || std::memcmp(b + 3, "ZOVATEST", 8) != 0)
      return false;
    p.fsType = type;
    p.bytesPerSector = 512;
    p.start = position;
    p.size = 1024 * 1024;
    p.primary = kCopyValid;
    // Fills all paramsSize bytes, 160 for kBootFs, so that the search test can check the last one,
    // byte 159.
    if (record) std::memset(record, 0x5A, paramsSize);
    return true;
  }
  // A superblock of 4096 bytes with "_BHRfS_M" at byte 64 and "END" at its
  // end: the first 512 bytes only ask for the whole.
  bool SuperblockProbe(const uint8_t* b, uint32_t count, VolumeProbe& p, int slot, int64_t position) {
    // Set before the checks, as the refusal of a 512-byte read has to carry the request back to
    // the search.
    p.bytesNeeded = 4096;
    if (slot != kProbeSlotPrimary || std::memcmp(b + 64, "_BHRfS_M", 8) != 0 || count < 4096) return false;
    // Reads bytes 4093 to 4095, which the count test above makes sure are there.
    if (std::memcmp(b + 4093, "END", 3) != 0) return false;
    p.fsType = type;
    // Steps back from the superblock to the volume's start: found at 65536, it gives 0.
    p.start = position - kSuperblockOffset;
    p.size = 1024 * 1024;
    p.primary = kCopyValid;
    return true;
  }
  FsTypeCode type;
  int probes = 0;
};

constexpr FsFacts kCountingBoot = {
    .type = kBootFs, .name = "Boot", .scanKind = 2, .paramsSize = 160, .bootSignature = true};
constexpr FsFacts kCountingOther = {
    .type = kCountedFs, .name = "Counted", .scanKind = 4, .paramsSize = 184, .headerOffset = 1024};
constexpr FsFacts kCountingSuper = {
    .type = kSuperblockFs, .name = "Superblock", .scanKind = 9, .paramsSize = 2744, .headerOffset = kSuperblockOffset};
// Each maker passes the same facts as its own entry, so the module's type agrees with the type it
// is registered under.
constexpr FsDescriptor kCountingDescriptors[] = {
    {.facts = &kCountingBoot, .makeModule = []() -> std::unique_ptr<FsModule> {
       return std::make_unique<CountingModule>(kCountingBoot);
     }},
    {.facts = &kCountingOther, .makeModule = []() -> std::unique_ptr<FsModule> {
       return std::make_unique<CountingModule>(kCountingOther);
     }},
    {.facts = &kCountingSuper, .makeModule = []() -> std::unique_ptr<FsModule> {
       return std::make_unique<CountingModule>(kCountingSuper);
     }},
};
constexpr const FsDescriptor* kCounting[] = {&kCountingDescriptors[0], &kCountingDescriptors[1],
                                             &kCountingDescriptors[2]};

TEST(FsDescriptorTest, TheSearchProbesEveryBuiltModule) {
  FsDescriptorsInstall(kCounting);
  FsModule* bootModule = FsModuleOf(kBootFs);
  ASSERT_NE(bootModule, nullptr);
  EXPECT_EQ(FsModuleByType(kBootFs), bootModule);
  EXPECT_EQ(FsModuleScanKind(kBootFs), 2);
  EXPECT_EQ(FsFactsOf(kCountedFs), &kCountingOther);
  EXPECT_EQ(FsFactsOfScanKind(9), &kCountingSuper);
  EXPECT_EQ(FsFactsOfScanKind(0), nullptr);
  EXPECT_EQ(FsDescriptorOf(kCountedFs), &kCountingDescriptors[1]);
  EXPECT_EQ(FsModuleOf(kSuperblockFs + 1), nullptr);
  FsDescriptorsInstall(kCounting);  // built once
  EXPECT_EQ(FsModuleOf(kBootFs), bootModule);

  // A disk without tables holding one volume at 2 MiB.
  std::vector<uint8_t> bytes(8 * 1024 * 1024, 0);
  uint8_t* boot = bytes.data() + 2 * 1024 * 1024;
  std::memcpy(boot + 3, "ZOVATEST", 8);
  // Completes the boot sector, as kCountingBoot sets bootSignature.
  boot[510] = 0x55;
  boot[511] = 0xAA;
  // And one at byte 0 whose superblock lies at its header offset.
  uint8_t* super = bytes.data() + kSuperblockOffset;
  std::memcpy(super + 64, "_BHRfS_M", 8);
  std::memcpy(super + 4093, "END", 3);
  test::MemoryDisk disk(std::move(bytes));
  PartitionList& list = *DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  list.model.requestedMode = kSearchExtended;
  PartListSearch(list, kSearchExtended, true, abort);
  // The cast holds because these three types were built by the makers above, each a
  // CountingModule.
  for (FsTypeCode t : {kBootFs, kCountedFs, kSuperblockFs})
    EXPECT_GT(static_cast<CountingModule*>(FsModuleOf(t))->probes, 0) << t;
  // The volume is in the model with the record the module filled.
  const PartitionRecord* found = nullptr;
  for (const PartitionRecord& r : list.model.records)
    if (r.start == 2 * 1024 * 1024 && r.volume.match.fsType == kBootFs && PartHasVolume(r)) found = &r;
  ASSERT_NE(found, nullptr);
  const VolumeEntry& entry = list.model.volumes.at(size_t(found->volume.volumeIndex));
  ASSERT_EQ(entry.paramsSize, 160u);
  EXPECT_EQ(static_cast<const uint8_t*>(entry.params)[159], 0x5A);
  // A module that asks for more than the first sector gets the rest of its
  // record, and the position of what it is shown.
  bool deep = false;
  // A start of 0 comes out only if the module was shown position 65536, as it subtracts its header
  // offset.
  for (const PartitionRecord& r : list.model.records)
    deep |= r.start == 0 && r.volume.match.fsType == kSuperblockFs && PartHasVolume(r);
  EXPECT_TRUE(deep);
  // The registry outlives this test, and others look types up expecting no module.
  for (FsTypeCode t = kFsRaw + 1; t <= kFsLastModule; ++t) FsModuleRegister(t, nullptr);
}

}  // namespace
}  // namespace zova
