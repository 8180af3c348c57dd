/*
 * Searches around one record of the list, and walks the list doing so. Narrow settles what the
 * record itself leaves open, its boot sector, backup or table, and Broad then looks for other
 * structures near its start and end through the position searches. Probes can add records while a
 * search is running, so RecordSearch holds an index and looks the record up again, and the walks
 * allow for a tree order that grows under them. The searched flag of a record and the run's own
 * list keep work from being repeated.
 */
#include <algorithm>

#include "partition/fs_facts.h"
#include "partition/fs_module.h"
#include "partition/gpt_read.h"
#include "partition/part_device.h"
#include "partition/probe.h"
#include "partition/search.h"
#include "partition/search_run.h"
#include "partition/volume_match.h"

namespace zova {

namespace {

constexpr int64_t kStandardFirstUsable = 34;
constexpr int64_t kStandardBackupArea = 33;  // sectors of the backup array and header
constexpr int64_t kMbrAddressableSectors = int64_t(1) << 32;
constexpr uint32_t kProbeAllCopies = kProbeNearCopies | kProbeFarCopies;                          // 0x14
constexpr uint32_t kProbeStart = kProbeBoot | kProbeNearCopies;                                   // 0x06
constexpr uint32_t kProbeStartOld = kProbeStart | kProbeAllCopies | kProbeEnd | kProbeBeforeEnd;  // 0x156
constexpr uint32_t kProbeEndOfTable = kProbeTable | kProbeEnd | kProbeBeforeEnd;                  // 0x141
constexpr uint32_t kProbeAllStarts = kProbeTable | kProbeBoot | kProbeNearCopies;                 // 0x07
constexpr uint32_t kProbeEnds = kProbeEnd | kProbeBeforeEnd;                                      // 0x140

class RecordSearch {
 public:
  RecordSearch(SearchRun& run, int32_t index)
      : run_(run), list_(run.list), m_(run.list.model), i_(index), buf_(run.buffer.data()) {}

  // The flag is passed by reference because a volume that is already listed elsewhere clears it,
  // which cancels Broad for this record.
  void Narrow(bool& broad) {
    const PartitionRecord& r = R();
    if (PartHasVolume(r)) {
      NarrowVolume(broad);
    } else if (PartIsExtendedContainer(r)) {
      NarrowTable();
    }
    // For the device root, a GPT header is read here only if a boot sector, or for the second
    // header a copy, was seen to be valid; Broad reads both without that condition.
    if (i_ == 0 && m_.requestedMode >= kSearchExtended && !run_.abort) {
      if (m_.validBootSeen) GptHeaderOnce(0);
      if (m_.validCopySeen) GptHeaderOnce(1);
    }
  }

  void Broad() {
    if (R().searched || run_.abort) return;
    const int64_t size = m_.deviceSize;
    const int64_t ss = m_.sectorSize;
    if (i_ == 0) {
      GptHeaderOnce(0);
      SearchAfterEnd(run_, m_.sectorSize, kNearAll, 0);
      // A 32-bit sector number ends at 2^32 sectors, which is 2 TiB with 512-byte sectors, so an
      // MBR partition limited by it may end here on a larger device.
      const int64_t end2T = ss * kMbrAddressableSectors;
      if (!run_.abort && end2T < size) Probe(kProbeEndOfTable, end2T);
      if (!run_.abort) ScanBeforePosition(run_, false, 0, size);
      if (!run_.abort) GptHeaderOnce(1);
    }
    if (run_.abort) return;
    if (R().kind == kKindGpt) {
      const PartTablePart& t = R().table;
      // Copied before the first probe, since a probe can add records and leave the reference t
      // behind.
      const int64_t last = t.lastUsableLba;
      if (t.firstUsableLba != kStandardFirstUsable) Probe(kProbeAllStarts, t.firstUsableLba * ss);
      // On a disk of 65536 sectors the usual last usable sector is 65502; the one after it, 65503,
      // equals 65536 - 33 and needs no probe. A different value hints at another layout, and its
      // end is probed.
      if (!run_.abort && last + 1 != m_.sectorCount - kStandardBackupArea) Probe(kProbeEnds, (last + 1) * ss);
    }
    const bool volume = PartHasVolume(R());
    if (volume && !m_.oldSearch) {
      const int32_t same = FindSameVolume(m_, i_, false);
      if (same >= 0 && m_.records[same].searched) {
        // The same volume was already searched under another record, so its surroundings are known
        // and this record just takes over the mark.
        R().searched = 1;
        return;
      }
    }
    // Start and sizes are taken as values here because the steps below can add records.
    const int64_t s = R().start;
    const int64_t l = R().size;
    const int64_t fsSize = volume ? R().volume.match.size : 0;
    const bool startsInside = s < size;
    const bool lostPrimary = volume && !CopyStateValid(R().volume.match.primary) && startsInside;
    if (m_.oldSearch && lostPrimary && !run_.abort) OldStartProbes(s);
    const bool e1 = l > 0 && s + l <= size;
    // The volume's own end counts as a second end when it differs from the partition's and lies on
    // the device; a new structure may follow either.
    const bool e2 = volume && fsSize != 0 && fsSize != l && s + fsSize <= size;
    if (s > 0 && s <= size && !run_.abort) {
      // A volume whose primary copy is not valid is scanned for with all types, as what lies
      // before its start may belong to it.
      if (!m_.oldSearch) ScanBeforePosition(run_, lostPrimary, 0, s);
      // A gap starts where no structure is known, so a table is looked for there as well.
      const uint32_t flags = (m_.oldSearch ? kProbeStartOld : kProbeStart) | (R().kind == kKindGap ? kProbeTable : 0);
      if (!run_.abort) Probe(flags, s);
    }
    const int32_t kind = R().kind;
    if (m_.oldSearch && !run_.abort &&
        (kind == kKindDeviceRoot || kind == kKindMainExtended || kind == kKindTable || kind == kKindGap))
      ProbeAfterStart(run_, 0, kNearNeighbours, s);
    const uint32_t bits = kNearAll | (volume ? kNearCylinders : 0);
    if (e1 && !run_.abort) SearchAfterEnd(run_, 0, bits, s + l);
    if (e2 && !run_.abort) SearchAfterEnd(run_, 0, bits, s + fsSize);
    // Set only when no step was aborted, so an interrupted record stays open for a later search.
    if (!run_.abort) m_.records[i_].searched = 1;
  }

 private:
  // Looks the record up on each use: a reference kept across a probe could dangle once records are
  // added.
  PartitionRecord& R() { return m_.records[i_]; }

  uint32_t Unit() {
    // A volume may use larger sectors than the device; without a size of its own the device's
    // applies.
    const int32_t u = R().volume.match.sectorSize;
    return u > 0 ? uint32_t(u) : m_.sectorSize;
  }

  void Probe(uint32_t flags, int64_t position) { ProbeAt(list_, 0, buf_, run_.abort, flags, position); }

  void ProbeFor(int32_t record, uint32_t flags, int64_t second, FsTypeCode hint, FsTypeSet copies = {}) {
    ProbeRequest q;
    q.unit = Unit();
    q.record = record;
    q.flags = flags;
    q.second = second;
    q.hint = hint;
    // The position stays the record's start, and second names the place of a possible backup. A
    // record of -1 leaves the result unattached to this record.
    q.position = R().start;
    q.copies = copies;
    ProbePosition(list_, buf_, run_.abort, q);
  }

  bool Takes(FsTypeCode t) { return PartAcceptsFsType(m_, R(), t); }

  // The file systems the record takes whose backup lies after the start.
  FsTypeSet NarrowCopies() {
    FsTypeSet copies;
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
      const FsFacts* f = FsFactsOf(t);
      if (f && KeepsBackupAfterStart(*f) && Takes(t)) copies.Add(t);
    }
    return copies;
  }

  uint32_t NarrowCopyFlags() {
    const FsTypeCode t = PartFsType(m_, R());
    // A record whose type names no file system module gives no hint where a backup lies, so the
    // newer search lets the probe try the copies.
    return !m_.oldSearch && !FsIsModuleType(t) ? kProbeCopiesIfEmpty : 0;
  }

  // The first of the file systems that keep their backup in the volume's
  // last sector, of those the record takes when for it; kFsRaw none.
  FsTypeCode FirstEndBackupType(bool forRecord) {
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
      const FsFacts* f = FsFactsOf(t);
      if (f && f->backup.inLastSector && (!forRecord || Takes(t))) return t;
    }
    return kFsRaw;
  }

  void NarrowVolume(bool& broad) {
    // A volume that another record shows too gets the narrow checks alone; the search around it is
    // left to that other record.
    if (!m_.oldSearch && FindSameVolume(m_, i_, false) >= 0) broad = false;
    // kCopyAbsent means that the copy has not been settled yet. Both copies are tested for it
    // here, and the end of this method replaces it once the checks are through.
    if (R().volume.match.primary == kCopyAbsent) ProbeFor(i_, kProbeBoot, 0, kFsRaw);
    if (run_.abort) return;
    if (R().volume.match.backup == kCopyAbsent && (broad || BackupCheckApplies(m_, R()))) {
      uint32_t flags = broad ? (m_.oldSearch ? kProbeAllCopies : kProbeNearCopies) : NarrowCopyFlags();
      const FsTypeSet copies = broad ? FsTypeSet{} : NarrowCopies();
      const int64_t copy = R().volume.match.copyPosition;
      // A listed record with a known backup position has that very place checked; otherwise the
      // probe relies on the flags and the set of copies.
      if (PartIsListed(R()) && copy != 0) flags |= kProbeSecond;
      if (flags != 0 || !copies.Empty() || copy != 0) ProbeFor(i_, flags, copy, kFsRaw, copies);
    }
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule && !run_.abort; ++t) BackupBeforeEnd(t, broad);
    if (!run_.abort) EndBackup(broad);
    if (run_.abort) return;
    VolumeMatch& v = R().volume.match;
    // Still absent after a complete check means not there, so the copy becomes invalid and the
    // next pass does not look again. The return above keeps an aborted check from being recorded
    // this way.
    if (v.primary == kCopyAbsent && RecogniserExists(m_, R())) R().volume.match.primary = kCopyInvalid;
    if (R().volume.match.backup == kCopyAbsent && BackupCheckApplies(m_, R())) {
      R().volume.match.backup = kCopyInvalid;
      R().volume.match.copyPosition = 0;
    }
  }

  // Whether the step runs, and whether it runs for the record.
  bool StepRuns(bool takes, bool broad, bool& forRecord) {
    const CopyState b = R().volume.match.backup;
    forRecord = takes && !CopyStateStrict(b);
    return broad ? !(takes && b != kCopyAbsent) : forRecord;
  }

  // The backup a fixed number of bytes before the end of the partition and
  // of the volume, of a file system that keeps it there.
  void BackupBeforeEnd(FsTypeCode t, bool broad) {
    const FsFacts* f = FsFactsOf(t);
    const int64_t before = f ? f->backup.bytesBeforeEnd : 0;
    const int64_t s = R().start;
    // A backup that far from the end needs at least that much room after the start.
    if (before == 0 || s + before > m_.deviceSize) return;
    bool forRecord = false;
    const bool takes = Takes(t);
    if (!StepRuns(takes, broad, forRecord)) return;
    const int32_t record = forRecord ? i_ : -1;
    const uint32_t flags = forRecord && PartIsListed(R()) ? kProbeSecond : 0;
    const int64_t l = R().size;
    const int64_t fsSize = R().volume.match.size;
    const bool isType = takes && PartFsType(m_, R()) == t;
    BackupBeforeEndAt(t, record, flags, isType, s + l - before);
    // The volume may be smaller than the partition, and its backup then lies before its own end.
    // Equal or unknown sizes need no second look.
    if (!run_.abort && fsSize != 0 && fsSize != l) BackupBeforeEndAt(t, record, flags, isType, s + fsSize - before);
  }

  void BackupBeforeEndAt(FsTypeCode t, int32_t record, uint32_t flags, bool isType, int64_t second) {
    // The record's own backup at this place is known already; for another type the same place is
    // still worth a look.
    if (isType && second == R().volume.match.copyPosition) return;
    // A whole probe sector must fit before the device end, or the read would run past it.
    if (second + int64_t(kProbeSectorBytes) > m_.deviceSize) return;
    ProbeFor(record, flags, second, t);
  }

  // The backup in the last sector of the partition and of the volume.
  void EndBackup(bool broad) {
    const int64_t s = R().start;
    if (s + int64_t(kProbeSectorBytes) > m_.deviceSize) return;
    bool forRecord = false;
    const bool takes = FirstEndBackupType(true) != kFsRaw;
    if (!StepRuns(takes, broad, forRecord)) return;
    const int32_t record = forRecord ? i_ : -1;
    // When the step isn't for the record, the hint is the first type with a backup in the last
    // sector, whether the record takes it or not.
    const FsTypeCode hint = FirstEndBackupType(forRecord);
    const uint32_t flags = kProbeSecondEnd | (forRecord && PartIsListed(R()) ? kProbeSecond : 0);
    const int64_t l = R().size;
    const int64_t fsSize = R().volume.match.size;
    // Unlike the step before, this passes the end itself and not the backup's start;
    // kProbeSecondEnd marks it as an end.
    if (s + l <= m_.deviceSize) ProbeFor(record, flags, s + l, hint);
    if (!run_.abort && fsSize != 0 && fsSize != l && s + fsSize <= m_.deviceSize)
      ProbeFor(record, flags, s + fsSize, hint);
  }

  void NarrowTable() {
    const PartTablePart& t = R().table;
    // One settled state is enough to skip the check, so a table is examined here only while
    // neither copy has been looked at.
    if (t.tableState != kCopyAbsent || t.copyState != kCopyAbsent) return;
    CheckTableRecord(list_, i_, buf_, run_.abort);
  }

  void GptHeaderOnce(int copy) {
    if (m_.gptHeaderDone[copy] || run_.abort) return;
    // Marked before the read, so a header that fails to read is not tried again while the mark
    // stands. Copy 0 is in sector 1, copy 1 in the last sector of the device.
    m_.gptHeaderDone[copy] = 1;
    GptRead(list_, -1, -1, copy == 0 ? 1 : m_.sectorCount - 1, run_.abort);
  }

  // The old search: the start rounded down to the granule and to the
  // cylinders of every candidate geometry.
  void OldStartProbes(int64_t s) {
    const int64_t g = m_.granule;
    // A start already on a granule boundary rounds to itself and is skipped; with a 1 MiB granule,
    // a start at 1.5 MiB leads to a probe at 1 MiB.
    if (g > 0 && s - s % g != s) ProbeAfterStart(run_, 0, kNearPosition | kNearNeighbours, s - s % g);
    const int64_t ss = m_.sectorSize;
    const int64_t spt = list_.device->Geometry().sectorsPerTrack;
    for (int64_t track : {spt, int64_t(63)}) {
      if (track == 63 && spt == 63) break;
      for (uint16_t h : m_.candidateHeads) {
        if (h == 0 || track <= 0 || run_.abort) continue;
        const int64_t cyl = h * track;
        const int64_t at = (s / ss) / cyl * cyl * ss;
        if (at != s) ProbeAfterStart(run_, 0, kNearPosition | kNearNeighbours, at);
      }
    }
  }

  SearchRun& run_;
  PartitionList& list_;
  PartitionModel& m_;
  int32_t i_;
  uint8_t* buf_;
};

}  // namespace

void SearchAroundRecord(SearchRun& run, int32_t index, bool broad) {
  PartitionModel& m = run.list.model;
  // The index can come from a walk that began before the list changed, so its range is checked
  // here. CD tracks are left out.
  if (index < 0 || index >= m.RecordCount() || m.records[index].kind == kKindCdTrack) return;
  RecordSearch search(run, index);
  search.Narrow(broad);
  // Narrow may have cleared broad, so it is tested after that call and not before.
  if (broad && !run.abort) search.Broad();
}

void SearchRecordsPass(SearchRun& run, bool listed) {
  // A copy of the order, because the search can insert records into the original; those are not
  // visited in this pass.
  const std::vector<int32_t> order = run.list.model.treeOrder;
  for (int32_t i : order) {
    if (run.abort) return;
    if (PartIsListed(run.list.model.records[i]) == listed) SearchAroundRecord(run, i, false);
  }
}

bool RecordAlreadySearched(const SearchRun& run, int32_t index) {
  return std::find(run.searched.begin(), run.searched.end(), index) != run.searched.end();
}

void SearchRecordsRounds(SearchRun& run) {
  const PartitionModel& m = run.list.model;
  constexpr int kRounds = 4;
  auto searchAt = [&](size_t k) {
    const int32_t i = m.treeOrder[k];
    if (RecordAlreadySearched(run, i)) return;
    // Noted before the search, so that meeting the record again in either direction costs just the
    // lookup.
    run.searched.push_back(i);
    SearchAroundRecord(run, i, run.broad);
  };
  // Four rounds bound the newer search even if it keeps finding records; the old search goes on
  // until the list is exhausted or the run aborted.
  for (int round = 0; (m.oldSearch || round < kRounds) && !run.abort; ++round) {
    for (size_t k = 0; k < m.treeOrder.size() && !run.abort;) {
      const size_t before = m.treeOrder.size();
      searchAt(k);
      // A record inserted here in tree order comes next.
      if (m.treeOrder.size() == before) ++k;
    }
    for (size_t k = m.treeOrder.size(); k > 0 && !run.abort;) {
      const size_t before = m.treeOrder.size();
      searchAt(k - 1);
      // Records inserted around this one: the walk goes on one index up,
      // so that a record moved there is not skipped.
      if (m.treeOrder.size() == before) {
        --k;
      } else {
        // With five records and k at 3, an insertion leads to k = 4, so index 3 is looked at next,
        // where the current record or a new one may now stand.
        k = std::min(k + 1, m.treeOrder.size());
      }
    }
    // Once as many records are noted as the tree holds, a further round would find nothing to
    // search.
    if (run.searched.size() >= m.treeOrder.size()) return;
  }
}

}  // namespace zova
