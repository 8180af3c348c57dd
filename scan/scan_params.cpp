/*
 * Works out defaults for a scan from what is known about the device. The volumes that overlap the
 * range decide which kinds to look for and whether jumping is advised; where they say too little,
 * guesses from the file system facts are added by device size. The kinds travel as a bit mask, and
 * two converters translate it to and from the dialog's boxes through one shared box list. The
 * remaining functions choose autosave intervals and a round step size, with overflowing products
 * replaced by the largest value.
 */
#include "scan/scan_params.h"

#include <algorithm>

#include "partition/fs_facts.h"
#include "partition/model.h"
#include "volume/fs_module.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
// A range this large is worth a closer look at where its volumes lie.
constexpr int64_t kLargeRange = 60'000'000'000;
// 80 times 4 GiB, which is 320 GiB.
constexpr int64_t kVeryLargeRange = int64_t(80) << 32;
// Volumes at most this share of a large range do not count for the advice.
constexpr int64_t kSmallVolumeShare = 256;
// Unused space of this share of the range before, between or behind the
// volumes makes jumping worthwhile.
constexpr int64_t kFreeShare = 8;
// A service volume (its facts say how small) counts only on a disk or range
// not much larger than itself.
constexpr int64_t kServiceDiskShare = 10;
constexpr int64_t kServiceRangeShare = 4;
// A disk this small with nothing settled on it gets the small-disk guesses
// alone.
constexpr int64_t kSmallDiskBytes = 20 * kGiB;

// The kind must be between 0 and 31 for the shift to be defined.
constexpr uint32_t Bit(int32_t kind) { return 1u << kind; }

constexpr int64_t kFrequencyCounts[kAutosaveFrequencies] = {10000, 1000, 100, 20};

bool HasVolumes(const PartitionList* list) {
  if (!list) return false;
  return std::any_of(list->model.records.begin(), list->model.records.end(),
                     [](const PartitionRecord& r) { return PartHasVolume(r); });
}

// Removable media behind the ATA ports, the BIOS or ASPI: cards and sticks,
// which keep the file system their makers formatted them with.
bool IsRemovableUnit(const DeviceDescriptor& d) {
  const bool physical = d.interface == DevInterface::Ata || d.interface == DevInterface::Bios ||
                        d.interface == DevInterface::Aspi;
  return physical && !DescIsHardDisk(d) && !DescIsDirectAtaOrCd(d);
}

int64_t GeometryBytes(const DeviceObject& device) {
  int64_t bytes = 0;
  // A product that overflows counts as the largest size, so a broken geometry cannot pass for a
  // small disk.
  if (__builtin_mul_overflow(int64_t(device.geometry.bytesPerSector), device.geometry.totalSectors, &bytes))
    return INT64_MAX;
  return bytes;
}

// True means the volume is left out of the advice. With facts that allow 100 MB, such a volume is
// left out when the device exceeds 1 GB and the range exceeds 400 MB; file systems without facts
// or limit are not left out.
bool IsServiceVolume(const FsFacts* facts, int64_t size, int64_t deviceBytes, int64_t range) {
  return facts && facts->serviceVolumeBelow > 0 && size < facts->serviceVolumeBelow &&
         size < deviceBytes / kServiceDiskShare && size < range / kServiceRangeShare;
}

// Two separate windows, small media and large media; a limit of 0 switches its window off.
bool GuessedForRemovable(const FsFacts::ScanGuess& g, int64_t size) {
  return (g.removableUpTo > 0 && size <= g.removableUpTo) || (g.removableFrom > 0 && size >= g.removableFrom);
}

bool GuessedForDisk(const FsFacts::ScanGuess& g, int64_t size) { return g.diskFrom > 0 && size >= g.diskFrom; }

int64_t EndOf(int64_t start, int64_t size) {
  int64_t end = 0;
  return __builtin_add_overflow(start, size, &end) ? INT64_MAX : end;
}

}  // namespace

uint32_t ScanKindsFromPartitions(const DeviceObject& device, const PartitionList* list, bool& jumping, int64_t start,
                                 int64_t end) {
  // A reversed range counts as empty.
  const int64_t range = std::max<int64_t>(end - start, 0);
  const bool large = range >= kLargeRange;
  const bool veryLarge = large && range >= kVeryLargeRange;
  uint32_t kinds = kScanMaskRaw;
  jumping = false;
  // Without volumes there is no evidence to narrow the search, so the kinds are not filtered by
  // facts.
  if (!HasVolumes(list)) {
    jumping = veryLarge;
    return kinds | ScanKindsWhere([](const FsFacts&) { return true; });
  }
  const int64_t deviceBytes = DevSizeBytes(device);
  bool found = false;
  int64_t highestEnd = 0;
  for (const PartitionRecord& r : list->model.records) {
    if (!PartHasVolume(r)) continue;
    const int64_t volumeEnd = EndOf(r.start, r.size);
    // Both ends are exclusive, so a volume that merely touches the range does not overlap it.
    if (r.start >= end || volumeEnd <= start) continue;
    const int32_t kind = FsModuleScanKind(PartFsType(list->model, r));
    if (kind <= 0 || kind >= kScanKindCount) continue;
    if (IsServiceVolume(FsFactsOf(PartFsType(list->model, r)), r.size, deviceBytes, range)) continue;
    found = true;
    kinds |= Bit(kind);
    if (large) {
      // The kind is already noted, but so small a volume must not affect the jump advice or count
      // as settling the range. In a range of 1024 GiB the limit is 4 GiB.
      if (r.size < range / kSmallVolumeShare) continue;
      if (r.start - start >= range / kFreeShare) jumping = true;
    }
    highestEnd = std::max(highestEnd, volumeEnd);
  }
  if (large) {
    // No volume was large enough to count, so the size of the range alone decides.
    if (highestEnd <= start) {
      jumping = veryLarge;
    } else if (end - highestEnd >= range / kFreeShare) {
      // For a range of 0 to 800 GB, a last volume ending at 690 GB leaves 110 GB, more than the
      // eighth of 100 GB.
      jumping = true;
    }
  }
  // found and settled differ: a large range holding nothing but tiny volumes has a kind found, yet
  // highestEnd is still 0.
  const bool settled = !jumping && highestEnd != 0;
  const bool composite = IsCompositeDevice(device);
  // A set has no geometry of its own to speak of; its size stands in.
  const int64_t size = composite ? deviceBytes : GeometryBytes(device);
  if (!composite) {
    if (!found && !settled && size <= kSmallDiskBytes) {
      kinds |= ScanKindsWhere([](const FsFacts& f) { return f.scanGuess.smallDisk; });
    } else if (IsRemovableUnit(device.descriptor) && (!found || !settled)) {
      kinds |= ScanKindsWhere([size](const FsFacts& f) { return GuessedForRemovable(f.scanGuess, size); });
    }
  }
  // Composite devices reach this step too, with their total size.
  if (!found && !settled)
    kinds |= ScanKindsWhere([size](const FsFacts& f) { return GuessedForDisk(f.scanGuess, size); });
  return kinds;
}

ScanParamsBoxKindList ScanParamsBoxKinds() {
  ScanParamsBoxKindList kinds;
  kinds.fill(kScanParamsNoKind);
  for (int32_t kind = 0; kind < kScanKindCount; ++kind) {
    const FsFacts* facts = FsFactsOfScanKind(kind);
    // Should two kinds name the same box, the higher kind wins, as it is written last.
    if (facts && facts->scanBox >= 0 && facts->scanBox < kScanParamsFsBoxes) kinds[size_t(facts->scanBox)] = kind;
  }
  kinds[size_t(kScanParamsFsBoxes)] = kScanKindRaw;
  kinds[size_t(kScanParamsFsBoxes) + 1] = kScanKindRaid;
  return kinds;
}

void ScanParamsKindsToBoxes(uint32_t kinds, ScanParamsBoxWords& boxes) {
  const ScanParamsBoxKindList boxKinds = ScanParamsBoxKinds();
  for (int32_t i = 0; i < kScanParamsBoxes; ++i) {
    const int32_t kind = boxKinds[size_t(i)];
    boxes[size_t(i)] = kind == kScanParamsNoKind ? 0 : int32_t((kinds >> kind) & 1);
  }
}

// Just the value 1 counts as ticked. Kinds without a box are dropped on the way to the boxes and
// do not come back here.
uint32_t ScanParamsBoxesToKinds(const ScanParamsBoxWords& boxes) {
  const ScanParamsBoxKindList boxKinds = ScanParamsBoxKinds();
  uint32_t kinds = 0;
  for (int32_t i = 0; i < kScanParamsBoxes; ++i)
    if (boxes[size_t(i)] == 1 && boxKinds[size_t(i)] != kScanParamsNoKind) kinds |= Bit(boxKinds[size_t(i)]);
  return kinds;
}

int64_t AutosaveFrequencyCount(int32_t choice) {
  return kFrequencyCounts[size_t(std::clamp(choice, 0, kAutosaveFrequencies - 1))];
}

int32_t AutosaveFrequencyChoice(int64_t rangeBytes, int64_t intervalBytes) {
  for (int32_t i = 0; i < kAutosaveFrequencies; ++i) {
    // count x interval <= range, without the product.
    const int64_t count = kFrequencyCounts[size_t(i)];
    // With a 1 GiB range and a 1 MiB interval, 10000 saves do not fit but 1000 do, giving choice
    // 1. If no count fits, the last choice is used.
    if (intervalBytes <= 0 ? rangeBytes >= 0 : intervalBytes <= rangeBytes / count) return i;
  }
  return kAutosaveFrequencies - 1;
}

int64_t ScanParamsStepSectors(int64_t kilobyte, uint32_t sectorBytes, int64_t sectorCount) {
  constexpr int64_t kSteps = 50, kTenSteps = 500, kFiveSteps = 250;
  const int64_t unit = sectorBytes ? sectorBytes : kScanDefaultSectorBytes;
  // A factor of 1 would keep the first loop below from ending, and 0 would divide by zero.
  const int64_t k = kilobyte > 1 ? kilobyte : 1000;
  int64_t device = 0;
  if (__builtin_mul_overflow(unit, std::max<int64_t>(sectorCount, 0), &device)) device = INT64_MAX;
  int64_t s = k;
  while (s <= device / (k * kSteps)) s *= k;
  while (s <= device / kTenSteps) s *= 10;
  // On devices large enough for the loops to run, the step ends up giving roughly 50 to 250 steps.
  // For 2,000,000,000 sectors of 512 bytes and k = 1000, s grows to 10^10 bytes, or 19531250
  // sectors.
  if (s <= device / kFiveSteps) s *= 5;
  // Rounds to the nearest sector; the minimum of 1 keeps the result usable as a divisor.
  return std::max<int64_t>((s + unit / 2) / unit, 1);
}

int64_t ScanParamsStepCount(int64_t sectorCount, int64_t stepSectors) {
  if (sectorCount <= 1 || stepSectors <= 0) return 0;
  const int64_t last = sectorCount - 1;
  // Steps needed to reach the last sector, rounded up: 1001 sectors at a step of 100 give 10, and
  // 1002 give 11.
  return last / stepSectors + (last % stepSectors != 0 ? 1 : 0);
}

}  // namespace zova
