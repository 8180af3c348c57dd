// The found MFT fragments merged into a volume whose start is known: after
// the MFT, each chosen fragment's records that the MFT does not hold are
// read where they lie and taken into the tree as found; records of no
// known number (rest fragments) are read near MFT records that could not
// be read, or all of them when the extra found records are included.
#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_settings.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/extent_list.h"
#include "volume/volume_panel.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr int64_t kAbortPollStep = 64;

bool InReservedRecords(int64_t first, int64_t count) {
  return first > kNtfsLastMetaRecord && first + count - 1 <= kNtfsLastReservedRecord;
}

// "Reading: found MFT fragments (n%) ..." with the tree's counts.
void ShowProgress(NtfsVolume& v, uint16_t phaseMessage, int64_t done, int64_t total) {
  constexpr int kPhaseUnits = 63;
  char16_t phase[kPhaseUnits + 1] = {};
  TextCopyWide(phase, phaseMessage, kPhaseUnits);
  const int32_t percent = total > 0 ? int32_t(std::clamp<int64_t>(done * 100 / total, 0, 100)) : 0;
  ArgRecord a;
  a.ptr(phase).u32(uint32_t(percent)).u32(uint32_t(VolumeKeyIndexCount(v))).u64(uint64_t(v.walk.fileItems));
  Views().ProgressText(v.progressWindow, kMsgWalkProgress, &a, percent);
}

}  // namespace

bool NtfsVolume::TakeFoundRecord(int64_t position, int64_t number, int32_t index, int32_t source,
                                 std::vector<uint8_t>& r) {
  NtfsReader& reader = Reader();
  const NtfsRecordRef ref{position, number >= 0 ? uint32_t(number) : kNtfsNoRecord};
  FsStatus status = kFsOk;
  if (!NtfsReadRecordByRef(&reader, ref, r, status, ReadOptions{}, 0)) {
    if (status == kFsAborted) return false;
    // A slot never written is a free record, not damage.
    if (!NtfsRecordNeverWritten(r)) ++walk.unreadableRecords;
    return true;
  }
  NtfsTakeRecord(r, number, false, index, source, position);
  return true;
}

bool NtfsVolume::WalkFoundFragments() {
  NtfsReader& reader = Reader();
  const int64_t size = reader.mftRecordSize;
  if (size <= 0 || foundRuns.empty()) return true;
  std::vector<uint8_t> r(static_cast<size_t>(size));
  const int32_t restLength = std::max(0, NtfsSettingsInForce().restoredRunLength);
  int64_t slots = 0;
  for (const NtfsFoundRun& run : foundRuns) slots += run.count;
  int64_t slot = 0;
  for (size_t k = 0; k < foundRuns.size(); ++k) {
    const NtfsFoundRun run = foundRuns[k];
    const int64_t end = slot + run.count;
    if (walk.foundDone >= end) {
      slot = end;
      continue;
    }
    const int32_t source = kNtfsSourceFoundFirst + int32_t(k);
    int64_t i = walk.foundDone - slot;
    // The records just before a numbered fragment may lie in rest
    // fragments.
    if (i == 0 && run.first >= restLength && !NtfsReadRestRange(run.first - restLength, restLength)) return false;
    int64_t polled = 0;
    auto aborted = [&] {
      if (polled++ % kAbortPollStep != 0) return false;
      ShowProgress(*this, kMsgPhaseFound, walk.foundDone, slots);
      return Views().ProgressAbort(progressWindow, false);
    };
    while (i < run.count) {
      if (aborted()) return false;
      bool held = false;
      const int64_t position = run.position + i * size;
      const int64_t n = NtfsMftHeldStretch(reader, position, run.first, i, run.count - i, held);
      if (held) {
        walk.skippedRecords += int32_t(std::min<int64_t>(n, INT32_MAX - walk.skippedRecords));
        walk.foundDone += n;
        walk.recordsDone += n;
        i += n;
        continue;
      }
      for (int64_t j = 0; j < n; ++j, ++i, ++walk.foundDone, ++walk.recordsDone) {
        if (j > 0 && aborted()) return false;
        const int64_t number = run.first >= 0 ? run.first + i : -1;
        if (!TakeFoundRecord(run.position + i * size, number, int32_t(i), source, r)) return false;
      }
    }
    if (!NtfsIndxMerge()) return false;
    slot = end;
  }
  return true;
}

bool NtfsVolume::NtfsReadRestEntry(int32_t entry) {
  if (entry < 0 || size_t(entry) >= restRuns.size() || walk.restTaken[size_t(entry)]) return true;
  walk.restTaken[size_t(entry)] = 1;
  const NtfsFoundRun run = restRuns[size_t(entry)];
  const int64_t size = Reader().mftRecordSize;
  std::vector<uint8_t> r(static_cast<size_t>(size));
  const int32_t source = kNtfsSourceRestFirst + entry;
  for (int32_t i = 0; i < run.count; ++i) {
    if (i % kAbortPollStep == 0 && Views().ProgressAbort(progressWindow, false)) return false;
    if (!TakeFoundRecord(run.position + int64_t(i) * size, -1, i, source, r)) return false;
  }
  return true;
}

bool NtfsVolume::NtfsReadRestRange(int64_t first, int64_t count) {
  NtfsReader& reader = Reader();
  if (!vfsOptions.includeShifted || restRuns.empty() || count <= 0 || first < 0) return true;
  if (InReservedRecords(first, count)) return true;
  const NtfsAttrEntry* head = reader.MftDataHead();
  const int64_t rs = reader.mftRecordSize, cs = reader.clusterSize;
  if (!head || rs <= 0 || cs <= 0) return true;
  // Where the MFT puts the first record; nothing when it maps no place.
  const int64_t offset = first * rs;
  const int64_t lcn = ExtentListDevicePosAt(head->runs, offset / cs);
  if (lcn < 0) return true;
  const int64_t position = reader.volumeStart + lcn * cs + offset % cs;
  const int64_t reach = int64_t(std::max(0, NtfsSettingsInForce().restoredRunLength)) * rs;
  const int64_t end = position + count * rs;
  // Entries by position: those that start before the range's end and
  // reach into it, or end just before it.
  auto reaches = [&](const NtfsFoundRun& e) { return e.position + int64_t(e.count) * rs + reach > position; };
  auto from = std::upper_bound(restRuns.begin(), restRuns.end(), position,
                               [](int64_t v, const NtfsFoundRun& a) { return v < a.position; });
  while (from != restRuns.begin() && reaches(*(from - 1))) --from;
  for (auto it = from; it != restRuns.end() && it->position < end; ++it) {
    if (it->position + int64_t(it->count) * rs + reach <= position) continue;
    if (!NtfsReadRestEntry(int32_t(it - restRuns.begin()))) return false;
  }
  if (vfsOptions.releaseTableAfterWalk && NtfsFoundCoversRange(first, count)) vfsOptions.releaseTableAfterWalk = 0;
  return true;
}

bool NtfsVolume::NtfsFoundCoversRange(int64_t first, int64_t length) {
  if (foundRuns.empty() && restRuns.empty()) return false;
  // A run among the reserved records holds no files. The records past the
  // MFT (length 0) are not such a run, wherever the MFT ends.
  if (length > 0 && first >= kNtfsLastMetaRecord && first <= kNtfsLastReservedRecord &&
      (first + length - 1 <= kNtfsLastReservedRecord || length <= kNtfsLastReservedRecord - kNtfsLastMetaRecord))
    return false;
  // Records the rest fragments gave for the range are items of the tree.
  if (std::find(walk.restTaken.begin(), walk.restTaken.end(), 1) != walk.restTaken.end()) return true;
  for (const NtfsFoundRun& run : foundRuns) {
    if (run.first < first) continue;
    if (length == 0 || run.first < first + length) return true;
  }
  return false;
}

void NtfsVolume::ReleaseFoundTable() {
  vfsOptions.releaseTableAfterWalk = 0;
  vfsOptions.foundFragmentChoice = 0;
  vfsOptions.fragmentTableBuilt = 0;
  foundTable = NtfsFoundFragments{};
  foundTablePresent = false;
  foundRuns.clear();
  // The records taken from rest fragments stay readable.
  if (std::find(walk.restTaken.begin(), walk.restTaken.end(), 1) == walk.restTaken.end()) restRuns.clear();
}

bool NtfsVolume::WalkRestFragments() {
  if (!vfsOptions.includeExtraFound) return true;
  for (size_t k = 0; k < restRuns.size(); ++k) {
    if (k % kAbortPollStep == 0) ShowProgress(*this, kMsgPhaseRest, int64_t(k), int64_t(restRuns.size()));
    if (!NtfsReadRestEntry(int32_t(k))) return false;
  }
  return true;
}

}  // namespace zova
