#include "fs/ntfs/ntfs_found_volumes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/transfer.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_module.h"
#include "partition/table_ranges.h"
#include "volume/scan_results.h"

namespace zova {

namespace {

constexpr uint32_t kDefaultIndexSize = 4096;

// The boot sector at position with the found volume's geometry, or none.
bool BootAt(DeviceObject& device, int64_t position, const NtfsFoundVolume& v, std::vector<uint8_t>& boot,
            uint32_t& verdict) {
  if (position < 0) return false;
  boot.assign(kNtfsBootSectorBytes, 0);
  uint32_t done = 0;
  if (DevReadWrite(device, boot.data(), kNtfsBootSectorBytes, position, &done, kIoQuiet | kIoNoRetry, 0) != kDevOk ||
      done < kNtfsBootSectorBytes)
    return false;
  const uint32_t sectorBytes = device.blockSize ? device.blockSize : kNtfsBootSectorBytes;
  verdict = NtfsBootTest(boot, sectorBytes, true);
  if (!NtfsVerdictUsable(verdict)) return false;
  NtfsParams p;
  NtfsParamsFromBoot(boot, verdict, kNtfsVerdictNone, p, v.start, 0);
  return p.clusterSize == v.clusterSize && p.mftRecordSize == v.recordSize;
}

}  // namespace

int64_t NtfsFoundRecordPosition(const std::vector<NtfsFoundRun>& runs, uint32_t number, uint32_t recordSize) {
  for (const NtfsFoundRun& run : runs) {
    if (run.first < 0 || run.count <= 0 || number < uint32_t(run.first)) continue;
    if (number - uint32_t(run.first) >= uint32_t(run.count)) continue;
    return run.position + int64_t(number - uint32_t(run.first)) * recordSize;
  }
  return -1;
}

NtfsParams NtfsParamsOfUnknownStart(const NtfsFoundVolume& v, uint32_t sectorBytes) {
  NtfsParams p;
  std::memset(&p, 0, sizeof p);
  p.bytesPerSector = sectorBytes;
  p.clusterSize = v.clusterSize;
  p.mftRecordSize = v.recordSize;
  p.indexRecordSize = v.indexSize ? v.indexSize : kDefaultIndexSize;
  // No MFT can be read through runs, and no cluster of the volume either:
  // its records are read where the scan found them.
  p.startOffset = kNtfsUnknownStart;
  p.bootSource = p.copySource = kNtfsVerdictNone;
  p.mftSource = kNtfsUseMft;
  p.knownSize = p.sizeBound = v.size;
  return p;
}

bool NtfsParamsFromScanResult(DeviceObject& device, ScanModule* scan, int32_t n, NtfsParams& out) {
  const auto* found = dynamic_cast<const NtfsFoundVolumes*>(scan);
  NtfsFoundVolume v;
  return found && n >= 0 && found->FoundVolume(n, v) && NtfsParamsFromFoundVolume(device, v, out);
}

bool NtfsParamsFromFoundVolume(DeviceObject& device, const NtfsFoundVolume& v, NtfsParams& out) {
  if (!v.recordSize || !v.clusterSize) return false;
  const uint32_t sectorBytes = device.blockSize ? device.blockSize : kNtfsBootSectorBytes;
  if (v.start < 0) {
    out = NtfsParamsOfUnknownStart(v, sectorBytes);
    return true;
  }
  std::vector<uint8_t> boot;
  uint32_t verdict = 0;
  if (BootAt(device, v.start, v, boot, verdict)) {
    NtfsParamsFromBoot(boot, verdict, kNtfsVerdictNone, out, v.start, 0);
    return true;
  }
  const int64_t backup = v.size > sectorBytes ? v.start + v.size - sectorBytes : -1;
  if (BootAt(device, backup, v, boot, verdict)) {
    NtfsParamsFromBoot(boot, kNtfsVerdictNone, verdict, out, v.start, backup);
    return true;
  }
  // Neither boot sector: the volume as the scan found it.
  NtfsParams p;
  std::memset(&p, 0, sizeof p);
  p.bytesPerSector = sectorBytes;
  p.clusterSize = v.clusterSize;
  p.mftRecordSize = v.recordSize;
  p.indexRecordSize = v.indexSize ? v.indexSize : kDefaultIndexSize;
  p.mftCluster = v.mftCluster >= 0 ? v.mftCluster : v.mirrCluster;
  p.mftMirrCluster = v.mirrCluster >= 0 ? v.mirrCluster : v.mftCluster;
  p.startOffset = v.start;
  // As a boot sector counts them: the reach of the clusters found, and the
  // sector of the backup boot sector behind it.
  p.totalSectors = v.size / sectorBytes + 1;
  // The backup boot sector lies in the partition's last sector, never past
  // the device or the partition the table names there.
  int64_t room = device.geometry.totalSectors * device.geometry.bytesPerSector - v.start;
  const std::vector<TableRange> table = PartitionTableRanges(device);
  if (const TableRange* r = TableRangeAt(table, v.start / sectorBytes))
    room = std::min(room, (r->end - r->first) * int64_t(sectorBytes));
  if (room > 0 && p.totalSectors >= room / sectorBytes) p.totalSectors = room / sectorBytes - 1;
  p.bootSource = p.copySource = kNtfsVerdictNone;
  // Without the records that place $MFT and its mirror, the records are
  // read where the scan found them, the clusters through the start.
  if (p.mftCluster < 0) {
    p.mftCluster = p.mftMirrCluster = 0;
    p.mftSource = kNtfsUseNeither;
  } else {
    p.mftSource = v.mftIntact || v.mirrCluster < 0 ? kNtfsUseMft : kNtfsUseMftMirr;
  }
  p.knownSize = p.sizeBound = v.size;
  out = p;
  return true;
}

bool NtfsModule::ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool, int32_t volumeIndex, bool,
                                      NtfsParams* out) {
  return NtfsParamsFromScanResult(device, scan, volumeIndex, out ? *out : record);
}

}  // namespace zova
