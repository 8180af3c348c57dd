/*
 * Judges FAT and exFAT boot sectors, turns them into FatParams records, and works from those
 * records to compare volumes, read labels, check the root and create a reader. A sector comes in
 * through a probe, which also fills a VolumeProbe, or through a sector view; both paths work back
 * from a backup copy to the start of its volume. The verdict goes to the copy that was judged, and
 * the other copy is marked kCopyAbsent. ExfatModule overrides the steps that depend on the boot
 * sector layout and inherits the rest, so comparison, size changes, saving and the reader are
 * common to both.
 */
#include "fs/fat/fat_module.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/endian.h"
#include "fs/fat/exfat_boot.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_device_source.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/fat_label.h"
#include "fs/fat/fat_reader_nav.h"
#include "fs/fat/fat_verify.h"

namespace zova {
namespace {

// The FAT32 backup boot sector lies this many sectors into the volume.
constexpr int64_t kFat32BackupSector = 6;
constexpr uint32_t kStaleStats = 0xFFFFFFFF;

// The 16-bit count wins unless it is 0, and the 32-bit field is read then. A volume of 16384
// sectors fits the small field; one of 65536 sectors does not and needs the large one.
uint32_t TotalSectorsOf(const uint8_t* b) {
  const uint16_t small = LoadLe16(b + fat_boot::kTotalSectors16);
  return small ? small : LoadLe32(b + fat_boot::kTotalSectors32);
}

// Rounds the 32-byte entries up to whole sectors: with 512-byte sectors, 512 entries take 32
// sectors and 513 take 33. bytesPerSector must not be 0.
uint64_t RootDirSectors(const FatParams& p, uint32_t bytesPerSector) {
  return (uint64_t(p.rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
}

bool IsFat1216(const FatParams& p) { return p.fatType == kFatType12 || p.fatType == kFatType16; }

// Returns -1 without a record or without room in out; otherwise the result of the label reader is
// passed on.
int LabelOf(bool exfat, PartDevice& device, const FatParams* params, int32_t changeSetId, uint8_t& abort,
            bool& ownLabel, char16_t* out, int capacity) {
  ownLabel = false;
  // Done before the checks below, so a caller with a buffer gets an empty string even when the
  // record is null.
  if (out && capacity > 0) out[0] = 0;
  if (!params || !out || capacity <= 0) return -1;
  PartDeviceSource source(device, changeSetId);
  bool aborted = abort != 0;
  const FatParams& p = *params;
  const int n = exfat ? ExfatVolumeLabel(source, p, kIoNone, aborted, out, capacity)
                      : FatVolumeLabel(source, p, kIoNone, aborted, out, capacity);
  // The flag is raised here but not cleared, so an abort set before the call survives it.
  if (aborted) abort = 1;
  return n;
}

}  // namespace

// Not symmetric: the size bounds come from a and the size tested against them from b, so swapping
// the arguments can change the answer.
bool FatSameParams(const FatParams& a, const FatParams& b, bool compareTotals) {
  if (a.volumeStart != b.volumeStart || a.fatType != b.fatType || a.bytesPerSector != b.bytesPerSector ||
      a.sectorsPerCluster != b.sectorsPerCluster || a.reservedSectors != b.reservedSectors ||
      a.fatCount != b.fatCount || a.sectorsPerFat != b.sectorsPerFat || a.rootCluster != b.rootCluster)
    return false;
  // Both sector sizes are equal by now; a zero must stop here because RootDirSectors divides by
  // it.
  if (a.bytesPerSector == 0) return false;
  // Sectors are compared, not entries: with 512-byte sectors, 497 and 512 entries both fill 32
  // sectors and count as the same root region.
  if (IsFat1216(a) && RootDirSectors(a, a.bytesPerSector) != RootDirSectors(b, a.bytesPerSector)) return false;
  if (compareTotals && a.totalSectors != b.totalSectors) return false;
  // A negative total is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned count.
  const int64_t size = FatSectorsToBytes(b.bytesPerSector, uint64_t(std::max<int64_t>(b.totalSectors, 0)));
  return size >= a.minSizeBytes && size <= a.maxSizeBytes;
}

// The meaning of value depends on the flags: a size in bytes for sizeChanged, the byte position of
// the backup for backupChanged. With primaryChanged alone it is ignored.
void FatSetParam(FatParams& p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                 CopyState rating) {
  // A size outside the bounds is dropped without notice to the caller. The division discards a
  // partial sector, and the test of bytesPerSector keeps it from dividing by 0.
  if (sizeChanged && p.bytesPerSector && value >= p.minSizeBytes && value <= p.maxSizeBytes)
    p.totalSectors = value / p.bytesPerSector;
  if (primaryChanged) p.primaryVerdict = rating;
  if (backupChanged) {
    p.backupVerdict = rating;
    p.backupPosition = value;
  }
}

FatModule::FatModule() {
  facts = &kFatFacts;
  enabled = 0;
  scanKind = kFatScanKind;
}

bool FatModule::FsModuleLoadParams(const SavedParams& blob) {
  if (!FsModule::FsModuleLoadParams(blob)) return false;
  // Set after the base call, because that call fills record from the blob.
  record.fatStats[0].changeSequence = kStaleStats;
  return true;
}

// The statistics and the reserved bytes after them.
void FatModule::LeaveOutOfSave(FatParams& saved) {
  std::fill(std::begin(saved.fatStats), std::end(saved.fatStats), FatTableTestStats{});
  std::fill(std::begin(saved.reserved), std::end(saved.reserved), uint8_t(0));
}

// The MBR class alone cannot tell type 0Bh/0Ch from 01h/04h: FAT32 is taken
// for the FAT class.
bool FatModule::HasBackupRecord(FsTypeCode mbrClass, const FatParams* p) {
  // A record decides by its own type; the MBR class counts only when there is none.
  if (p) return p->fatType == kFatType32 || p->fatType == kFatTypeExfat;
  return mbrClass == kFsFat;
}

bool FatModule::MergeParams(const FatParams& a, const FatParams& b, bool compareTotals) {
  return FatSameParams(a, b, compareTotals);
}

void FatModule::SetParam(FatParams& p, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                         CopyState rating) {
  FatSetParam(p, sizeChanged, primaryChanged, backupChanged, value, rating);
}

int FatModule::GetVolumeLabel(PartDevice& device, const FatParams* p, int32_t changeSetId, uint8_t& abort,
                              bool& ownLabel, char16_t* out, int capacity) {
  return LabelOf(false, device, p, changeSetId, abort, ownLabel, out, capacity);
}

bool FatModule::ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t*,
                                 const uint8_t* data, int32_t count, FsStatus, FatParams* out) {
  if (viewType != kFatKindBoot16 && viewType != kFatKindBoot32 && viewType != kFatKindBackup32) return false;
  // A null record asks just whether the view type is handled, so this comes before the data
  // checks: such a caller may have no data.
  if (!out) return true;
  if (!data || count < int32_t(kFatProbeBytes)) return false;
  bool fat32Layout = false;
  // The verdict does not decide the result. A sector judged invalid still gives a record, with the
  // verdict stored in it.
  const CopyState verdict = FatBootSectorTest(data, device.blockSize, fat32Layout);
  FatParams& p = *out;
  if (viewType == kFatKindBackup32) {
    // Steps back six sectors of the size the boot sector itself states: a copy at byte 1051648
    // with 512-byte sectors gives a start of 1048576.
    const int64_t start = position - kFat32BackupSector * LoadLe16(data + fat_boot::kBytesPerSector);
    p = FatParamsFromBoot(data, verdict, kCopyAbsent, position, start);
  } else {
    p = FatParamsFromBoot(data, kCopyAbsent, verdict, 0, position);
  }
  return true;
}

bool FatModule::ProbeBootRecord(const uint8_t* b, uint32_t count, FatParams* out, VolumeProbe& probe, int copySlot,
                                uint32_t sectorSize, int64_t position, DevStatus) {
  // Cleared first, so a refused sector leaves 0 here.
  probe.bytesNeeded = 0;
  if (!b || count < kFatProbeBytes) return false;
  bool fat32Layout = false;
  const CopyState verdict = FatBootSectorTest(b, sectorSize, fat32Layout);
  const bool atStart = copySlot == kProbeSlotPrimary;
  // A sector in the copy slot must have the FAT32 layout, since FAT12/16 keep no backup boot
  // sector.
  if (!CopyStateValid(verdict) || (!atStart && !fat32Layout)) return false;
  probe.bytesNeeded = kFatProbeBytes;
  probe.primary = atStart ? verdict : kCopyAbsent;
  probe.copy = atStart ? kCopyAbsent : verdict;
  probe.bytesPerSector = LoadLe16(b + fat_boot::kBytesPerSector);
  // The distance to the backup is read from the sector, so one field serves both ways: with 6 and
  // 512-byte sectors, a primary at 0 puts the copy at 3072, and a copy at 3072 puts the start at
  // 0.
  const int64_t backupOffset = int64_t(LoadLe16(b + fat_boot::kBackupBootSector)) * probe.bytesPerSector;
  probe.start = atStart ? position : position - backupOffset;
  probe.copyPosition = atStart ? (fat32Layout ? position + backupOffset : 0) : position;
  probe.size = int64_t(TotalSectorsOf(b)) * probe.bytesPerSector;
  probe.fsType = kFsFat;
  probe.variantName = fat32Layout ? "FAT32" : "FAT";
  probe.recordKind = !fat32Layout ? kFatKindBoot16 : atStart ? kFatKindBoot32 : kFatKindBackup32;
  // Takes the backup verdict before the primary one, and reuses the probe's values so that record
  // and probe agree.
  if (out) *out = FatParamsFromBoot(b, probe.copy, probe.primary, probe.copyPosition, probe.start);
  return true;
}

bool FatModule::VerifyParamsOnDevice(PartDevice& device, FatParams* p, const VolumeAdder&, uint8_t&,
                                     int32_t changeSetId, CopyState& v1, CopyState& v2) {
  if (!p) return false;
  PartDeviceSource source(device, changeSetId);
  v1 = FatVerifyRoot(source, *p, kIoNone);
  // Only the root is checked, so there is no second verdict and the result rests on v1.
  v2 = kCopyAbsent;
  return CopyStateValid(v1);
}

std::unique_ptr<FsReader> FatModule::CreateReader(DeviceObject& device, const FatParams* p) {
  if (!p) return nullptr;
  return std::make_unique<FatReaderNav>(&device, *p);
}

// Runs after the FatModule constructor, so facts and scanKind are replaced while enabled keeps the
// 0 set there.
ExfatModule::ExfatModule() {
  facts = &kExfatFacts;
  scanKind = kExfatScanKind;
}

int ExfatModule::GetVolumeLabel(PartDevice& device, const FatParams* p, int32_t changeSetId, uint8_t& abort,
                                bool& ownLabel, char16_t* out, int capacity) {
  return LabelOf(true, device, p, changeSetId, abort, ownLabel, out, capacity);
}

bool ExfatModule::ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t*,
                                   const uint8_t* data, int32_t count, FsStatus, FatParams* out) {
  if (viewType != kExfatKindBoot && viewType != kExfatKindBackup) return false;
  if (!out) return true;
  if (!data || count < int32_t(kFatProbeBytes)) return false;
  const CopyState verdict = ExfatBootSectorTest(data, device.blockSize);
  FatParams& p = *out;
  if (viewType == kExfatKindBackup) {
    // The device's block size stands in when the sector yields no size; a 0 would make the copy's
    // own position the volume start.
    const uint32_t sector = ExfatBytesPerSector(data) ? ExfatBytesPerSector(data) : device.blockSize;
    p = ExfatParamsFromBoot(data, verdict, kCopyAbsent, position, position - int64_t(kExfatBackupBootSector) * sector);
  } else {
    p = ExfatParamsFromBoot(data, kCopyAbsent, verdict, 0, position);
  }
  return true;
}

bool ExfatModule::ProbeBootRecord(const uint8_t* b, uint32_t count, FatParams* out, VolumeProbe& probe, int copySlot,
                                  uint32_t sectorSize, int64_t position, DevStatus) {
  // Resets the whole probe, so nothing from an earlier probe remains after a refusal.
  probe = VolumeProbe{};
  if (!b || count < kFatProbeBytes) return false;
  const CopyState verdict = ExfatBootSectorTest(b, sectorSize);
  if (!CopyStateValid(verdict)) return false;
  const bool atStart = copySlot == kProbeSlotPrimary;
  probe.fsType = kFsExfat;
  probe.primary = atStart ? verdict : kCopyAbsent;
  probe.copy = atStart ? kCopyAbsent : verdict;
  const uint32_t bps = ExfatBytesPerSector(b);
  probe.bytesPerSector = int32_t(bps ? bps : sectorSize);
  const int64_t backupOffset = int64_t(kExfatBackupBootSector) * probe.bytesPerSector;
  probe.start = atStart ? position : position - backupOffset;
  // The backup lies at a fixed sector number, so a primary always yields a copy position: 12
  // sectors of 512 bytes put it 6144 bytes after the start.
  probe.copyPosition = atStart ? position + backupOffset : position;
  probe.size = int64_t(LoadLe64(b + exfat_boot::kVolumeLength)) * probe.bytesPerSector;
  probe.recordKind = atStart ? kExfatKindBoot : kExfatKindBackup;
  probe.bytesNeeded = kFatProbeBytes;
  if (out) *out = ExfatParamsFromBoot(b, probe.copy, probe.primary, probe.copyPosition, probe.start);
  return true;
}

bool ExfatModule::VerifyParamsOnDevice(PartDevice& device, FatParams* p, const VolumeAdder&, uint8_t&,
                                       int32_t changeSetId, CopyState& v1, CopyState& v2) {
  if (!p) return false;
  PartDeviceSource source(device, changeSetId);
  v1 = ExfatVerifyRoot(source, *p, kIoNone);
  v2 = kCopyAbsent;
  return CopyStateValid(v1);
}

bool FatModule::ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool, int32_t volumeIndex, bool,
                                     FatParams* out) {
  // Without a target the result goes into the module's own record; the exFAT override does the
  // same.
  return FatParamsFromScanResult(device, scan, volumeIndex, out ? *out : record);
}

bool ExfatModule::ParamsFromScanResult(DeviceObject&, ScanModule* scan, bool, int32_t volumeIndex, bool,
                                       FatParams* out) {
  return ExfatParamsFromScanResult(scan, volumeIndex, out ? *out : record);
}

}  // namespace zova
