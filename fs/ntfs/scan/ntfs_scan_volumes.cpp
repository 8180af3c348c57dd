#include "fs/ntfs/scan/ntfs_scan_volumes.h"

#include <algorithm>

#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"

namespace zova {

namespace {

constexpr int64_t kDefaultCluster = 4096;
constexpr int32_t kSureStartVotes = 2;

int32_t NonNegativeCoffs(int64_t start, uint32_t cluster) {
  return cluster ? int32_t(((start % cluster) + cluster) % cluster) : -1;
}

void NoteChange(NtfsVolTable& v, NtfsVolCandidate& c, int32_t i, int32_t limit, bool& selectedChanged) {
  c.changed = true;
  c.fresh = false;
  c.dirty = true;
  if (i > limit && (v.lowestChanged == -1 || i < v.lowestChanged)) v.lowestChanged = i;
  if (i == v.selected) selectedChanged = true;
}

// Whether the table has room for one more candidate.
bool RoomForCandidate(const NtfsVolTable& v) {
  return v.Count() < std::min(NtfsScanSettingsInForce().maxNtfsVolumes, kVolCandidatesCap);
}

// A volume's clusters end before its backup boot sector, which is the last
// sector of its last cluster or of the part cluster behind them: the volume
// is taken to end with that cluster, within the device. 0 when the count
// cannot be this candidate's (its MFT past the volume's end).
int64_t SizeFromClusters(const NtfsScanState& s, const NtfsVolCandidate& c, const MftFragment& f) {
  int64_t size = 0;
  if (__builtin_mul_overflow(f.volumeClusters + 1, int64_t(c.clusterSize), &size)) return 0;
  if (f.End() > c.start + size) return 0;
  return std::min(size, s.deviceBytes - c.start);
}

// The size the system records of the candidate's own fragments tell: a
// fragment of the same geometry whose start votes are sure of it.
int64_t RecordsSize(const NtfsScanState& s, const NtfsVolCandidate& c) {
  if (c.start < 0 || !c.clusterSize || c.start >= s.deviceBytes) return 0;
  for (const int32_t i : s.sizedFrags) {
    if (i < 0 || i >= s.table.Count()) continue;
    const MftFragment& f = s.table.frags[size_t(i)];
    if (f.fileSize != c.fileSize || f.clusterSize != c.clusterSize || f.position < c.start) continue;
    int32_t row = -1;
    if (StartVoteFind(f.starts.get(), row, c.start) < kSureStartVotes) continue;
    if (const int64_t size = SizeFromClusters(s, c, f)) return size;
  }
  return 0;
}

}  // namespace

void NtfsScanMarkVolumePass(NtfsScanState& s, int32_t n) {
  NtfsVolTable& v = s.volumes;
  if (!v.restart && n < v.processed) v.restart = true;
  if (!v.dirty && n < v.lastFull) v.dirty = true;
}

int32_t NtfsVolAssignFragment(NtfsScanState& s, int32_t fi, int32_t limit) {
  NtfsVolTable& v = s.volumes;
  const MftFragment& f = s.table.frags[size_t(fi)];
  const StartVoteTable* t = f.starts.get();
  const bool sure = MftFragHasSureStart(f);
  int32_t result = -1;
  const int32_t rows = t && t->count > 0 ? t->count : 1;
  for (int32_t r = 0; r < rows; ++r) {
    if (sure && r > 0 && StartVoteVotesAt(t, r) == 0) break;
    const int64_t key = StartVoteKeyAt(t, r);
    const bool usable = StartVoteUsableAt(t, r);
    int32_t firstMatch = -1;
    bool startFound = false;
    bool changed = false;
    for (int32_t i = 0; i < v.Count(); ++i) {
      NtfsVolCandidate& c = v.vols[size_t(i)];
      if (!MftFragMatchesVolume(f, c, false)) continue;
      if (firstMatch >= 0 && sure && c.start == -1) continue;
      const int64_t ccs = c.clusterSize ? c.clusterSize : kDefaultCluster;
      VolAccumulator& a = v.accum[size_t(i)];
      const int64_t reach = ccs * (f.maxClus + 1);
      const bool match = !sure || c.start == -1 || c.start == key;
      if (!match) {
        a.end = std::max(a.end, reach);
        continue;
      }
      if (c.start != -1 && c.start == key) startFound = true;
      if (firstMatch == -1) {
        firstMatch = i;
        bool touched = false;
        if (!c.clusterSize && f.clusterSize) c.clusterSize = f.clusterSize, touched = true;
        if (!c.fileSize && f.fileSize) c.fileSize = f.fileSize, touched = true;
        if (!c.indexSize && f.indexSize) c.indexSize = f.indexSize, touched = true;
        if (c.start == -1 && key != -1) {
          c.start = key;
          c.coffs = NonNegativeCoffs(key, c.clusterSize);
          touched = true;
          startFound = true;
        }
        if (touched) {
          NoteChange(v, c, i, limit, s.selectedChanged);
          changed = true;
        }
      }
      if (c.start != -1 && c.start == key) {
        if (v.kept <= i || v.lastFull <= fi) a.quality += StartVoteVotesAt(t, r);
        if (StartVoteIsSureAt(t, r)) a.size = std::max(a.size, reach);
      }
      a.end = std::max(a.end, reach);
    }
    if (result == -1) result = firstMatch;
    const bool create = f.fileSize != 0 && (r == 0 || usable) && (firstMatch == -1 || (!startFound && usable));
    if (create && RoomForCandidate(v)) {
      NtfsVolCandidate c;
      c.fileSize = f.fileSize;
      c.clusterSize = f.clusterSize;
      c.indexSize = f.indexSize;
      c.coffs = f.coffs;
      c.start = usable ? key : -1;
      c.coffs = usable ? NonNegativeCoffs(key, f.clusterSize) : -1;
      const int64_t ccs = c.clusterSize ? c.clusterSize : kDefaultCluster;
      VolAccumulator a;
      if (c.start != -1) a.quality = StartVoteVotesAt(t, r);
      if (StartVoteIsSureAt(t, r)) a.size = ccs * (f.maxClus + 1);
      a.end = ccs * (f.maxClus + 1);
      c.size = a.size;
      c.clusterEnd = a.end;
      c.quality = a.quality;
      c.changed = c.dirty = true;
      const int32_t n = v.Count();
      v.vols.push_back(c);
      v.accum.push_back(a);
      if (v.lowestChanged == -1 || n < v.lowestChanged) v.lowestChanged = n;
      if (result == -1) result = n;
      changed = true;
    } else if (create) {
      ++v.dropped;
    }
    if (changed) s.listChanged = true;
  }
  return result;
}

namespace {

void NtfsVolPublish(NtfsScanState& s) {
  NtfsVolTable& v = s.volumes;
  for (int32_t i = 0; i < v.Count(); ++i) {
    NtfsVolCandidate& c = v.vols[size_t(i)];
    const VolAccumulator& a = v.accum[size_t(i)];
    if (a.quality != c.quality || a.size != c.size) {
      c.quality = a.quality;
      c.size = a.size;
      c.changed = c.dirty = true;
      c.fresh = false;
      s.listChanged = true;
      if (i == v.selected) s.selectedChanged = true;
    }
    if (a.end != c.clusterEnd) {
      c.clusterEnd = a.end;
      c.dirty = true;
      if (i == v.selected) s.selectedChanged = true;
    }
  }
}

void BeginPass(NtfsVolTable& v) {
  v.lowestChanged = -1;
  v.dirty = v.restart = false;
  v.lastFull = v.processed;
  v.processed = 0;
}

// True when it did work.
bool NtfsVolPassRun(NtfsScanState& s, int32_t batch) {
  NtfsVolTable& v = s.volumes;
  const int32_t count = s.table.Count();
  if (v.processed >= count) {
    if (!v.restart) return false;
    v.kept = -1;
    BeginPass(v);
  }
  v.accum.resize(v.vols.size());
  if (v.processed == 0) {
    for (int32_t i = 0; i < v.Count(); ++i) {
      const NtfsVolCandidate& c = v.vols[size_t(i)];
      v.accum[size_t(i)] = i < v.kept ? VolAccumulator{c.size, c.clusterEnd, c.quality} : VolAccumulator{};
    }
  }
  const int32_t n = batch > 0 ? std::min(batch, count - v.processed) : count - v.processed;
  for (int32_t f = v.processed; f < v.processed + n; ++f) {
    const int32_t limit = v.dirty || v.lastFull <= f ? -1 : v.kept;
    NtfsVolAssignFragment(s, f, limit);
  }
  v.processed += n;
  if (v.processed < count) return true;
  bool again = false;
  if (v.restart) {
    v.kept = -1;
    again = true;
  } else if (v.lowestChanged == -1) {
    again = false;
  } else if (v.processed > v.lastFull || v.dirty) {
    v.kept = v.lowestChanged;
    again = true;
  } else if (v.lowestChanged > v.kept) {
    v.kept = v.lowestChanged;
    again = true;
  } else {
    ++v.kept;
    again = v.kept < v.Count();
  }
  NtfsVolPublish(s);
  if (again) BeginPass(v);
  return true;
}

}  // namespace

void NtfsScanProcessVolumes(NtfsScanState& s, bool full) {
  if (full) {
    s.volumesPending = false;
    // Each pass either settles or fixes one more candidate for good.
    const int64_t bound = int64_t(s.volumes.Count() + s.table.Count() + 4) * 4 + 64;
    for (int64_t i = 0; i < bound && NtfsVolPassRun(s, 0); ++i) {
    }
  } else {
    s.volumesPending = NtfsVolPassRun(s, 1);
  }
  // Sizes: a boot sector found at a candidate's start tells the volume's own.
  for (NtfsVolCandidate& c : s.volumes.vols) {
    for (const NtfsBootFound& b : s.boots)
      if (b.start == c.start && b.recordSize == c.fileSize && (!c.clusterSize || b.clusterSize == c.clusterSize) &&
          b.size != c.bootSize) {
        c.bootSize = b.size;
        c.dirty = true;
        s.listChanged = true;
      }
    const int64_t recordsSize = RecordsSize(s, c);
    if (recordsSize != c.recordsSize) {
      c.recordsSize = recordsSize;
      c.dirty = true;
      s.listChanged = true;
    }
  }
}

void NtfsScanVolumesChanged(NtfsScanState& s, bool pending) {
  if (pending) s.volumesPending = true;
}

}  // namespace zova
