#include "scan/scan_params.h"

#include <algorithm>

#include "partition/model.h"
#include "volume/fs_module.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
// A range this large is worth a closer look at where its volumes lie.
constexpr int64_t kLargeRange = 60'000'000'000;
constexpr int64_t kVeryLargeRange = int64_t(80) << 32;
// Volumes at most this share of a large range do not count for the advice.
constexpr int64_t kSmallVolumeShare = 256;
// Unused space of this share of the range before, between or behind the
// volumes makes jumping worthwhile.
constexpr int64_t kFreeShare = 8;
// A small FAT volume on a much larger disk or range (a boot or service
// partition) says little about the rest.
constexpr int64_t kSmallFatBytes = 1'048'576'000;
constexpr int64_t kSmallFatDiskShare = 10;
constexpr int64_t kSmallFatRangeShare = 4;
constexpr int64_t kSmallDiskBytes = 20 * kGiB;
constexpr int64_t kRemovableFatUpTo = 64 * kGiB;
constexpr int64_t kRemovableExfatFrom = 24 * kGiB;
constexpr int64_t kNtfsDiskFrom = 32 * kGiB;

constexpr uint32_t Bit(int32_t kind) { return 1u << kind; }
constexpr uint32_t kEveryFsKind = Bit(kScanKindNtfs) | Bit(kScanKindFat) | Bit(kScanKindExfat) | Bit(kScanKindExt) |
                                  Bit(kScanKindHfs) | Bit(kScanKindRefs) | Bit(kScanKindApfs) | Bit(kScanKindBtrfs);

constexpr int64_t kFrequencyCounts[kAutosaveFrequencies] = {10000, 1000, 100, 20};

bool HasVolumes(const PartitionList* list) {
  if (!list) return false;
  return std::any_of(list->model.records.begin(), list->model.records.end(),
                     [](const PartitionRecord& r) { return PartHasVolume(r); });
}

// Removable media behind the ATA ports, the BIOS or ASPI: cards and sticks,
// formatted FAT or exFAT by their makers.
bool IsRemovableUnit(const DeviceDescriptor& d) {
  const bool physical = d.interface == DevInterface::Ata || d.interface == DevInterface::Bios ||
                        d.interface == DevInterface::Aspi;
  return physical && !DescIsHardDisk(d) && !DescIsDirectAtaOrCd(d);
}

int64_t GeometryBytes(const DeviceObject& device) {
  int64_t bytes = 0;
  if (__builtin_mul_overflow(int64_t(device.geometry.bytesPerSector), device.geometry.totalSectors, &bytes))
    return INT64_MAX;
  return bytes;
}

int64_t EndOf(int64_t start, int64_t size) {
  int64_t end = 0;
  return __builtin_add_overflow(start, size, &end) ? INT64_MAX : end;
}

}  // namespace

uint32_t ScanKindsFromPartitions(const DeviceObject& device, const PartitionList* list, bool& jumping, int64_t start,
                                 int64_t end) {
  const int64_t range = std::max<int64_t>(end - start, 0);
  const bool large = range >= kLargeRange;
  const bool veryLarge = large && range >= kVeryLargeRange;
  uint32_t kinds = kScanMaskRaw;
  jumping = false;
  if (!HasVolumes(list)) {
    jumping = veryLarge;
    return kinds | kEveryFsKind;
  }
  const int64_t deviceBytes = DevSizeBytes(device);
  bool found = false;
  int64_t highestEnd = 0;
  for (const PartitionRecord& r : list->model.records) {
    if (!PartHasVolume(r)) continue;
    const int64_t volumeEnd = EndOf(r.start, r.size);
    if (r.start >= end || volumeEnd <= start) continue;
    const int32_t kind = FsModuleScanKind(PartFsType(list->model, r));
    if (kind <= 0 || kind >= kScanKindCount) continue;
    if (kind == kScanKindFat && r.size < kSmallFatBytes && r.size < deviceBytes / kSmallFatDiskShare &&
        r.size < range / kSmallFatRangeShare)
      continue;
    found = true;
    kinds |= Bit(kind);
    if (large) {
      if (r.size < range / kSmallVolumeShare) continue;
      if (r.start - start >= range / kFreeShare) jumping = true;
    }
    highestEnd = std::max(highestEnd, volumeEnd);
  }
  if (large) {
    if (highestEnd <= start) {
      jumping = veryLarge;
    } else if (end - highestEnd >= range / kFreeShare) {
      jumping = true;
    }
  }
  const bool settled = !jumping && highestEnd != 0;
  const bool composite = IsCompositeDevice(device);
  // A set has no geometry of its own to speak of; its size stands in.
  const int64_t size = composite ? deviceBytes : GeometryBytes(device);
  if (!composite) {
    if (!found && !settled && size <= kSmallDiskBytes) {
      kinds |= Bit(kScanKindFat);
    } else if (IsRemovableUnit(device.descriptor) && (!found || !settled)) {
      if (size <= kRemovableFatUpTo) kinds |= Bit(kScanKindFat);
      if (size >= kRemovableExfatFrom) kinds |= Bit(kScanKindExfat);
    }
  }
  if (!found && !settled && size >= kNtfsDiskFrom) kinds |= Bit(kScanKindNtfs);
  return kinds;
}

void ScanParamsKindsToBoxes(uint32_t kinds, ScanParamsBoxWords& boxes) {
  for (int32_t i = 0; i < kScanParamsBoxes; ++i) boxes[size_t(i)] = (kinds >> kScanParamsBoxKinds[size_t(i)]) & 1;
}

uint32_t ScanParamsBoxesToKinds(const ScanParamsBoxWords& boxes) {
  uint32_t kinds = 0;
  for (int32_t i = 0; i < kScanParamsBoxes; ++i)
    if (boxes[size_t(i)] == 1) kinds |= Bit(kScanParamsBoxKinds[size_t(i)]);
  return kinds;
}

int64_t AutosaveFrequencyCount(int32_t choice) {
  return kFrequencyCounts[size_t(std::clamp(choice, 0, kAutosaveFrequencies - 1))];
}

int32_t AutosaveFrequencyChoice(int64_t rangeBytes, int64_t intervalBytes) {
  for (int32_t i = 0; i < kAutosaveFrequencies; ++i) {
    // count x interval <= range, without the product.
    const int64_t count = kFrequencyCounts[size_t(i)];
    if (intervalBytes <= 0 ? rangeBytes >= 0 : intervalBytes <= rangeBytes / count) return i;
  }
  return kAutosaveFrequencies - 1;
}

int64_t ScanParamsStepSectors(int64_t kilobyte, uint32_t sectorBytes, int64_t sectorCount) {
  constexpr int64_t kSteps = 50, kTenSteps = 500, kFiveSteps = 250;
  const int64_t unit = sectorBytes ? sectorBytes : kScanDefaultSectorBytes;
  const int64_t k = kilobyte > 1 ? kilobyte : 1000;
  int64_t device = 0;
  if (__builtin_mul_overflow(unit, std::max<int64_t>(sectorCount, 0), &device)) device = INT64_MAX;
  int64_t s = k;
  while (s <= device / (k * kSteps)) s *= k;
  while (s <= device / kTenSteps) s *= 10;
  if (s <= device / kFiveSteps) s *= 5;
  return std::max<int64_t>((s + unit / 2) / unit, 1);
}

int64_t ScanParamsStepCount(int64_t sectorCount, int64_t stepSectors) {
  if (sectorCount <= 1 || stepSectors <= 0) return 0;
  const int64_t last = sectorCount - 1;
  return last / stepSectors + (last % stepSectors != 0 ? 1 : 0);
}

}  // namespace zova
