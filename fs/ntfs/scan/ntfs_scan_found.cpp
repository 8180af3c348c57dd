// The found MFT fragments that a volume of known start merges with its own
// MFT: those of the chosen classes against the volume's candidate (or, for a
// custom choice, those left marked in the FS Fragments dialog or checked in
// the MFT Fragments window) that lie inside the volume, the records of no
// known number beside them, and the base records that the fragments'
// extension records name.
#include <algorithm>

#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_mft_window.h"
#include "fs/ntfs/scan/ntfs_scan_commands.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"

namespace zova {
namespace {

// The scan's own candidate of that start and sizes, else one made from the
// volume as it was opened.
NtfsVolCandidate CandidateFor(const NtfsScanState& s, const NtfsFoundQuery& q) {
  for (const NtfsVolCandidate& v : s.volumes.vols)
    if (v.start == q.start && v.clusterSize == q.clusterSize && v.fileSize == q.recordSize) return v;
  NtfsVolCandidate c;
  c.start = q.start;
  c.clusterSize = q.clusterSize;
  c.fileSize = q.recordSize;
  c.indexSize = q.indexSize;
  c.coffs = q.clusterSize ? int32_t(q.start % q.clusterSize) : -1;
  c.size = q.size;
  return c;
}

// Records outside the volume belong to another one, whatever their class.
bool InsideVolume(const NtfsFoundQuery& q, int64_t position, int64_t end) {
  return position >= q.start && (q.size <= 0 || end <= q.start + q.size);
}

void TakeFragment(const NtfsFoundQuery& q, const MftFragment& f, NtfsFoundFragments& out) {
  if (f.count <= 0 || f.fileSize != q.recordSize || !InsideVolume(q, f.position, f.End())) return;
  out.found.push_back({f.position, f.first, f.count});
  for (const RecordPair& p : f.extBases) out.referenced.push_back({p.number, p.sequence});
}

void TakeRest(const NtfsFoundQuery& q, const MftFragTable& t, NtfsFoundFragments& out) {
  for (const MftPseudoFragment& p : t.pseudo) {
    const int64_t end = p.position + int64_t(p.count) * p.fileSize;
    if (p.count <= 0 || p.fileSize != q.recordSize || !InsideVolume(q, p.position, end)) continue;
    out.rest.push_back({p.position, -1, p.count});
    out.available |= kNtfsFragSmall;
  }
}

// What the MFT Fragments window may change of a table: its marks, the
// disabled flags and the filter.
struct WindowMarks {
  std::vector<uint8_t> checked, disabled;
  MftFragFilter filter;
};

WindowMarks MarksOf(const MftFragTable& t) {
  WindowMarks m{ScanBitmapAlloc(t), ScanBitmapAlloc(t), t.filter};
  for (int32_t i = 0; i < t.Count(); ++i) {
    if (t.frags[size_t(i)].checked) ScanBitmapSet(m.checked, i);
    if (t.frags[size_t(i)].disabled) ScanBitmapSet(m.disabled, i);
  }
  return m;
}

void RestoreMarks(MftFragTable& t, const WindowMarks& m) {
  for (int32_t i = 0; i < t.Count(); ++i) {
    t.frags[size_t(i)].checked = ScanBitmapGet(m.checked, i);
    t.frags[size_t(i)].disabled = ScanBitmapGet(m.disabled, i);
  }
  t.filter = m.filter;
}

bool Finish(NtfsFoundFragments& out) {
  std::stable_sort(out.found.begin(), out.found.end(),
                   [](const NtfsFoundRun& a, const NtfsFoundRun& b) { return a.position < b.position; });
  std::sort(out.referenced.begin(), out.referenced.end());
  out.referenced.erase(std::unique(out.referenced.begin(), out.referenced.end()), out.referenced.end());
  return !out.found.empty() || !out.rest.empty();
}

}  // namespace

bool NtfsScanModule::FoundFragments(const NtfsFoundQuery& q, NtfsFoundFragments& out) {
  out = NtfsFoundFragments{};
  if (!ntfsState || q.recordSize == 0 || q.start < 0) return false;
  // A table the user loaded for the volume is its own: its checked
  // fragments take part, whatever their class.
  if (const MftFragTable* own = OwnFragmentsFor(q.start, q.clusterSize, q.recordSize)) {
    for (const MftFragment& f : own->frags)
      if (f.checked) TakeFragment(q, f, out);
    if (!out.found.empty()) out.available |= kNtfsFragCorrect;
    TakeRest(q, *own, out);
    return Finish(out);
  }
  // The dialog's marks live in the structure table until taken back.
  if (q.pick == NtfsFoundPick::kMarked && ntfsState->structures)
    NtfsScanSyncMarks(ntfsState->table, *ntfsState->structures, structureRows, nullptr);
  return NtfsStateFoundFragments(*ntfsState, q, out);
}

bool NtfsStateFoundFragments(NtfsScanState& s, const NtfsFoundQuery& q, NtfsFoundFragments& out) {
  out = NtfsFoundFragments{};
  if (q.recordSize == 0 || q.start < 0) return false;
  MftFragTable& t = s.table;
  const bool byMarks = q.pick != NtfsFoundPick::kClasses;
  const NtfsVolCandidate c = CandidateFor(s, q);
  // The classification refreshes the disabled flags; they are the MFT
  // fragments window's and stay as they were.
  std::vector<uint8_t> disabled = ScanBitmapAlloc(t);
  for (int32_t i = 0; i < t.Count(); ++i)
    if (t.frags[size_t(i)].disabled) ScanBitmapSet(disabled, i);
  MftFragFilter filter;
  filter.statusMask = q.classes & ~kNtfsFragSmall;
  filter.sortType = kFragSortPosition;
  FragIndexList list = FragIndexListAlloc(t);
  MftFragClassifyArgs a;
  a.list = &list;
  a.filter = &filter;
  a.candidate = &c;
  a.markedOnly = byMarks;
  if (filter.statusMask || byMarks) MftFragClassifyAll(t, a);
  for (int32_t i = 0; i < t.Count(); ++i) t.frags[size_t(i)].disabled = ScanBitmapGet(disabled, i);

  for (const int32_t ref : list.refs)
    if (ref >= 0) TakeFragment(q, t.frags[size_t(ref)], out);
  for (const MftFragment& f : t.frags) {
    if (f.fileSize != q.recordSize || !InsideVolume(q, f.position, f.End())) continue;
    int32_t votes = 0;
    out.available |= MftFragClassify(&c, f, votes) & ~kNtfsFragDisabled;
  }
  TakeRest(q, t, out);
  return Finish(out);
}

bool NtfsScanModule::CheckInFragmentsWindow(View* owner, const NtfsFoundQuery& q) {
  if (!ntfsState || q.recordSize == 0 || q.start < 0) return false;
  Attach();
  NtfsScanState& s = *ntfsState;
  MftFragTable* own = OwnFragmentsFor(q.start, q.clusterSize, q.recordSize);
  MftFragTable& t = own ? *own : s.table;
  if (!NtfsStateCheckInWindow(owner, s, t, q, bytesPerSector)) return false;
  // The FS Fragments dialog shows the same marks.
  if (!own && s.structures) NtfsScanStoreMarks(t, *s.structures, structureRows);
  return true;
}

bool NtfsStateCheckInWindow(View* owner, NtfsScanState& s, MftFragTable& t, const NtfsFoundQuery& q,
                            uint32_t bytesPerSector) {
  if (q.recordSize == 0 || q.start < 0) return false;
  const WindowMarks before = MarksOf(t);
  NtfsVolCandidate c = CandidateFor(s, q);
  MftFragmentsWindowData data;
  data.candidate = &c;
  data.device = s.device;
  data.bytesPerSector = bytesPerSector;
  data.state = &s;
  data.table = &t;
  data.reclassify = true;
  if (!ShowMftFragments(owner, data)) {
    RestoreMarks(t, before);
    return false;
  }
  return true;
}

}  // namespace zova
