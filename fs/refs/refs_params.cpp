/*
 * Turns a boot record into a parameter record and answers questions about such records, without
 * touching a device. RefsProbeBoot is the main path: it takes the verdict from RefsBootVerdict,
 * which depends on RefsBootChecksumOk, fills the probe, and hands the same states and positions to
 * RefsParamsFromBoot. Unusable sizes are replaced by defaults along the way, so a damaged record
 * still gives a workable geometry. The remaining functions compare, change or read a finished
 * record.
 */
#include "fs/refs/refs_params.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/endian.h"
#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_format.h"
#include "partition/fs_type.h"

namespace zova {
namespace {

constexpr uint8_t kReFSName[8] = {'R', 'e', 'F', 'S', 0, 0, 0, 0};
constexpr uint8_t kFsrs[4] = {'F', 'S', 'R', 'S'};
constexpr uint32_t kSmallestSector = 512;
constexpr uint32_t kV3SmallestCluster = 4096;
constexpr uint32_t kLargestCluster = 65536;
// The sum starts at the name, leaving out the three bytes before it.
constexpr uint32_t kChecksumFrom = 3;

bool Pow2(uint32_t v) { return std::has_single_bit(v); }

// The boot record's bytes per sector when usable, else 0.
uint32_t UsableSector(uint32_t b, uint32_t e) {
  // e is the expected sector size, 0 when unknown. A declared 256 is refused with e = 0 or e = 512
  // but accepted with e = 256; from 512 up, a power of two is accepted whatever e is.
  if (!Pow2(b) || (e > 0 && b < e && b < kSmallestSector) || (e == 0 && b < kSmallestSector)) return 0;
  return b;
}

// bps must not be 0. Dividing instead of multiplying keeps a huge spc from overflowing: 512 with 8
// gives 4096, while 512 with 256 exceeds 65536 / 512 = 128 and falls back to 4096.
uint32_t V3ClusterSize(uint32_t bps, uint32_t spc) {
  if (Pow2(spc) && kLargestCluster / bps >= spc) return bps * spc;
  return std::max(bps, kV3SmallestCluster);
}

}  // namespace

uint32_t RefsExtentUnit(const RefsParams& p) {
  if (!p.version3 && p.dataClusterSize != 0) return p.dataClusterSize;
  return p.clusterSize;
}

int64_t RefsVolumeBytes(const RefsParams& p) {
  const __int128 v = __int128(p.bytesPerSector) * p.totalSectors;
  return v > INT64_MAX ? INT64_MAX : int64_t(v);
}

uint64_t RefsParamsTableLcn(const RefsParams& p, int location, int copy) {
  if (location == 0) return copy == 0 || !p.version3 ? kRefsTableObjects : kRefsTableObjectsCopy;
  return copy == 0 ? kRefsTableContainers : kRefsTableContainersCopy;
}

bool RefsBootChecksumOk(const uint8_t* boot, uint32_t available) {
  if (!boot || available < kRefsBootBytes) return false;
  for (uint32_t i = kRefsBootZero; i < kRefsBootFsrs; ++i)
    if (boot[i] != 0) return false;
  if (std::memcmp(boot + kRefsBootFsrs, kFsrs, sizeof kFsrs) != 0) return false;
  // A checked length past what was read cannot be confirmed.
  const uint32_t length = LoadLe16(boot + kRefsBootCheckedLength);
  // The checked length has to reach past the checksum field, otherwise the sum would not cover the
  // geometry fields that follow it.
  if (length > available || length <= kRefsBootChecksum + 2) return false;
  uint16_t c = 0;
  for (uint32_t i = kChecksumFrom; i < length; ++i) {
    if (i == kRefsBootChecksum || i == kRefsBootChecksum + 1) continue;
    // The 16-bit sum is rotated right by one before each byte is added, so the order of bytes
    // matters: from 1, a byte of 2 gives 0x8000 + 2 = 0x8002.
    c = uint16_t(std::rotr(c, 1) + boot[i]);
  }
  return c == LoadLe16(boot + kRefsBootChecksum);
}

CopyState RefsBootVerdict(const uint8_t* boot, uint32_t available, uint32_t e) {
  if (!boot || available < kRefsBootBytes || std::memcmp(boot + kRefsBootName, kReFSName, sizeof kReFSName) != 0)
    return kCopyInvalid;
  // The self-check is required: a sector that merely names ReFS is no boot record.
  if (!RefsBootChecksumOk(boot, available)) return kCopyInvalid;
  const uint32_t b = LoadLe32(boot + kRefsBootBytesPerSector);
  // A sound record whose sector size differs from e, such as 512 on a device of 4096, is reported
  // as corrected rather than invalid.
  if (b == e && Pow2(LoadLe32(boot + kRefsBootSectorsPerCluster))) return kCopyValid;
  return kCopyCorrected;
}

// boot must not be null and must hold kRefsBootBytes. out is rebuilt from defaults, so table
// locations, label and the located flag of an earlier use are lost.
void RefsParamsFromBoot(const uint8_t* boot, DevStatus ioStatus, CopyState primary, RefsParams& out,
                        CopyState backup, int64_t backupPosition, int64_t volumeStart) {
  out = RefsParams{};
  out.volumeStart = volumeStart;
  out.version3 = boot[kRefsBootMajorVersion] > 1 ? 1 : 0;
  uint32_t bps = LoadLe32(boot + kRefsBootBytesPerSector);
  if (!Pow2(bps) || bps < kSmallestSector) bps = kSmallestSector;
  const uint32_t spc = LoadLe32(boot + kRefsBootSectorsPerCluster);
  out.bytesPerSector = bps;
  if (out.version3) {
    out.clusterSize = V3ClusterSize(bps, spc);
    out.pageSize = std::max(out.clusterSize, kRefsMinPageSize);
  } else {
    // For version 1 the page serves as the cluster, and the boot record's own cluster size goes to
    // dataClusterSize, which RefsExtentUnit prefers.
    out.clusterSize = kRefsV1PageSize;
    out.pageSize = kRefsV1PageSize;
    out.dataClusterSize = V3ClusterSize(bps, spc);
  }
  out.totalSectors = LoadLe64(boot + kRefsBootTotalSectors);
  out.primaryState = primary;
  out.backupState = backup;
  out.backupPosition = backupPosition;
  out.bootStatus = FsStatusFromIo(ioStatus, kIoNone);
}

bool RefsProbeBoot(bool strict, bool isPrimary, const uint8_t* boot, uint32_t available, uint32_t e,
                   int64_t position, VolumeProbe& probe, RefsParams* params, DevStatus ioStatus) {
  probe.bytesNeeded = 0;
  if (!boot || available < kRefsBootBytes) {
    // False with bytesNeeded set asks for more data; false with 0 means the strict check refused
    // the record.
    probe.bytesNeeded = kSmallestSector;
    return false;
  }
  const CopyState verdict = RefsBootVerdict(boot, available, e);
  if (strict && !CopyStateValid(verdict)) return false;
  probe.fsType = kFsRefs;
  probe.bytesNeeded = kSmallestSector;
  const uint32_t declared = LoadLe32(boot + kRefsBootBytesPerSector);
  const uint32_t usable = UsableSector(declared, e);
  // An unusable sector size is reported as 0, although the sizes below are then worked out with
  // 512.
  probe.bytesPerSector = int32_t(usable);
  const uint32_t b = usable ? usable : kSmallestSector;
  const uint64_t total = LoadLe64(boot + kRefsBootTotalSectors);
  const __int128 size = __int128(b) * total;
  probe.size = size > INT64_MAX ? INT64_MAX : int64_t(size);
  int64_t start = position;
  int64_t backupPosition = 0;
  if (isPrimary) {
    probe.primary = verdict;
    probe.copy = kCopyAbsent;
    probe.recordKind = kRefsKindBootRecord;
  } else {
    // The backup sits in the last sector, so the start lies total - 1 sectors before it: at
    // 1048576 with 1000 sectors of 512 bytes, the start is 1048576 - 511488 = 537088.
    const __int128 back = __int128(position) - (__int128(total) - 1) * b;
    start = back < INT64_MIN ? INT64_MIN : int64_t(back);
    backupPosition = position;
    probe.primary = kCopyAbsent;
    probe.copy = verdict;
    probe.recordKind = kRefsKindBackupBoot;
  }
  probe.start = start;
  probe.copyPosition = backupPosition;
  probe.furtherWord = 0;
  if (params) RefsParamsFromBoot(boot, ioStatus, probe.primary, *params, probe.copy, backupPosition, start);
  return true;
}

// Zero or unset values act as unknown and do not tell records apart, except a cluster size of 0,
// which makes even identical records differ. Unless both records are located, geometry and start
// decide alone.
bool RefsParamsSameVolume(const RefsParams& a, const RefsParams& b, bool compareSize) {
  if (a.volumeStart != b.volumeStart || a.version3 != b.version3 || a.bytesPerSector != b.bytesPerSector ||
      a.clusterSize != b.clusterSize || a.pageSize != b.pageSize || a.clusterSize == 0)
    return false;
  if (compareSize && a.totalSectors != 0 && b.totalSectors != 0 && a.totalSectors != b.totalSectors) return false;
  if (!a.located || !b.located) return true;
  if (a.volumeSignature != b.volumeSignature) return false;
  if (a.containerShift != 0 && b.containerShift != 0 && a.containerShift != b.containerShift) return false;
  const auto selected = [](const RefsTableLocation& l) {
    return l.selected >= 0 && l.selected < 3 ? l.clusters[l.selected] : 0;
  };
  return selected(a.objects) == selected(b.objects) && selected(a.containers) == selected(b.containers);
}

void RefsParamsSet(RefsParams& p, bool setSize, CopyState state, int64_t value, bool setBackup, bool setPrimary) {
  if (setSize) {
    // value is in bytes and a partial sector is dropped: 1000000 bytes of 512-byte sectors become
    // 1953. A negative value changes nothing.
    if (p.bytesPerSector != 0 && value >= 0) p.totalSectors = uint64_t(value) / p.bytesPerSector;
  } else if (setPrimary) {
    p.primaryState = state;
  } else if (setBackup) {
    p.backupState = state;
    p.backupPosition = value;
  }
}

int32_t RefsParamsLabel(const RefsParams& p, bool& found, char16_t* out, int32_t capacity) {
  found = false;
  // An empty label counts as known when either object table copy is valid; the result is then 0
  // and not -1.
  if (p.label[0] == 0 && !CopyStateValid(p.objectCopy0State) && !CopyStateValid(p.objectCopy1State)) return -1;
  found = true;
  int32_t n = 0;
  // One unit is kept back for the terminator, so a capacity of 4 yields at most 3 units. With a
  // capacity of 0 nothing is written.
  for (; n < capacity - 1 && n < kRefsLabelUnits - 1 && p.label[n]; ++n) out[n] = p.label[n];
  if (capacity > 0) out[n] = 0;
  return n;
}

}  // namespace zova
