/*
 * Reads sectors around one position, offers them to the file-system modules as primary boot
 * records or backups, and merges what they accept into the model. Prober runs the steps of one
 * request in a fixed order and keeps in Finds what earlier steps found, which decides what later
 * ones still look for. Each reading goes through ProbeFsCopies to ProbeFsTypeAt, where the module
 * judges the bytes and the volume is merged. The abort flag is shared by all steps: once it is
 * set, no further step starts. CheckTableRecord stands apart and rates the sector of a table
 * record.
 */
#include <algorithm>
#include <vector>

#include "partition/boot_probe.h"
#include "partition/fs_facts.h"
#include "partition/fs_module.h"
#include "partition/model.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/probe.h"
#include "partition/search_run.h"
#include "partition/volume_match.h"
#include "partition/volume_merge.h"

namespace zova {

namespace {

constexpr uint32_t kMaxProbeBytes = 1024 * 1024;  // a module asking for more is declined

// What one call found, for the backup decisions.
struct Finds {
  // Set when a primary record was accepted at the position. It keeps the sector from being tested
  // as a table and, with kProbeCopiesIfEmpty, holds back the backup search.
  bool primaryHere = false;
  bool atSecond = false;
  bool backupAfterStart = false;
  // Both arrays are indexed by the type code itself, hence the one element more.
  bool asPrimary[kFsModuleCount + 1] = {};
  bool asBackup[kFsModuleCount + 1] = {};
};

// For a reading as a backup the copy lies where the bytes were read; for one as a primary it is
// where the module says it is.
VolumeMatch MatchOf(const VolumeProbe& p, int copySlot, int64_t position) {
  VolumeMatch m;
  m.fsType = p.fsType;
  m.sectorSize = p.bytesPerSector;
  m.primary = p.primary;
  m.backup = p.copy;
  m.start = p.start;
  m.size = p.size;
  m.copyPosition = copySlot == kProbeSlotCopy ? position : p.copyPosition;
  return m;
}

// The bytes as the end-of-volume backup of the file systems after `after`
// in type order (kFsRaw: all) that keep one in the volume's last sector, up
// to the first found; when `after` keeps its backup elsewhere, -1 (a
// volume's end may hold the backup of another that keeps it there too).
int32_t ProbeEndBackupAfter(PartitionList& list, int32_t record, FsTypeCode after, int32_t changeSet, uint8_t& abort,
                            DevStatus readStatus, uint32_t count, const uint8_t* buffer, int64_t position) {
  const FsFacts* hint = FsFactsOf(after);
  if (after != kFsRaw && !(hint && hint->backup.inLastSector)) return -1;
  int32_t x = -1;
  // Starts behind the given type because the caller has already tried that one on the same bytes;
  // with kFsRaw it starts at the first module.
  for (FsTypeCode t = std::max(after + 1, kFsFirstModule); t <= kFsLastModule && x < 0 && !abort; ++t) {
    const FsFacts* f = FsFactsOf(t);
    if (f && f->backup.inLastSector)
      x = ProbeFsCopies(list, record, t, changeSet, abort, readStatus, count, buffer, true, false, position);
  }
  return x;
}

// false when the read was aborted.
bool ReadAt(PartitionList& list, uint8_t* buffer, int32_t changeSet, uint8_t& abort, DevStatus& status,
            int64_t position) {
  // Returns false for an abort only. Any other read error leaves the result true and travels in
  // status, so that the module can take it into account.
  SearchProgressUpdate(list, position);
  status = PartReadWithProgress(*list.device, buffer, kProbeSectorBytes, changeSet, nullptr, position);
  if (status == kDevErrAborted) abort = 1;
  return !abort;
}

class Prober {
 public:
  // Holds the request by reference and alters it: unit and record are normalised in Run, and
  // EndBackups may clear second. ProbePosition takes its request by value, so the caller's own
  // stays as it was.
  Prober(PartitionList& list, uint8_t* buffer, uint8_t& abort, ProbeRequest& q)
      : list_(list), m_(list.model), buffer_(buffer), abort_(abort), q_(q) {}

  void Run() {
    if (q_.unit == 0) q_.unit = m_.sectorSize;
    // An index past the end would be used to address m_.records in the steps below; it is treated
    // as no record.
    if (q_.record >= m_.RecordCount()) q_.record = -1;
    // The order matters. EndBackups may clear the second position that SecondPosition would
    // otherwise read, and CopiesAfterStart relies on what the two steps before it entered in
    // finds_.
    BackupsBeforeEnd();
    if (!abort_) EndBackups();
    if (!abort_) PrimaryRecords();
    if (!abort_) SecondPosition();
    if (!abort_) CopiesAfterStart();
  }

 private:
  bool Listed() const { return q_.record >= 0 && PartIsListed(m_.records[q_.record]); }
  int32_t SecondOr(int32_t primary) const { return q_.flags & kProbeSecond ? list_.cdChangeSet : primary; }

  // Two filters apply: a hint admits its own type alone, and a record admits the types it accepts.
  // With neither, every type passes.
  bool Passes(FsTypeCode t) const {
    if (q_.hint != kFsRaw && q_.hint != t) return false;
    return q_.record < 0 || PartAcceptsFsType(m_, m_.records[q_.record], t);
  }

  bool Read(int32_t changeSet, DevStatus& status, int64_t position) {
    return ReadAt(list_, buffer_, changeSet, abort_, status, position);
  }

  void BackupsBeforeEnd() {
    const int64_t p = q_.position;
    if (!(q_.flags & kProbeBeforeEnd) || p > m_.deviceSize) return;
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule && !abort_; ++t) {
      const FsFacts* f = FsFactsOf(t);
      const int64_t before = f ? f->backup.bytesBeforeEnd : 0;
      // Skips file systems without such a backup and those whose backup would lie before byte 0.
      // The distance differs by file system, so each one gets a read of its own.
      if (before == 0 || p < before) continue;
      DevStatus s = kDevOk;
      if (!Read(list_.searchChangeSet, s, p - before)) return;
      ProbeFsCopies(list_, q_.record, t, list_.searchChangeSet, abort_, s, kProbeSectorBytes, buffer_, true, false,
                    p - before);
    }
  }

  void EndBackups() {
    const int64_t ss = m_.sectorSize;
    const bool atSecond = (q_.flags & kProbeSecondEnd) && ss <= q_.second && q_.second <= m_.deviceSize;
    const bool atPosition = (q_.flags & kProbeEnd) && ss <= q_.position && q_.position <= m_.deviceSize;
    // When both ends are valid the second one wins and the position itself is not tried as an end.
    if (atSecond || atPosition) {
      const int64_t base = atSecond ? q_.second : q_.position;
      const int32_t cs = SecondOr(list_.searchChangeSet);
      const int64_t u = q_.unit;
      // The last sector is tried in up to three sizes, until one gives a find. With an end at
      // 1048576, a unit of 4096 and device sectors of 512, the reads are at 1044480 and 1048064;
      // the third is skipped because 512 was already covered. With 4096 for both, the second is
      // skipped and the third reads 1048064.
      bool found = u != 0 && EndBackupAt(cs, base - u);
      if (!found && !abort_ && ss != u) found = EndBackupAt(cs, base - ss);
      if (!found && !abort_ && u != kProbeSectorBytes && ss != kProbeSectorBytes)
        EndBackupAt(cs, base - kProbeSectorBytes);
    }
    // With this flag second marks a volume's end, not a place where a backup starts. Clearing it,
    // even when nothing was read, keeps SecondPosition from reading it as one.
    if (q_.flags & kProbeSecondEnd) q_.second = 0;
  }

  // False means nothing found, an aborted read or a negative position; the caller tells an abort
  // apart by abort_.
  bool EndBackupAt(int32_t changeSet, int64_t position) {
    if (position < 0) return false;
    DevStatus s = kDevOk;
    if (!Read(changeSet, s, position)) return false;
    return ProbeEndBackup(list_, q_.record, changeSet, abort_, s, kProbeSectorBytes, buffer_, position) >= 0;
  }

  // Only a listed record departs from the search change set: the table's set serves offset 0 of an
  // extended container under a table test, and the CD set an offset where a type that passes the
  // filter has its header.
  int32_t PrimaryChangeSet(int64_t offset, bool headerOffsetOfFiltered) const {
    if (!Listed()) return list_.searchChangeSet;
    if ((q_.flags & kProbeTable) && offset == 0 && PartIsExtendedContainer(m_.records[q_.record]))
      return list_.tableChangeSet;
    if ((q_.flags & kProbeBoot) && headerOffsetOfFiltered) return list_.cdChangeSet;
    return list_.searchChangeSet;
  }

  // Whether a registered type passing the filter has its header at offset.
  bool HeaderAt(FsTypeCode t, int64_t offset) const {
    const FsFacts* f = FsFactsOf(t);
    return f && f->headerOffset == offset && Passes(t);
  }

  bool HeaderOffsetOfFiltered(int64_t offset) const {
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t)
      if (HeaderAt(t, offset)) return true;
    return false;
  }

  // The next header offset above `after` of a type passing the filter.
  int64_t NextOffset(int64_t after) const {
    int64_t next = -1;
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
      const FsFacts* f = FsFactsOf(t);
      const int64_t o = f ? f->headerOffset : -1;
      if (o > after && Passes(t) && (next < 0 || o < next)) next = o;
    }
    return next;
  }

  void PrimaryRecords() {
    const int64_t p = q_.position;
    if (!(q_.flags & (kProbeTable | kProbeBoot)) || p < 0 || p + kProbeSectorBytes > m_.deviceSize) return;
    // Offset 0 is read even if no type that passes has its header there, because the table test
    // needs that sector. Without kProbeBoot the loop ends after this one pass.
    for (int64_t o = 0; o >= 0 && !abort_; o = q_.flags & kProbeBoot ? NextOffset(o) : -1) {
      // The offsets ascend, so once one sector crosses the end of the device all later ones would
      // too.
      if (p + o + kProbeSectorBytes > m_.deviceSize) return;
      const int32_t cs = PrimaryChangeSet(o, HeaderOffsetOfFiltered(o));
      DevStatus s = kDevOk;
      if (!Read(cs, s, p + o)) return;
      // Does not stop at the first hit: each type with its header at this offset judges the same
      // bytes.
      for (FsTypeCode t = kFsFirstModule; (q_.flags & kProbeBoot) && t <= kFsLastModule && !abort_; ++t) {
        if (!HeaderAt(t, o)) continue;
        // The module is given the position of the bytes it is shown.
        if (ProbeFsCopies(list_, q_.record, t, cs, abort_, s, kProbeSectorBytes, buffer_, false, true, p + o) < 0)
          continue;
        finds_.primaryHere = true;
        finds_.asPrimary[t] = true;
      }
      // Runs in the first pass, while the buffer still holds the sector at the position. A sector
      // accepted as a boot record is not tested as a table, since both kinds end in the same 55 AA
      // signature.
      if (!abort_ && (q_.flags & kProbeTable) && o == 0 && !finds_.primaryHere)
        TestPartitionTableSector(m_, -1, buffer_, 0, p);
    }
  }

  void SecondPosition() {
    FsTypeCode hint = q_.hint;
    // Without a hint the record's own type says whose backup to expect. If no module serves that
    // type, the second position is not read.
    if (hint == kFsRaw && q_.record >= 0) hint = PartFsType(m_, m_.records[q_.record]);
    if (!FsModuleByType(hint) || q_.second <= 0 || q_.second + kProbeSectorBytes > m_.deviceSize) return;
    const int32_t cs = SecondOr(list_.searchChangeSet);
    DevStatus s = kDevOk;
    if (!Read(cs, s, q_.second)) return;
    if (ProbeFsCopies(list_, q_.record, hint, cs, abort_, s, kProbeSectorBytes, buffer_, true, false, q_.second) >= 0) {
      finds_.atSecond = true;
      finds_.asBackup[hint] = true;
    } else if (!abort_ &&
               ProbeEndBackupAfter(list_, q_.record, hint, cs, abort_, s, kProbeSectorBytes, buffer_, q_.second) >= 0) {
      // The helper reports a record but not its type, so asBackup stays unset and only the
      // position counts as found.
      finds_.atSecond = true;
    }
  }

  bool CopyWanted(FsTypeCode t, const FsFacts& f) const {
    // A primary found here asks for its backup whatever the flags say and even when the second
    // position gave a find.
    if (finds_.asPrimary[t]) return true;
    const bool near = (q_.flags & kProbeNearCopies) && f.backup.sectorsAfterStart != 0;
    const bool far = (q_.flags & kProbeFarCopies) && !f.backup.bytesAfterStart.empty();
    if (!near && !far && !q_.copies.Has(t)) return false;
    // With this flag the first backup found ends the search for the other types too, except for
    // those whose primary was found.
    if (q_.flags & kProbeCopiesIfEmpty) return !finds_.primaryHere && !finds_.backupAfterStart;
    return !finds_.atSecond;
  }

  void CopiesAfterStart() {
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
      if (abort_) return;
      const FsFacts* f = FsFactsOf(t);
      if (!f || !KeepsBackupAfterStart(*f) || finds_.asBackup[t] || !CopyWanted(t, *f)) continue;
      // The record is passed on only if it is listed, accepts the type and no backup turned up at
      // the second position. Otherwise the copy is merged without a record hint, through the
      // search change set.
      const bool withRecord = Listed() && Passes(t) && !finds_.atSecond;
      const int32_t record = withRecord ? q_.record : -1;
      const int32_t cs = withRecord ? list_.cdChangeSet : list_.searchChangeSet;
      for (const int64_t distance : Distances(*f)) {
        if (abort_) break;
        const int64_t at = q_.position + distance;
        // Skips a copy that would cross the device's end, and the place SecondPosition has already
        // read for the hinted type.
        if (at + kProbeSectorBytes > m_.deviceSize || (t == q_.hint && at == q_.second)) continue;
        DevStatus s = kDevOk;
        if (!Read(cs, s, at)) return;
        if (ProbeFsCopies(list_, record, t, cs, abort_, s, kProbeSectorBytes, buffer_, true, false, at) < 0) continue;
        finds_.asBackup[t] = true;
        finds_.backupAfterStart = true;
        break;
      }
    }
  }

  // A copy some sectors on is looked for in the volume's unit, then in the
  // device's sectors.
  std::vector<int64_t> Distances(const FsFacts& f) const {
    const int64_t k = f.backup.sectorsAfterStart;
    // A distance in sectors takes precedence over the byte distances. With 6 sectors, a unit of
    // 4096 and device sectors of 512, the copy is looked for at 24576 and then at 3072; if both
    // sizes are equal there is one distance.
    if (k == 0) return {f.backup.bytesAfterStart.begin(), f.backup.bytesAfterStart.end()};
    const int64_t u = q_.unit;
    const int64_t ss = m_.sectorSize;
    std::vector<int64_t> out;
    if (u != 0) out.push_back(k * u);
    if (ss != u) out.push_back(k * ss);
    return out;
  }

  PartitionList& list_;
  PartitionModel& m_;
  uint8_t* buffer_;
  uint8_t& abort_;
  ProbeRequest& q_;
  Finds finds_;
};

}  // namespace

bool KeepsBackupAfterStart(const FsFacts& f) {
  return f.backup.sectorsAfterStart != 0 || !f.backup.bytesAfterStart.empty();
}

void ProbePosition(PartitionList& list, uint8_t* buffer, uint8_t& abort, ProbeRequest request) {
  // Without a sector size the unit could not be defaulted and the end checks would have no lower
  // bound.
  if (list.model.sectorSize == 0) return;
  Prober(list, buffer, abort, request).Run();
}

void ProbeAt(PartitionList& list, uint32_t unit, uint8_t* buffer, uint8_t& abort, uint32_t flags, int64_t position) {
  ProbeRequest q;
  q.unit = unit;
  q.flags = flags;
  q.position = position;
  ProbePosition(list, buffer, abort, q);
}

namespace {

// A found volume's start is an estimate that its file system's start guess
// settles.
int32_t MergeStartGuess(PartitionList& list, StartGuessFn guess, int32_t record, int copySlot, int64_t position,
                        const VolumeProbe& probe, const uint8_t* boot, uint32_t count, uint8_t& abort) {
  StartGuessInput in;
  // A primary record fixes the volume's start by its own place; a backup leaves it open for the
  // guess.
  in.fixedStart = copySlot == kProbeSlotPrimary;
  in.boot = boot;
  in.bootBytes = count;
  in.primary = probe.primary;
  in.backup = probe.copy;
  in.start = probe.start;
  in.size = probe.size;
  in.backupPosition = copySlot == kProbeSlotCopy ? position : probe.copyPosition;
  // The guess function calls this for a candidate start it wants in the model. It gets back the
  // merged record's index and whether the volume was known before.
  const auto add = [&](const VolumeProbe& candidate, const void* params, uint32_t size, bool onlyWhenUsable) {
    MergeRequest q;
    q.recordHint = record;
    q.match = MatchOf(candidate, copySlot, position);
    q.params = params;
    q.paramsSize = size;
    // A volume the model knows merges as it always did.
    const bool known = VolumeEntryFind(list.model, q.match, kCopyAbsent, kCopyAbsent, params) >= 0 ||
                       PartFindForMatch(list.model, q.match, true) >= 0;
    // The stricter condition applies to new volumes only. Known must be worked out before the
    // merge, because afterwards the volume just added could be found as well.
    q.onlyWhenVerified = onlyWhenUsable && !known;
    return StartGuessAdded{PartMergeVolume(*list.device, q, abort), known};
  };
  return guess(list, in, add, abort);
}

// A volume that keeps its boot sector's backup in a sector of its own behind
// the last one it counts, on an image cut just before that sector (an image
// of one partition often is), ends where the device ends: the backup is
// missing, not the device's capacity.
void EndWithTheDevice(PartDevice& device, FsTypeCode type, VolumeProbe& probe) {
  const FsFacts* facts = FsFactsOf(type);
  const int64_t sector = device.BlockSize();
  const int64_t end = sector * device.TotalSectors();
  // Only an overshoot of exactly one sector is corrected. On a device of 1000 sectors of 512
  // bytes, a volume from 0 with size 512512 is cut to 512000; one that claims more keeps its size.
  if (facts && facts->backup.inLastSector && probe.start >= 0 && sector > 0 && probe.size > sector &&
      probe.start + probe.size == end + sector)
    probe.size -= sector;
}

}  // namespace

// Lets the module judge the bytes, merges the volume it describes and then has the module report
// the volumes inside it. Returns the record's index, or -1 when the module declines or nothing was
// merged.
int32_t ProbeFsTypeAt(PartitionList& list, int32_t record, FsTypeCode type, int32_t changeSet, uint8_t& abort,
                      DevStatus readStatus, uint32_t count, const uint8_t* buffer, int copySlot, int64_t position) {
  PartFsModule* module = FsModuleByType(type);
  if (!module || module->noSearch) return -1;
  PartitionModel& m = list.model;
  std::vector<uint8_t> params(module->paramsSize);
  void* p = params.empty() ? nullptr : params.data();
  VolumeProbe probe;
  std::vector<uint8_t> more;
  const uint8_t* judged = buffer;
  uint32_t judgedCount = count;
  if (!module->ProbeBootRecord(buffer, count, p, probe, copySlot, m.sectorSize, position, readStatus)) {
    // A refusal counts as a request for more only if the module names a size above what it was
    // shown and within the limit.
    if (probe.bytesNeeded <= count || probe.bytesNeeded > kMaxProbeBytes) return -1;
    // One larger read with the rest of what the module asks for.
    more.assign(probe.bytesNeeded, 0);
    std::copy(buffer, buffer + count, more.begin());
    // Only the missing part is read. With 512 bytes at hand and 4096 wanted, this reads 3584 bytes
    // from position + 512 in behind the copied ones.
    const DevStatus s = PartReadWithProgress(*list.device, more.data() + count, probe.bytesNeeded - count, changeSet,
                                             nullptr, position + count);
    // An error of the first read outranks the result of the second, as its bytes are part of what
    // is judged.
    const DevStatus combined = readStatus != kDevOk ? readStatus : s;
    const uint32_t size = probe.bytesNeeded;
    // The refused first attempt may have left values in probe and params; the second must start
    // from cleared ones.
    probe = VolumeProbe{};
    std::fill(params.begin(), params.end(), 0);
    const bool accepted = module->ProbeBootRecord(more.data(), size, p, probe, copySlot, m.sectorSize, position,
                                                  s == kDevErrAborted ? kDevErrAborted : combined);
    if (!accepted) return -1;
    if (s == kDevErrAborted) {
      abort = 1;
      return -1;
    }
    judged = more.data();
    judgedCount = size;
  }
  // Must come before the merge, so that the match and the start guess both work with the corrected
  // size.
  EndWithTheDevice(*list.device, type, probe);
  int32_t x = -1;
  std::vector<uint8_t> scratch(params.size());
  const StartGuessFn guess = module->facts ? module->facts->startGuess : nullptr;
  // The start is guessed only when no record is given. The guessed parameters go to scratch, which
  // leaves those in params intact for the plain merge if the module declines.
  if (guess && record < 0 &&
      module->GuessParamsFromBoot(judged, judgedCount, probe.primary, probe.copy, probe.copyPosition, probe.start,
                                  scratch.data())) {
    x = MergeStartGuess(list, guess, record, copySlot, position, probe, judged, judgedCount, abort);
  } else {
    MergeRequest q;
    q.recordHint = record;
    q.match = MatchOf(probe, copySlot, position);
    q.params = p;
    q.paramsSize = uint32_t(params.size());
    x = PartMergeVolume(*list.device, q, abort);
  }
  if (x < 0 || abort) return x;
  const int32_t c = PartVolumeIndexOf(m, x);
  // Contained volumes are reported once per volume entry, so finding the same volume again does
  // not repeat the work.
  if (c < 0 || !m.volumes[c].params || m.volumes[c].enumerated) return x;
  PartMergeSink sink;
  module->ReportContainedVolumes(*list.device, m.sectorSize, changeSet, abort, VolumeAdder(&sink),
                                 PartIsListed(m.records[x]), x, m.volumes[c].params);
  // Left unset after an abort, so that a later probe goes through the contained volumes again.
  if (!abort) m.volumes[c].enumerated = 1;
  return x;
}

int32_t ProbeFsCopies(PartitionList& list, int32_t record, FsTypeCode type, int32_t changeSet, uint8_t& abort,
                      DevStatus readStatus, uint32_t count, const uint8_t* buffer, bool asBackup, bool asPrimary,
                      int64_t position) {
  PartitionModel& m = list.model;
  const PartFsModule* module = FsModuleByType(type);
  if (!module || module->noSearch) return -1;
  // Without a record the same bytes may be a primary here or the backup of a volume that starts
  // elsewhere, so both readings are checked before anything is merged.
  if (asBackup && asPrimary && record < 0) {
    ProbeSlot pair[2];
    BootProbePair(*list.device, m.sectorSize, m.granule, pair, buffer, count, true, true, false, position, type);
    asPrimary = pair[kProbeSlotPrimary].found;
    asBackup = pair[kProbeSlotCopy].found;
    // If both hold and the model already knows the volume starting here, that record is the
    // answer, and the backup reading does not add a second volume.
    if (asPrimary && asBackup) {
      VolumeMatch match = MatchOf(pair[kProbeSlotPrimary].probe, kProbeSlotPrimary, position);
      match.sectorSize = 0;
      const int32_t known = PartFindForMatch(m, match, !module->containerLookup);
      if (known >= 0) return known;
    }
  }
  int32_t found = -1;
  if (asPrimary && !abort)
    found = ProbeFsTypeAt(list, record, type, changeSet, abort, readStatus, count, buffer, kProbeSlotPrimary, position);
  // The backup reading is tested even after a primary was found, since it may merge a volume of
  // its own; the primary's record is still the one returned.
  if (asBackup && !abort) {
    const int32_t copy =
        ProbeFsTypeAt(list, record, type, changeSet, abort, readStatus, count, buffer, kProbeSlotCopy, position);
    if (found < 0) found = copy;
  }
  return found;
}

int32_t ProbeEndBackup(PartitionList& list, int32_t record, int32_t changeSet, uint8_t& abort, DevStatus readStatus,
                       uint32_t count, const uint8_t* buffer, int64_t position) {
  return ProbeEndBackupAfter(list, record, kFsRaw, changeSet, abort, readStatus, count, buffer, position);
}

void CheckTableRecord(PartitionList& list, int32_t index, uint8_t* buffer, uint8_t& abort) {
  PartitionModel& m = list.model;
  if (index < 0 || index >= m.RecordCount()) return;
  const PartitionRecord& r = m.records[index];
  // Either state being set means that the record has been rated, so repeated calls cost no read.
  if (!PartIsExtendedContainer(r) || r.table.tableState != kCopyAbsent || r.table.copyState != kCopyAbsent) return;
  const int64_t copy = r.kind == kKindTable ? r.table.tablePosition : 0;
  // Copied out because the table test may change the records; for the same reason the record is
  // fetched anew by index below and r is not used again.
  const int64_t start = r.start;
  const int64_t at = copy ? copy : start;
  if (at >= 0 && at + kProbeSectorBytes <= m.deviceSize) {
    DevStatus status = kDevOk;
    // An abort leaves the record unrated, so it can be checked another time.
    if (!ReadAt(list, buffer, list.searchChangeSet, abort, status, at)) return;
    if (status == kDevOk) TestPartitionTableSector(m, index, buffer, copy, start);
  }
  PartTablePart& t = m.records[index].table;
  CopyState& state = copy ? t.copyState : t.tableState;
  // Whatever the test did not rate becomes invalid, including a sector that could not be read or
  // lies outside the device. Otherwise the record would be tried again at each call.
  if (state == kCopyAbsent) state = kCopyInvalid;
}

}  // namespace zova
