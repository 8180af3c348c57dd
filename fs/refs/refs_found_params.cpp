// A ReFS parameter record from a candidate of the ReFS scanner, asked for
// through the volume core's view of the scanner: the candidate's start and
// layout, and the newest fitting roots of the object and container tables
// as the table locations. The superblock and checkpoints are read where
// they survive; where they do not, the found roots are located instead.
#include "base/endian.h"
#include "device/device.h"
#include "fs/refs/refs_format.h"
#include "fs/refs/refs_found_fields.h"
#include "fs/refs/refs_module.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr uint32_t kSectorBytesUnknown = 512;

void Locate(RefsTableLocation& at, ScanModule& scan, int32_t item, const RefsFoundField* fields, int count) {
  at = RefsTableLocation{};
  for (int i = 0; i < count; ++i) {
    const int64_t page = scan.ItemField(item, fields[i]);
    if (page < 0) continue;
    at.clusters[i] = uint64_t(page);
    if (at.selected < 0) at.selected = i;
  }
}

}  // namespace

bool RefsModule::ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool, int32_t item, bool,
                                      RefsParams* out) {
  if (!scan || item < 0 || item >= scan->ItemField(item, kRefsFoundCandidateCount)) return false;
  RefsParams p{};
  p.volumeStart = scan->ItemField(item, kRefsFoundStart);
  p.version3 = scan->ItemField(item, kRefsFoundVersion3) != 0;
  p.bytesPerSector = device.geometry.bytesPerSector ? device.geometry.bytesPerSector : kSectorBytesUnknown;
  p.clusterSize = p.version3 ? uint32_t(scan->ItemField(item, kRefsFoundClusterSize)) : kRefsV1PageSize;
  p.pageSize = std::max(p.clusterSize, kRefsMinPageSize);
  p.volumeSignature = uint32_t(scan->ItemField(item, kRefsFoundSignature));
  const int64_t bytes = DevSizeBytes(device);
  if (p.volumeStart >= 0 && bytes > p.volumeStart) p.totalSectors = uint64_t(bytes - p.volumeStart) / p.bytesPerSector;
  static constexpr RefsFoundField kObjects[] = {kRefsFoundObjectsRoot, kRefsFoundObjectsCopyRoot};
  static constexpr RefsFoundField kContainers[] = {kRefsFoundContainersRoot, kRefsFoundContainersCopyRoot};
  Locate(p.objects, *scan, item, kObjects, 2);
  if (p.version3) Locate(p.containers, *scan, item, kContainers, 2);
  RefsDeviceSource source(&device);
  RefsParams live = p;
  CopyState copy0 = kCopyAbsent, copy1 = kCopyAbsent;
  if (RefsVerifyParams(source, live, copy0, copy1)) {
    p = live;
  } else if (p.objects.selected >= 0) {
    // Located from the found roots: the container tables and the label are
    // read through them.
    p.located = 1;
    if (!RefsVerifyParams(source, p, copy0, copy1)) p.located = 0;
  }
  *(out ? out : &record) = p;
  return true;
}

}  // namespace zova
