#include "fs/ntfs/scan/ntfs_scan_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bits.h"
#include "base/checked_math.h"
#include "base/endian.h"
#include "device/transfer.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"

namespace zova {

namespace {

constexpr uint32_t kMinAvailable = 32;
constexpr int64_t kBehindBlockRecords = 64;
constexpr uint32_t kMaxIndexRecord = 65536;
constexpr int64_t kVcnStepLimit = int64_t(1) << 32;
// The index-entry layout the parent reference is read from.
constexpr uint32_t kEntriesOffsetAt = 24;
constexpr uint32_t kEntryParentAt = 16;
constexpr uint32_t kEntrySequenceAt = 22;
constexpr uint32_t kEntryNameLengthAt = 80;
constexpr uint32_t kEntryFlagsAt = 12;
constexpr uint32_t kEntryLengthAt = 8;
constexpr uint32_t kEntryNamedBytes = 82;
constexpr uint8_t kEntryEndMarker = 0x02;
// Boot sector fields.
constexpr size_t kBootOemOffset = 3;
constexpr size_t kBootBytesPerSector = 11;
constexpr size_t kBootSectorsPerCluster = 13;
constexpr size_t kBootTotalSectors = 40;
constexpr size_t kBootMftCluster = 48;
constexpr size_t kBootMirrCluster = 56;
constexpr size_t kBootRecordSize = 64;
constexpr uint32_t kDefaultCluster = 4096;
constexpr uint32_t kDefaultRecord = 1024;
constexpr uint32_t kMaxExponent = 16;  // 64 KiB: larger sizes are no NTFS sizes
constexpr int32_t kFixedTrackSectors = 63;
constexpr int32_t kMftProbeRecords = 32;
constexpr int32_t kMirrProbeRecords = 8;
constexpr DevIoFlags kScanReadFlags = kIoQuiet | kIoNoRetry;

int64_t ImpliedPosition(int64_t start, int64_t cluster, uint32_t clusterSize) { return start + cluster * clusterSize; }

// 2^e for the small exponents of boot-sector fields; 0 for the others.
uint32_t PowerOrZero(uint32_t e) { return e <= kMaxExponent ? uint32_t(1) << e : 0; }

}  // namespace

uint32_t NtfsScanRead(NtfsScanState& state, uint8_t* buffer, uint32_t bytes, int64_t position) {
  std::memset(buffer, 0, bytes);
  if (!state.device || position < 0 || position >= state.deviceBytes) return 0;
  const uint32_t n = uint32_t(std::min<int64_t>(bytes, state.deviceBytes - position));
  uint32_t done = 0;
  DevReadWrite(*state.device, buffer, n, position, &done, kScanReadFlags, 0);
  return std::min(done, n);
}

bool NtfsRecordCheckFile(std::span<uint8_t> record, uint32_t size) {
  if (size == 0 || size > record.size()) return false;
  // Another signature (BAAD) and torn sectors are tolerated; a header that
  // needed repair is no record found as it stands.
  const uint32_t found = NtfsNormalizeRecordHeader(record.first(size), kNtfsSigFile, size);
  return (found & ~(kNtfsHeaderBadSignature | kNtfsHeaderStrideMismatch)) == 0;
}

IndexParentRef NtfsIndexRecordParentRef(std::span<const uint8_t> r) {
  IndexParentRef out;
  const uint32_t size = uint32_t(r.size());
  if (size < kNtfsIndxHeader + 8) {
    out.bad = true;
    return out;
  }
  const uint32_t at = kNtfsIndxHeader + LoadLe16(r.data() + kEntriesOffsetAt);
  if (((size - kEntryNamedBytes) & 0xFFFF) < at + kNtfsIndxHeader || at + kEntryNamedBytes > size) {
    out.bad = true;
    return out;
  }
  const uint8_t* e = r.data() + at;
  if (e[kEntryFlagsAt] & kEntryEndMarker) return out;
  const int32_t parent = int32_t(LoadLe32(e + kEntryParentAt));
  const uint32_t nameLength = e[kEntryNameLengthAt];
  const uint32_t length = LoadLe16(e + kEntryLengthAt);
  if (parent < 0 || nameLength == 0 || length < 2 * nameLength + kEntryNamedBytes || length > size - at) {
    out.bad = true;
    return out;
  }
  out.directory = parent;
  out.sequence = LoadLe16(e + kEntrySequenceAt);
  return out;
}

namespace {

int64_t IndxVcn(std::span<const uint8_t> r) { return int64_t(LoadLe64(r.data() + kNtfsIndxVcn)); }

// An index record read at position with its fixups applied.
bool ReadIndexRecordAt(NtfsScanState& s, std::vector<uint8_t>& buffer, int64_t position) {
  if (position < 0 || position >= s.deviceBytes) return false;
  buffer.assign(kMaxIndexRecord, 0);
  if (NtfsScanRead(s, buffer.data(), s.sectorBytes, position) == 0) return false;
  const uint32_t size = NtfsRecordUsaSize(std::span<const uint8_t>(buffer).first(s.sectorBytes), kNtfsSigIndx);
  if (size == 0 || size > kMaxIndexRecord) return false;
  if (size > s.sectorBytes) NtfsScanRead(s, buffer.data() + s.sectorBytes, size - s.sectorBytes, position + s.sectorBytes);
  buffer.resize(size);
  return NtfsApplyFixups(buffer, kNtfsSigIndx, size);
}

// The first cluster of a directory record's $I30 allocation, with the
// sequence number a reference to it carries.
struct DirFirstLcn {
  uint16_t sequence = 0;
  int64_t lcn = -1;
};

uint16_t ReferencedSequence(std::span<const uint8_t> record) {
  uint16_t q = NtfsRecordSequenceField(record);
  // A free record's sequence was raised when it was freed.
  if (!NtfsRecordIsInUse(record)) q = q == 1 ? 0xFFFF : q ? uint16_t(q - 1) : q;
  return q;
}

std::span<const uint8_t> FindI30Allocation(std::span<uint8_t> record) {
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
    if (!a.empty() && NtfsAttrIsNonResident(a) && NtfsAttrIs(a, kNtfsAttrIndexAllocation, u"$I30")) return a;
  return {};
}

DirFirstLcn ReadDirectoryFirstLcn(NtfsScanState& s, uint32_t recordSize, int64_t position) {
  DirFirstLcn out;
  std::vector<uint8_t> r(recordSize);
  if (NtfsScanRead(s, r.data(), recordSize, position) < recordSize) return out;
  if (!NtfsRecordCheckFile(r, recordSize)) return out;
  out.sequence = ReferencedSequence(r);
  out.lcn = NtfsAttrFirstLcn(FindI30Allocation(r));
  return out;
}

}  // namespace

int64_t NtfsAttrFirstLcn(std::span<const uint8_t> attr) {
  if (attr.empty() || !NtfsAttrIsNonResident(attr)) return -1;
  const std::span<const uint8_t> runs = NtfsAttrRuns(attr);
  if (runs.empty()) return -1;
  NtfsRunCursor c{runs};
  int64_t length = 0;
  NtfsRunKind kind = NtfsRunKind::kNormal;
  if (NtfsNextRun(c, length, kind) != 0 || kind == NtfsRunKind::kSparse) return -1;
  return c.lcn;
}

namespace {

struct Implied {
  int64_t start = -1;
  int64_t cluster = -1;
  int32_t row = -1;
  bool deleted = false;
};

Implied NtfsScanImpliedStart(NtfsScanState& s, MftFragment& f, int32_t dir, uint16_t seq, int64_t position) {
  Implied out;
  if (f.dirs.empty() || !f.starts || !f.clusterSize || f.first < 0) return out;
  if (dir < f.first || int64_t(dir) >= int64_t(f.first) + f.count) return out;
  auto row = [&](uint32_t key) {
    auto it = std::find(f.dirs.begin(), f.dirs.end(), key);
    return it == f.dirs.end() ? -1 : int32_t(it - f.dirs.begin());
  };
  out.row = row(uint32_t(dir));
  if (out.row < 0) {
    out.row = row(uint32_t(dir) | kDirNotInUse);
    out.deleted = out.row >= 0;
  }
  if (out.row >= int32_t(f.dirRefs.size())) out.row = -1;
  uint16_t q = 0;
  int64_t lcn = -1;
  if (out.row < 0) {
    const DirFirstLcn d = ReadDirectoryFirstLcn(s, f.fileSize, f.position + int64_t(dir - f.first) * f.fileSize);
    q = d.sequence;
    lcn = d.lcn;
  } else {
    q = f.dirRefs[size_t(out.row)].sequence;
    lcn = f.dirRefs[size_t(out.row)].cluster;
  }
  out.cluster = lcn;
  int64_t offset = 0;
  if (lcn < 0 || q != seq || !CheckedMul(lcn, int64_t(f.clusterSize), offset)) return out;
  const int64_t start = position - offset;
  if (start <= s.deviceBytes) out.start = start;
  return out;
}

bool IndexKnown(const NtfsScanState& s, int32_t dir, uint16_t seq, int64_t p) {
  int32_t place = 0;
  return IndxRecFind(s, dir, seq, place, p) >= 0 || IndxOfsFind(s, place, p) >= 0;
}

}  // namespace

int32_t NtfsScanCountConfirmedDirs(NtfsScanState& s, MftFragment& f, int64_t start) {
  if (f.dirs.empty() || f.passed > int32_t(f.dirRefs.size()) / 2 || !f.clusterSize || f.first < 0) return 0;
  int32_t confirmed = 0;
  std::vector<uint8_t> buffer;
  for (size_t k = 0; k < f.dirRefs.size() && k < f.dirs.size(); ++k) {
    const int32_t dir = int32_t(f.dirs[k] & ~kDirNotInUse);
    const uint16_t seq = f.dirRefs[k].sequence;
    const int64_t p = ImpliedPosition(start, f.dirRefs[k].cluster, f.clusterSize);
    if (IndexKnown(s, dir, seq, p)) {
      ++confirmed;
      continue;
    }
    if (p < 0 || p >= s.deviceBytes || s.modeA || !ReadIndexRecordAt(s, buffer, p) || IndxVcn(buffer) != 0) continue;
    const IndexParentRef ref = NtfsIndexRecordParentRef(buffer);
    if (ref.bad) continue;
    int32_t place = 0;
    if (ref.directory == -1 ? IndxOfsFind(s, place, p) < 0 : IndxRecFind(s, ref.directory, ref.sequence, place, p) < 0)
      IndxRecInsert(s, place, ref.directory, ref.sequence, p);
    if (ref.directory == -1 || (ref.directory == dir && ref.sequence == seq)) ++confirmed;
  }
  return confirmed;
}

void NtfsScanVoteStart(NtfsScanState& s, int32_t source, int32_t weight, int64_t second, int64_t start) {
  int32_t row = -1;
  const int32_t v = StartVoteFind(s.starts.get(), row, start);
  if (row >= 0 && s.starts->rows[size_t(row)].flag) {
    if (weight > v) StartVoteAdd(s.starts.get(), source, weight - v, 1, second, start);
    return;
  }
  row = StartVoteAdd(s.starts.get(), source, weight, 0, second, start);
  if (row < 0 || s.starts->rows[size_t(row)].votes < 2) return;
  int32_t best = weight;
  if (!s.modeC) {
    for (int32_t j = 0; j < s.table.procLimit; ++j) {
      MftFragment& f = s.table.frags[size_t(j)];
      int32_t fr = -1;
      const int32_t fv = StartVoteFind(f.starts.get(), fr, start);
      if (fr < 0 || fv <= 0 || f.starts->rows[size_t(fr)].flag) continue;
      const StartVote& r = f.starts->rows[size_t(fr)];
      if (fv <= 1 && r.source == source && r.second == second) continue;
      const int32_t n = NtfsScanCountConfirmedDirs(s, f, start);
      StartVoteRaise(f.starts.get(), fr, n, 1, start);
      MftFragStartsChanged(f);
      if (n > fv && n >= 2) f.passed += n - fv;
      NtfsScanMarkVolumePass(s, j);
      best = std::max(best, n);
    }
  }
  int32_t gr = -1;
  StartVoteFind(s.starts.get(), gr, start);
  StartVoteRaise(s.starts.get(), gr, best, 1, start);
  ++s.volStartsTotal;
}

namespace {

bool NtfsScanRegisterIndexRecord(NtfsScanState& s, int32_t dir, uint16_t seq, int64_t position) {
  int32_t place = 0;
  if (dir == -1 ? IndxOfsFind(s, place, position) >= 0 : IndxRecFind(s, dir, seq, place, position) >= 0) return true;
  IndxRecInsert(s, place, dir, seq, position);
  ++s.indxTimes;
  if (s.modeC || dir == -1) return true;
  // Settled: every fragment that implies a start for it already trusts
  // that start, and the directory adds nothing it would not confirm.
  bool settled = true, any = false;
  for (int32_t j = 0; j < s.table.procLimit && settled; ++j) {
    MftFragment& f = s.table.frags[size_t(j)];
    const Implied im = NtfsScanImpliedStart(s, f, dir, seq, position);
    if (im.start == -1) continue;
    any = true;
    int32_t row = -1;
    const bool known = StartVoteFind(f.starts.get(), row, im.start) > 1;
    const bool listed = im.row >= 0 && !im.deleted;
    settled = known && (!listed || 3 * int64_t(f.dirs.size()) < 4 * int64_t(f.passed));
  }
  if (any && settled) return true;
  for (int32_t j = 0; j < s.table.procLimit; ++j) {
    MftFragment& f = s.table.frags[size_t(j)];
    const Implied im = NtfsScanImpliedStart(s, f, dir, seq, position);
    if (im.start == -1) continue;
    int32_t row = -1;
    const int32_t v = StartVoteFind(f.starts.get(), row, im.start);
    if (v > 0 && im.deleted) continue;
    int32_t weight = v;
    if (v == 0 || row < 0) {
      weight = v + 1;
    } else if (v == 1) {
      const StartVote& r = f.starts->rows[size_t(row)];
      if (r.source != dir || r.second != im.cluster) weight = v + 1;
    }
    NtfsScanVoteStart(s, dir, weight, im.cluster, im.start);
    if (v < weight) StartVoteAdd(f.starts.get(), dir, weight - v, 0, im.cluster, im.start);
    const int32_t w = StartVoteFind(f.starts.get(), row, im.start);
    const bool fragmentFlagged = row >= 0 && f.starts->rows[size_t(row)].flag;
    if (StartVoteFindFlagged(s.starts.get(), im.start) >= 0 && !fragmentFlagged) {
      const int32_t n = NtfsScanCountConfirmedDirs(s, f, im.start);
      if (n > w && n >= 2) f.passed += n - w;
      if (row < 0 && n > 1)
        StartVoteAdd(f.starts.get(), dir, n, 1, im.cluster, im.start);
      else if (row >= 0)
        StartVoteRaise(f.starts.get(), row, n, 1, im.start);
    }
    MftFragStartsChanged(f);
    NtfsScanMarkVolumePass(s, j);
  }
  return false;
}

// Finds the first record of the index the record belongs to and registers
// it; false when something new was learnt.
bool NtfsScanTakeIndexRecord(NtfsScanState& s, std::span<const uint8_t> record, int64_t position) {
  const uint32_t size = uint32_t(record.size());
  // A linear scan has no step: its block is the reach.
  const int64_t reach = std::max<int64_t>({s.search.grid.inc, s.search.grid.block, 1}) * s.sectorBytes;
  int64_t p = position;
  std::vector<uint8_t> first(record.begin(), record.end());
  if (IndxVcn(record) != 0) {
    p = position - size;
    if (p + reach <= position) return true;
    std::vector<uint8_t> prev;
    if (!ReadIndexRecordAt(s, prev, p) || prev.size() != size) return true;
    if (IndxVcn(prev) != 0) {
      const int64_t d = IndxVcn(record) - IndxVcn(prev);
      if (d < 1 || d >= kVcnStepLimit || IndxVcn(prev) % d) return true;
      const int64_t k = IndxVcn(prev) / d;
      if (p < k * int64_t(size)) return true;
      p -= k * int64_t(size);
      if (p + reach <= position) return true;
      if (!ReadIndexRecordAt(s, prev, p) || prev.size() != size || IndxVcn(prev) != 0) return true;
    }
    first = prev;
  }
  const IndexParentRef ref = NtfsIndexRecordParentRef(first);
  if (ref.bad || ref.directory > s.maxMftNumAllow) return true;
  return NtfsScanRegisterIndexRecord(s, ref.directory, ref.sequence, p);
}

}  // namespace

bool NtfsScanProcessRecord(NtfsScanState& s, const uint8_t* bytes, uint32_t available, int64_t blockBaseSector,
                           int64_t bytePosition) {
  if (!bytes || available < kMinAvailable) return false;
  uint32_t signature = LoadLe32(bytes);
  if (signature == kNtfsSigBaad) signature = kNtfsSigFile;
  if (signature != kNtfsSigFile && signature != kNtfsSigIndx) return false;
  const uint32_t size = NtfsRecordUsaSize(std::span<const uint8_t>(bytes, available), 0);
  if (size == 0 || size > kMaxIndexRecord) return false;
  const bool indx = signature == kNtfsSigIndx;
  if (indx) {
    const int64_t distance = bytePosition - s.lastIndxPosition;
    if (s.lastIndxSize == size && available >= kNtfsIndxVcn + 8 && LoadLe64(bytes + kNtfsIndxVcn) != 0 &&
        distance > 0 && distance < kVcnStepLimit && distance % size == 0)
      return false;
  } else if (s.currentFragment >= 0 && s.currentFragment < s.table.Count()) {
    const MftFragment& f = s.table.frags[size_t(s.currentFragment)];
    if (f.fileSize == size && f.position <= bytePosition && bytePosition < f.End() &&
        uint32_t(bytePosition - f.position) % size == 0)
      return false;
  }
  // A record that runs past the caller's buffer is completed from the
  // device; otherwise the tracer reads the record and what follows it
  // straight from the caller's buffer.
  std::span<const uint8_t> source(bytes, available);
  if (available < size) {
    if (s.recordBuffer.size() < size) s.recordBuffer.resize(size);
    std::memcpy(s.recordBuffer.data(), bytes, available);
    NtfsScanRead(s, s.recordBuffer.data() + available, size - available, bytePosition + available);
    source = std::span<const uint8_t>(s.recordBuffer.data(), size);
  }
  // The tests work on a copy: fixups change the record in place.
  std::vector<uint8_t> copy(source.begin(), source.begin() + size);
  StoreLe32(copy.data(), signature);
  bool unchanged = true;
  if (indx) {
    if (!NtfsApplyFixups(copy, kNtfsSigIndx, size)) return false;
    s.lastIndxSize = size;
    s.lastIndxPosition = bytePosition;
    unchanged = NtfsScanTakeIndexRecord(s, copy, bytePosition);
  } else {
    if (!NtfsRecordCheckFile(copy, size)) return false;
    const int64_t lower = blockBaseSector * s.sectorBytes + kBehindBlockRecords * size <= bytePosition ? bytePosition : 0;
    const TraceResult t = NtfsScanTakeFileRecord(s, source, size, bytePosition, lower);
    unchanged = !t.changed;
    if (t.fragment != -1) s.currentFragment = t.fragment;
  }
  if (!unchanged) {
    if (!s.linearScan && !s.modeC) NtfsScanCheckBootStarts(s, true);
    NtfsScanVolumesChanged(s, true);
  }
  return true;
}

bool NtfsScanBootGeometry(std::span<const uint8_t> b, uint32_t deviceSectorBytes, NtfsBootGeometry& g) {
  if (b.size() < kNtfsBootSectorBytes || !NtfsIsBootSector(b.first(kNtfsBootSectorBytes), deviceSectorBytes))
    return false;
  g.bytesPerSector = LoadLe16(b.data() + kBootBytesPerSector);
  const uint8_t spc = b[kBootSectorsPerCluster];
  const uint32_t sectors = spc > 128 ? PowerOrZero(256u - spc) : spc;
  const uint64_t cluster = uint64_t(sectors) * g.bytesPerSector;
  g.clusterSize = cluster == 0 || cluster > (uint64_t(1) << 31) ? kDefaultCluster : uint32_t(cluster);
  const uint8_t v = b[kBootRecordSize];
  uint64_t record = kDefaultRecord;
  if (v & 0x80) {
    const uint32_t e = 128u - (v & 127u);
    record = e <= kMaxExponent ? PowerOrZero(e) : 0;
  } else {
    const uint32_t n = LoadLe32(b.data() + kBootRecordSize);
    record = n >= 1 && n <= 256 ? uint64_t(n) * g.clusterSize : kDefaultRecord;
  }
  if (record > kMaxIndexRecord || record < 512 || !IsPowerOfTwo(uint32_t(record))) record = kDefaultRecord;
  g.recordSize = uint32_t(record);
  g.totalSectors = int64_t(LoadLe64(b.data() + kBootTotalSectors));
  g.mftCluster = int64_t(LoadLe64(b.data() + kBootMftCluster));
  g.mirrCluster = int64_t(LoadLe64(b.data() + kBootMirrCluster));
  return true;
}

namespace {

void NtfsScanProbeMftAt(NtfsScanState& s, uint32_t recordSize, bool mft, int64_t position) {
  if (MftFragFindAt(s.table, recordSize, position) < 0)
    NtfsScanTraceSpan(s, {}, recordSize, position, 0, int64_t(mft ? kMftProbeRecords : kMirrProbeRecords) * recordSize);
  if (!s.noPerVolume) NtfsScanCheckAllFragmentRecords(s);
}

// Probes the MFT and its mirror that a boot sector of a volume at start
// names; remembers the boot sector's volume.
void ProbeFromBoot(NtfsScanState& s, const NtfsBootGeometry& g, int64_t start) {
  const int64_t d = s.deviceBytes / g.clusterSize;
  NtfsBootFound found{start, g.clusterSize, g.recordSize,
                      SaturatingMul(SaturatingAdd(g.totalSectors, int64_t(1)), int64_t(g.bytesPerSector))};
  auto it = std::find_if(s.boots.begin(), s.boots.end(), [&](const NtfsBootFound& b) { return b.start == start; });
  if (it == s.boots.end()) s.boots.push_back(found);
  if (g.mftCluster >= 0 && g.mftCluster < d) NtfsScanProbeMftAt(s, g.recordSize, true, start + g.mftCluster * g.clusterSize);
  if (g.mirrCluster >= 0 && g.mirrCluster < d)
    NtfsScanProbeMftAt(s, g.recordSize, false, start + g.mirrCluster * g.clusterSize);
}

bool ExtentInRange(const NtfsScanState& s, int64_t position, int64_t length) {
  return SaturatingAdd(position, length) > s.rangeStartByte && position < s.rangeEndByte;
}

}  // namespace

void NtfsScanCheckBootStarts(NtfsScanState& s, bool insideRangeOnly) {
  std::vector<uint8_t> sector(std::max<uint32_t>(s.sectorBytes, kNtfsBootSectorBytes));
  for (int32_t i = 0; s.starts && i < s.starts->count && i < s.starts->capacity; ++i) {
    StartVote& r = s.starts->rows[size_t(i)];
    if (s.noPerVolume && !s.modeC && r.votes < 2) break;
    if (r.flag2) continue;
    const int64_t key = r.key;
    if (key < 0) {
      r.flag2 = 1;
      continue;
    }
    NtfsBootGeometry g;
    if (NtfsScanRead(s, sector.data(), s.sectorBytes, key) == 0 || !NtfsScanBootGeometry(sector, s.sectorBytes, g)) {
      r.flag2 = 1;
      continue;
    }
    // The boot sector's fields can hold anything: the reach is held at the limit.
    const auto reach = [&](int64_t cluster, int64_t records) {
      return SaturatingAdd(SaturatingMul(cluster, int64_t(g.clusterSize)), records * int64_t(g.recordSize));
    };
    const int64_t extent = std::max({SaturatingMul(g.totalSectors, (17 * int64_t(s.sectorBytes) + 19) / 20),
                                     reach(g.mftCluster, 32), reach(g.mirrCluster, 4)});
    if (insideRangeOnly && !ExtentInRange(s, key, extent)) continue;
    r.flag2 = 1;
    ProbeFromBoot(s, g, key);
  }
}

void NtfsScanCheckBackupBoot(NtfsScanState& s, int64_t start, int64_t size) {
  if (size <= int64_t(s.sectorBytes) || start < 0 || start >= s.deviceBytes || size > s.deviceBytes - start) return;
  std::vector<uint8_t> sector(std::max<uint32_t>(s.sectorBytes, kNtfsBootSectorBytes));
  NtfsBootGeometry g;
  if (NtfsScanRead(s, sector.data(), s.sectorBytes, start + size - s.sectorBytes) == 0 ||
      !NtfsScanBootGeometry(sector, s.sectorBytes, g))
    return;
  ProbeFromBoot(s, g, start);
}

void NtfsScanNoteBootSectors(NtfsScanState& s, const uint8_t* data, uint32_t valid, int64_t position) {
  static constexpr char kOemId[] = "NTFS    ";
  const uint32_t step = std::max<uint32_t>(s.sectorBytes, kNtfsBootSectorBytes);
  for (uint32_t at = 0; at + kNtfsBootSectorBytes <= valid; at += step) {
    if (std::memcmp(data + at + kBootOemOffset, kOemId, sizeof kOemId - 1) != 0) continue;
    if (!NtfsIsBootSector(std::span<const uint8_t>(data + at, kNtfsBootSectorBytes), s.sectorBytes)) continue;
    if (std::find(s.bootsSeen.begin(), s.bootsSeen.end(), position + at) != s.bootsSeen.end()) continue;
    if (s.bootsSeen.size() >= kNtfsMaxBootsSeen) return;
    s.bootsSeen.push_back(position + at);
  }
}

namespace {

// A boot sector seen in the data that is the backup of a volume whose own
// boot sector is gone gives that volume's start and size.
void CheckSeenBackups(NtfsScanState& s) {
  std::vector<uint8_t> sector(std::max<uint32_t>(s.sectorBytes, kNtfsBootSectorBytes));
  for (const int64_t at : s.bootsSeen) {
    NtfsBootGeometry g;
    if (NtfsScanRead(s, sector.data(), s.sectorBytes, at) == 0 || !NtfsScanBootGeometry(sector, s.sectorBytes, g))
      continue;
    if (g.totalSectors <= 0 || g.bytesPerSector == 0 || g.totalSectors > at / int64_t(g.bytesPerSector)) continue;
    const int64_t start = at - g.totalSectors * int64_t(g.bytesPerSector);
    NtfsBootGeometry primary;
    if (NtfsScanRead(s, sector.data(), s.sectorBytes, start) != 0 &&
        NtfsScanBootGeometry(sector, s.sectorBytes, primary))
      continue;
    NtfsScanCheckBackupBoot(s, start, at + s.sectorBytes - start);
  }
}

}  // namespace

void NtfsScanVotePartitionStarts(NtfsScanState& s) {
  int32_t track = kFixedTrackSectors;
  if (s.device && s.device->geometry.sectorsPerTrack) track = s.device->geometry.sectorsPerTrack;
  // A bare volume image has its volume at 0 and its backup boot sector in
  // the last sector; a disk its first partition after the first track.
  for (const int64_t key : {int64_t(0), int64_t(track) * s.sectorBytes, int64_t(kFixedTrackSectors) * s.sectorBytes}) {
    int32_t row = -1;
    if (StartVoteFind(s.starts.get(), row, key) == 0) NtfsScanVoteStart(s, kVoteSourceFixed, 1, 0, key);
  }
  NtfsScanCheckBootStarts(s, true);
  if (ExtentInRange(s, 0, s.deviceBytes)) NtfsScanCheckBackupBoot(s, 0, s.deviceBytes);
  CheckSeenBackups(s);
  NtfsScanVolumesChanged(s, true);
}

void NtfsScanResolveStarts(NtfsScanState& s) {
  NtfsScanVotePartitionStarts(s);
  if (!s.noPerVolume) {
    for (const NtfsVolCandidate& c : s.volumes.vols) {
      int32_t row = -1;
      if (c.start != -1 && StartVoteFind(s.starts.get(), row, c.start) == 0 && ExtentInRange(s, c.start, 1))
        NtfsScanVoteStart(s, kVoteSourceFixed, 1, 0, c.start);
    }
  }
  NtfsScanVolumesChanged(s, true);
}

}  // namespace zova
