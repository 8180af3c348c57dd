#include "partition/insert.h"
#include "partition/part_device.h"
#include "partition/table_read.h"

namespace zova {
namespace {

constexpr int64_t kMinTrackSectors = 18;

}  // namespace

bool PartListFromCdToc(PartitionList& list) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  m.records.clear();
  m.treeOrder.clear();
  m.mainExtended = -1;
  CdToc toc;
  if (!d.ReadCdToc(toc)) return false;
  int32_t n = toc.lastTrack < toc.firstTrack ? 1 : toc.lastTrack - toc.firstTrack + 1;
  if (n > kCdMaxTracks) n = kCdMaxTracks;
  PartCreateRoot(m, false);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t s = toc.trackStart[i];
    int64_t e = i + 1 < n ? toc.trackStart[i + 1] : toc.leadOut;
    if (e <= s) e = s + kMinTrackSectors;
    if (e > d.TotalSectors()) {
      d.SetTotalSectors(e);
      PartModelSetSize(list);
      if (!m.records.empty()) m.records[0].size = m.deviceSize;
    }
    VolumeMatch match;
    match.start = s * m.sectorSize;
    match.size = (e - s) * m.sectorSize;
    const int32_t index = PartAddFound(m, kKindCdTrack, match, -1, false);
    if (index < 0) return true;
    PartTableEntry& entry = m.records[index].entry;
    entry.group = 0;
    entry.parent = 0;
    entry.slot = i;
    entry.entryPosition = 0;
  }
  return true;
}

}  // namespace zova
