#include <cstring>
#include <vector>

#include "partition/apple_map.h"
#include "partition/boot_probe.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/table_read.h"

namespace zova {
namespace {

constexpr uint32_t kProbeBytes = 512;
constexpr uint16_t kHeadsMultiple = 16;

void SetWholeDevice(PartitionModel& m, const BootGeometry& g) {
  m.style = kStyleNone;
  m.wholeDeviceWord = g.probeWord;
  m.wholeDeviceFs = g.fsType;
  m.wholeDeviceKind = g.recordKind;
}

bool FillsValid(const BootGeometry& g) { return g.recognised && g.fillsDevice && !g.notRatedValid; }

// A sound superblock past sector 0 (ext's, Btrfs's) that ends on the device
// makes it that volume, as a boot sector at LBA 0 does whatever the device's
// size: an image of a larger device, or an array whose volume was not grown,
// keeps the rest as free space.
bool FitsValid(const BootGeometry& g) { return g.recognised && g.fitsDevice && !g.notRatedValid; }

DevStatus ReadAt(PartitionList& list, uint8_t* buffer, int64_t position) {
  const DevStatus s = PartReadWithProgress(*list.device, buffer, kProbeBytes, 0, nullptr, position);
  if (s != kDevOk) std::memset(buffer, 0, kProbeBytes);
  return s;
}

// Steps 7 to 11 of the detection, on sector 0 in buffer.
void DetectFromSectorZero(PartitionList& list, uint8_t* buffer, uint8_t& abort) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  const bool fixed = d.Descriptor().fixedMedia != 0;
  const BootGeometry g = BootSectorGeometry(d, buffer, 0);
  if (FillsValid(g) && !MbrTableCheck(buffer, false, false)) {
    SetWholeDevice(m, g);
    return;
  }
  // With a volume at LBA 0, entries that cannot be a table's are its boot
  // code: the disk is that volume (an image of one partition is often a
  // sector short of what its boot sector counts).
  const int64_t tableSectors = m.sectorSize ? int64_t(d.BlockSize()) * d.TotalSectors() / m.sectorSize : 0;
  const bool table = !g.recognised || MbrEntriesPlausible(buffer, tableSectors);
  if (fixed && table && MbrHasSignature(buffer)) {
    const bool lenient = !g.recognised || MbrTableCheck(buffer, true, false);
    if (MbrTableCheck(buffer, lenient, false)) {
      m.style = MbrIsProtective(buffer) ? kStyleGpt : MbrIsHybrid(buffer) ? kStyleHybrid : kStyleMbr;
      MbrGuessGeometry(buffer, m.guessedHeads, m.guessedSectorsPerTrack);
      return;
    }
  }
  if (g.recognised) {
    SetWholeDevice(m, g);
    return;
  }
  if (fixed && IsApplePartitionMap(d, buffer, kProbeBytes, abort)) {
    m.style = kStyleApple;
    return;
  }
  for (int64_t offset = FsNextHeaderOffset(kFsRaw, 0); offset >= 0 && !abort;
       offset = FsNextHeaderOffset(kFsRaw, offset)) {
    if (ReadAt(list, buffer, offset) == kDevErrAborted) abort = 1;
    const BootGeometry h = BootSectorGeometry(d, buffer, offset);
    if (FitsValid(h)) SetWholeDevice(m, h);
  }
}

}  // namespace

void PartDetectStyle(PartitionList& list, uint8_t& abort) {
  PartitionModel& m = list.model;
  if (m.styleDetected) return;
  PartDevice& d = *list.device;
  m.guessedHeads = 0;
  m.guessedSectorsPerTrack = 0;
  if (PartDeviceIsCd(d)) {
    m.styleDetected = 1;
    m.guessedHeads = d.Geometry().heads;
    m.guessedSectorsPerTrack = d.Geometry().sectorsPerTrack;
    PartApplyGeometry(list);
    return;
  }
  if (d.Descriptor().fixedMedia == 0) {
    m.style = kStyleNone;
    m.wholeDeviceWord = 0;
    m.wholeDeviceFs = kFsRaw;
    m.wholeDeviceKind = 0;
  }
  // Two sectors: the Apple map test may take block 1 from the buffer.
  std::vector<uint8_t> buffer(2 * (m.sectorSize < kProbeBytes ? kProbeBytes : m.sectorSize), 0);
  if (ReadAt(list, buffer.data(), 0) == kDevErrAborted) abort = 1;
  const bool undecided =
      m.style == kStyleUnknown || (m.style == kStyleNone && (m.wholeDeviceFs == kFsRaw || m.wholeDeviceKind == 0));
  if (undecided) DetectFromSectorZero(list, buffer.data(), abort);
  m.styleDetected = 1;
  PartApplyGeometry(list);
}

void PartApplyGeometry(PartitionList& list) {
  const PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  DeviceGeometry& g = d.Geometry();
  if (!d.IsComposite() && !DescIsImageFile(d.Descriptor()) && g.heads != 1 && g.sectorsPerTrack != 1) return;
  if (m.guessedHeads == 0 || m.guessedSectorsPerTrack == 0) return;
  if (m.guessedHeads == g.heads && m.guessedSectorsPerTrack == g.sectorsPerTrack) return;
  if (g.heads >= m.guessedHeads && m.guessedHeads % kHeadsMultiple != 0) return;
  g.heads = m.guessedHeads;
  g.sectorsPerTrack = m.guessedSectorsPerTrack;
  if (g.cylinders != 0) g.cylinders = g.totalSectors / (int64_t(g.heads) * g.sectorsPerTrack);
}

}  // namespace zova
