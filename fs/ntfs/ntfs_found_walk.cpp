// The records of a volume whose start is not known: no MFT can be read
// through runs, so the tree is made of the records that the device scan
// found for the volume, each read where it lies. Their names, folders,
// sizes and resident data are whole; their clusters cannot be placed.
#include <vector>

#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/scan_results.h"
#include "volume/volume_views.h"

namespace zova {

bool NtfsVolume::WalkFoundRuns() {
  NtfsReader& reader = Reader();
  foundRuns.clear();
  const auto* found = device ? dynamic_cast<const NtfsFoundVolumes*>(ScanResults().FindModule(device, kNtfsScanKind))
                             : nullptr;
  if (!found || !reader.mftRecordSize ||
      !found->FoundRuns(reader.volumeStart, reader.clusterSize, reader.mftRecordSize, foundRuns))
    return true;
  // Found runs take the sources below the rest fragments'; the runs past
  // them stay out.
  const size_t fits = size_t(kNtfsFoundSourcesMax);
  if (foundRuns.size() > fits) foundRuns.resize(fits);
  std::vector<uint8_t> r(reader.mftRecordSize);
  // A walk stopped by the user resumes after the records it took.
  int64_t slot = 0;
  for (size_t k = 0; k < foundRuns.size(); ++k) {
    if (Views().ProgressAbort(progressWindow, false)) return false;
    const NtfsFoundRun& run = foundRuns[k];
    const int32_t source = kNtfsSourceFoundFirst + int32_t(k);
    for (int32_t i = 0; i < run.count; ++i, ++slot) {
      if (slot < walk.recordsDone) continue;
      walk.recordsDone = slot + 1;
      const NtfsRecordRef ref = RecordSourceLocate(*this, source, i);
      FsStatus status = kFsOk;
      if (!NtfsReadRecordByRef(&reader, ref, r, status, ReadOptions{}, 0)) {
        if (status == kFsAborted) return false;
        continue;
      }
      const int64_t number = ref.number == kNtfsNoRecord ? -1 : int64_t(ref.number);
      NtfsTakeRecord(r, number, false, i, source, ref.position);
    }
  }
  return true;
}

}  // namespace zova
