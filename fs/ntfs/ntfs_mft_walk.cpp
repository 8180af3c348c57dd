// The MFT walk: every record of the Master File Table in batches of the
// device's transfer size, each good one taken into the tree; unreadable
// records are grouped into runs and reported; the walk polls for abort
// between batches and resumes where it stopped.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/transfer_size.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_settings.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/vfs_link.h"
#include "volume/volume_panel.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr int64_t kProgressStep = 64;
constexpr int kPhaseUnits = 63;
// An unreadable run that lies wholly inside the reserved records raises no
// message.
constexpr int64_t kFirstReported = 12;
constexpr int64_t kReportedEnd = 25;
// A tail of the MFT past its mapped runs is reported from this length on.
constexpr int64_t kReportedTail = 256;

// Why a record of a batch could not be used. A batch that met a device
// error still delivers every byte it could: the record read alone tells
// whether the error lay in it.
FsStatus UnreadableStatus(NtfsReader& reader, int64_t number, bool whole, FsStatus batch) {
  if (!whole) return batch != kFsOk ? batch : kFsNotMapped;
  if (batch != kFsIoError) return kFsDamaged;
  std::vector<uint8_t> r(reader.mftRecordSize);
  FsStatus status = kFsOk;
  NtfsReadMftRecord(reader, number, r, status, ReadOptions{}, 0);
  return status == kFsIoError ? kFsIoError : kFsDamaged;
}

}  // namespace

bool NtfsVolumeQuestions::UnreadableRecords(View*, int64_t, int64_t, bool) { return false; }
int32_t NtfsVolumeQuestions::ContinueAssembly(View*) { return kAnswerNo; }
int32_t NtfsVolumeQuestions::AssemblyOptions(View*, NtfsVfsOptions&, NtfsAssemblyChoice& choice, bool) {
  choice.acceptedWithOk = true;
  return std::max(choice.mode, kNtfsModeQuick);
}
bool NtfsVolumeQuestions::ChooseFragments(View*, NtfsVolume& volume, uint32_t classes, bool reset) {
  return NtfsChooseFoundFragments(volume, classes, reset);
}

void NtfsVolume::CloseUnreadableRun(View* owner) {
  NtfsUnreadableRun& run = walk.unreadable;
  if (run.length <= 0) return;
  const int64_t first = run.first;
  const int64_t end = run.first + run.length;
  run = NtfsUnreadableRun();
  if (first >= kFirstReported && end < kReportedEnd) return;
  walk.needIndx = true;
  if (walk.messagesOff) return;
  if (!NtfsQuestions().UnreadableRecords(owner, first, end - 1, true)) walk.messagesOff = true;
}

bool NtfsVolume::WalkMftPhase(View* owner) {
  NtfsReader& reader = Reader();
  const uint32_t size = reader.mftRecordSize;
  const uint32_t chunk = std::max(DevTransferChunkBytes(*device, size), size);
  const int32_t batch = int32_t(chunk / size);
  std::vector<uint8_t> buffer(size_t(batch) * size);
  int64_t progressTick = 0;
  char16_t phase[kPhaseUnits + 1] = {};
  if (TextCopyWide(phase, kMsgPhaseMft, kPhaseUnits) == 0) std::copy_n(u"MFT", 4, phase);
  while (walk.recordsDone < reader.mftRecordCount) {
    if (Views().ProgressAbort(progressWindow, false)) return false;
    const int64_t n = walk.recordsDone;
    if (progressTick++ % std::max<int64_t>(1, kProgressStep / batch) == 0) {
      ArgRecord a;
      a.ptr(phase).u32(uint32_t(n * 100 / reader.mftRecordCount)).u32(uint32_t(VolumeKeyIndexCount(*this)))
          .u64(uint64_t(walk.fileItems));
      Views().ProgressText(progressWindow, kMsgWalkProgress, &a, int32_t(n * 100 / reader.mftRecordCount));
    }
    const int32_t want = int32_t(std::min<int64_t>(batch, reader.mftRecordCount - n));
    int64_t buffered = 0;
    FsStatus status = kFsOk;
    const int32_t good = NtfsReadMftRecords(reader, n, want, buffer, buffered, status, ReadOptions{}, 0);
    if (status == kFsAborted) return false;
    const int32_t whole = int32_t(std::min<int64_t>(buffered / size, want));
    const int32_t take = std::max(whole, 1);
    for (int32_t i = 0; i < take; ++i) {
      const int64_t number = n + i;
      const std::span<uint8_t> r = std::span<uint8_t>(buffer).subspan(size_t(i) * size, size);
      FsStatus check = kFsOk;
      const bool ok = i < good || (i > good && i < whole && NtfsRecordCheck(size, number, r, check, kFsOk));
      walk.recordsDone = number + 1;
      if (!ok) {
        // A slot never written holds no record; it is no read error.
        if (i < whole && NtfsRecordNeverWritten(r)) continue;
        NtfsUnreadableRun& run = walk.unreadable;
        if (run.length == 0) run.first = number;
        ++run.length;
        ++walk.unreadableRecords;
        NoteUnreadable(number, UnreadableStatus(reader, number, i < whole, status));
        continue;
      }
      // The records of the run may have been found elsewhere.
      const NtfsUnreadableRun closed = walk.unreadable;
      CloseUnreadableRun(owner);
      if (!NtfsReadRestRange(closed.first, closed.length)) return false;
      int64_t firstVcn = 0, endVcn = 0;
      if (NtfsMftAddExtension(reader, number, r, ReadOptions{}, firstVcn, endVcn)) {
        // The MFT grew: the records after this one are read again through
        // its new runs.
        NtfsUpdateMftRecordCount(reader);
        break;
      }
      NtfsTakeRecord(r, number, false, int32_t(number), kNtfsSourceMft, -1);
    }
  }
  const NtfsUnreadableRun open = walk.unreadable;
  CloseUnreadableTail(owner);
  CloseUnreadableRun(owner);
  if (!NtfsReadRestRange(open.first, open.length)) return false;
  if (vfsOptions.releaseTableAfterWalk &&
      NtfsFoundCoversRange(open.length > 0 ? open.first : reader.mftRecordCount, open.length))
    vfsOptions.releaseTableAfterWalk = 0;
  return NtfsRereadPlaceholders() && NtfsIndxMerge();
}

void NtfsVolume::NoteUnreadable(int64_t number, FsStatus status) {
  // The reserved records hold no files.
  if (number > kNtfsLastMetaRecord && number <= kNtfsLastReservedRecord) return;
  std::vector<NtfsUnreadableRun>& runs = walk.unreadRuns;
  if (!runs.empty() && runs.back().status == status && runs.back().first + runs.back().length == number) {
    ++runs.back().length;
    return;
  }
  runs.push_back({number, 1, status});
}

std::vector<UnreadItem> NtfsVolume::FsVolumeUnreadItems() {
  std::vector<UnreadItem> items;
  for (const NtfsUnreadableRun& run : walk.unreadRuns) {
    std::string name = "MFT #" + std::to_string(run.first);
    if (run.length > 1) name += "-" + std::to_string(run.first + run.length - 1);
    items.push_back({std::u16string(name.begin(), name.end()), run.length, run.status});
  }
  return items;
}

// The records from an open run, or from the last one mapped, up to the size
// the MFT's data gives: they cannot be read when its runs end before.
void NtfsVolume::CloseUnreadableTail(View* owner) {
  NtfsReader& reader = Reader();
  const NtfsAttrEntry* head = reader.MftDataHead();
  if (!head || reader.mftFile || reader.mftRecordSize == 0) return;
  NtfsUnreadableRun& run = walk.unreadable;
  const int64_t first = run.length > 0 ? run.first : reader.mftRecordCount;
  const int64_t end = head->DataSize() / reader.mftRecordSize;
  if (end - first < kReportedTail) return;
  run = NtfsUnreadableRun();
  const int64_t unmapped = std::max(first, reader.mftRecordCount);
  if (end > unmapped) walk.unreadRuns.push_back({unmapped, end - unmapped, kFsNotMapped});
  walk.needIndx = true;
  if (!walk.messagesOff) NtfsQuestions().UnreadableRecords(owner, first, end - 1, false);
}

void NtfsVolume::NtfsWalkMft(View* owner) {
  NtfsReader& reader = Reader();
  if (walk.recordsDone == 0 && walk.extraPass == 0) {
    VolumeFreePrivateKeyIndex(*this);
    walk = MftWalkState();
    walk.extraPassesLeft = std::max(0, NtfsSettingsInForce().debugMainAddMulti);
    if (foundTablePresent) walk.referenced = foundTable.referenced;
    walk.restTaken.assign(restRuns.size(), 0);
  }
  if (reader.volumeStart == kNtfsUnknownStart && !walk.mftPhaseDone && !WalkFoundRuns()) return;
  if (reader.mftRecordCount <= 0 || reader.mftRecordSize == 0 || !device) {
    walk.needIndx = true;
    walk.mftPhaseDone = true;
  }
  // The found records of a volume of unknown start were all walked above.
  const bool mergeFound = device && reader.mftRecordSize && reader.volumeStart != kNtfsUnknownStart &&
                          (!foundRuns.empty() || !restRuns.empty());
  if (!mergeFound && walk.mftPhaseDone) {
    walk.walkComplete = true;
    return;
  }
  if (!walk.mftPhaseDone) {
    // A walk stopped in an extra pass goes on in that pass's key index.
    if (walk.extraPass > 0) VolumeSwitchKeyIndex(*this, walk.extraPass);
    if (!WalkMftPhase(owner)) return;
    while (walk.extraPassesLeft > 0) {
      VolumeRebuildKeyIndex(*this, false);
      --walk.extraPassesLeft;
      ++walk.extraPass;
      walk.recordsDone = 0;
      walk.unreadRuns.clear();
      VolumeSwitchKeyIndex(*this, walk.extraPass);
      if (!WalkMftPhase(owner)) return;
    }
    VolumeRebuildKeyIndex(*this, false);
    walk.mftPhaseDone = true;
    if (vfsOptions.releaseTableAfterWalk) ReleaseFoundTable();
  }
  if (mergeFound && (!foundRuns.empty() || !restRuns.empty())) {
    if (!WalkFoundFragments() || !WalkRestFragments()) return;
    VolumeRebuildKeyIndex(*this, false);
  }
  walk.walkComplete = true;
}

bool NtfsVolume::NtfsPlaceholderNeedsRead(int32_t node) {
  const VfsNodeRow& row = Row(node);
  if ((Flags(node) & kVfsVirtual) || row.node.parent != -1 || row.children.Count() == 0) return false;
  if (!VfsIsPlaceholder(Attr(node).code) || !(row.node.key2 & kNtfsGatheredKey)) return false;
  return row.node.key1 >= 0 && row.node.key1 < Reader().mftRecordCount;
}

bool NtfsVolume::NtfsRereadPlaceholders() {
  NtfsReader& reader = Reader();
  std::vector<uint8_t> r(reader.mftRecordSize);
  const int32_t count = NodeCount();
  for (int32_t i = kVfsRootNode + 1; i < count; ++i) {
    if (!NtfsPlaceholderNeedsRead(i)) continue;
    if (Views().ProgressAbort(progressWindow, false)) return false;
    const int32_t record = Node(i).key1;
    const int32_t sequence = Node(i).key2 & kNtfsSequenceMask;
    std::fill(r.begin(), r.end(), uint8_t(0));
    FsStatus status = kFsOk;
    if (!NtfsReadMftRecord(reader, record, r, status, ReadOptions{}, 0) || status != kFsOk) {
      if (status == kFsAborted) return false;
      continue;
    }
    if (NtfsReferenceSequence(r) == sequence) NtfsTakeRecord(r, record, true, record, kNtfsSourceMft, -1);
  }
  return true;
}

void NtfsVolume::NtfsRetakeRecord(int64_t n) {
  NtfsReader& reader = Reader();
  if (n < 0 || !reader.MftTable() || !walk.walkComplete) return;
  std::vector<uint8_t> r(reader.mftRecordSize, 0);
  FsStatus status = kFsOk;
  if (!NtfsReadMftRecord(reader, n, r, status, ReadOptions{}, 0)) return;
  NtfsTakeRecord(r, n, false, int32_t(n), kNtfsSourceMft, -1);
}

}  // namespace zova
