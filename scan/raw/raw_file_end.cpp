#include "scan/raw/raw_file_end.h"

#include <algorithm>
#include <array>
#include <optional>

#include "scan/raw/raw_end_kind.h"
#include "scan/raw/raw_types.h"
#include "scan/scan_coverage.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr int64_t kSector = 512;
constexpr int64_t kLongZeroRun = 16777216;  // ends a file that is not dense
constexpr int64_t kDenseRun = 512;
constexpr int64_t kLateInSector = 505;      // a run this far into its sector ends the file a sector later
constexpr int32_t kZipType = 65;
constexpr int32_t kVhdType = 76;  // its marker is looked for even behind a provisional size

struct Ctx {
  const DeviceScanState& state;
  const RawTypeTable& table;
  int32_t t;
  int32_t i;
  const RawFileType& e;
  int64_t start;
  uint32_t code;  // the found file's size code
  int64_t outer;
  int64_t* covered;
};

int64_t MarkerTail(const RawTypeTable& table, int32_t endType) {
  return endType > 0 && endType < kRawTypeSlots ? table.types[size_t(endType)].markerToEnd : 0;
}

int64_t RawSizeAlign(const RawFileType& e, int64_t length) {
  int64_t n = length + e.sizeAddend;
  if (e.sizeAlignMask > 0) n = (n + e.sizeAlignMask) & ~int64_t(e.sizeAlignMask);
  return n;
}

bool BreaksLimits(const RawFileType& e, int64_t length) {
  return (e.maxSize > 0 && length > e.maxSize) || (e.minSize > 0 && length < e.minSize);
}

// The file start of a found entry: its signature's block less the type's base.
int64_t StartOf(const RawFileType& e, const RawFoundFile& f) { return f.position - e.sigBase; }

struct NextStart {
  int64_t bound = 0;
  bool broken = false;
};

NextStart RawNextStartLimit(const Ctx& c, int64_t declared, int64_t bound, int64_t minimalEnd) {
  NextStart r;
  int64_t w = 0;
  bool ownPass = false;
  if (c.outer != 0 && (bound == 0 || bound > c.outer)) bound = c.outer;
  const int32_t count = std::min(c.table.typeCount, kRawTypeSlots);
  for (int32_t u = kRawFirstFileType; u < count; ++u) {
    const RawFileType& fu = c.table.types[size_t(u)];
    if (fu.endMarkerType || fu.name.empty() || fu.found.empty()) continue;
    if (u == kZipType && c.e.endType == kRawZip) continue;
    int64_t candidate = -1;
    if (u == c.t) {
      if (c.e.packetStream || c.e.selfNesting) continue;
      int32_t j = c.i + 1;
      if (c.e.scmxofs != 0 && declared > c.e.scmxofs) {
        w = c.start + c.e.scmxofs;
        j = RawFoundLowerBound(fu.found, w + c.e.sigBase);
      } else if (declared != 0 && (c.e.scmxofs != 0 || c.e.endType == kRawZip)) {
        ownPass = true;
        w = c.start + declared;
        j = RawFoundLowerBound(fu.found, w + c.e.sigBase);
      }
      if (j < int32_t(fu.found.size()) && StartOf(fu, fu.found[size_t(j)]) < minimalEnd) {
        r.broken = true;
        j = RawFoundLowerBound(fu.found, minimalEnd + c.e.sigBase);
      }
      if (j < int32_t(fu.found.size())) candidate = StartOf(fu, fu.found[size_t(j)]);
    } else {
      if (fu.notReliable || (c.e.container && !fu.diskImage) || RawTypeMayContain(c.table, c.t, u)) continue;
      const int32_t j = RawFoundLowerBound(fu.found, minimalEnd + fu.sigBase);
      if (j > 0 && StartOf(fu, fu.found[size_t(j - 1)]) > c.start) r.broken = true;
      if (j < int32_t(fu.found.size())) candidate = StartOf(fu, fu.found[size_t(j)]);
    }
    if (candidate >= 0 && (bound == 0 || candidate < bound)) {
      bound = candidate;
      if (!(u == c.t && c.e.scmxofs != 0)) {
        if (ownPass)
          w = 0;
        else if (bound < w)
          w = bound;
      }
    }
  }
  if (c.covered && w != 0) *c.covered = w;
  r.bound = bound;
  return r;
}

// The end at the first long zero run before the bound, or the bound.
int64_t RawZeroRunEnd(const Ctx& c, int64_t bound, int64_t minimalEnd) {
  if (!c.e.denseData) {
    if (c.e.container) return bound;
    if (bound != 0 && bound - c.start < kLongZeroRun) return bound;
  }
  const std::vector<RawFoundFile>& runs = c.table.types[kRawZeroRuns].found;
  int32_t j = RawFoundLowerBound(runs, minimalEnd);
  while (j < int32_t(runs.size()) && (bound == 0 || runs[size_t(j)].position < bound)) {
    const int64_t at = runs[size_t(j)].position;
    int64_t length = runs[size_t(j)].sizeCode;
    int32_t k = j + 1;
    while (k < int32_t(runs.size()) && runs[size_t(k)].position == at + length) {
      length += runs[size_t(k)].sizeCode;
      ++k;
    }
    if ((length >= kDenseRun && c.e.denseData) || length >= kLongZeroRun) {
      const int64_t into = at % kSector;
      return at - into + (into >= kLateInSector ? 2 * kSector : kSector);
    }
    j = k;
  }
  return bound;
}

// A packet stream goes on through the following own entries while their
// counters rise: up to an entry that gives its end, one whose counter
// starts again (a new stream), or the bound. status is the end candidate:
// set by an entry that ends the stream at its own marker, cleared when the
// stream ends before the bound gives way. Returns the (possibly lowered)
// bound; the stream's reach goes to the covered end.
int64_t RawPacketContinuation(const Ctx& c, int64_t bound, int32_t& status) {
  const std::vector<RawFoundFile>& list = c.e.found;
  constexpr uint32_t kEnds = kRawSizeProvisional | kRawSizeUnits;
  if (list[size_t(c.i)].sizeCode & kEnds) return bound;
  int64_t stop = 0;
  uint32_t previous = list[size_t(c.i)].sizeCode;
  int32_t j = c.i + 1;
  for (;; ++j) {
    if (j >= int32_t(list.size())) {
      stop = bound != 0 ? bound : StartOf(c.e, list.back()) + 1;
      break;
    }
    const RawFoundFile& f = list[size_t(j)];
    const int64_t at = StartOf(c.e, f);
    if (bound != 0 && at >= bound) {
      stop = at;
      break;
    }
    if (f.sizeCode & kEnds) {
      const int64_t end = at + (f.sizeCode & kRawSizeMask);
      if (bound == 0 || end <= bound) {
        if (f.sizeCode & kRawSizeUnits) status = c.e.endType;
        bound = stop = end;
      } else {
        status = 0;
        stop = bound;
      }
      break;
    }
    if (f.sizeCode <= previous) {
      if (bound == 0 || at < bound) {
        bound = at;
        status = 0;
      }
      stop = bound;
      break;
    }
    previous = f.sizeCode;
  }
  if (c.covered && stop != 0) *c.covered = stop;
  return bound;
}

void LowerCovered(const Ctx& c, int64_t end) {
  if (c.covered && *c.covered != 0 && end != 0 && end < *c.covered) *c.covered = end;
}

RawEnd Settle(const Ctx& c, int64_t end, int32_t status) {
  RawEnd r;
  // The outer limit is a place the file cannot pass, whichever way its end
  // was found; cut there, it no longer holds the marker that ended it.
  if (c.outer > c.start && end > c.outer) {
    end = c.outer;
    if (status > 0) status = kRawEndMissing;
  }
  if (end != 0) {
    if (c.e.maxSize > 0) end = std::min(end, c.start + c.e.maxSize);
    if (c.e.minSize > 0) end = std::max(end, c.start + c.e.minSize);
    // No end lies past the device.
    if (c.state.deviceBytes > 0 && end > c.state.deviceBytes) end = c.state.deviceBytes;
  }
  if (end > c.start) {
    const int64_t sb = c.state.sectorBytes ? c.state.sectorBytes : kSector;
    const int64_t first = c.start / sb * sb, last = (end + sb - 1) / sb * sb;
    if (!ScanRangeCovered(c.state, 1u << 0, first, last)) return r;
  }
  r.status = status;
  r.size = end > c.start ? end - c.start : 0;
  return r;
}

// Where a file's declared length (or a whole-length record) ends it: at the
// declared end reached out to the maximal end, cut at the next start; a
// start inside the declared extent breaks it.
RawEnd SettleDeclared(const Ctx& c, int64_t declared, int64_t maximal, int64_t minimalEnd, int32_t status) {
  const int64_t end = c.start + declared;
  const NextStart n = RawNextStartLimit(c, declared, maximal, minimalEnd);
  if ((n.bound != 0 && n.bound < end) || n.broken) return Settle(c, end, kRawEndBroken);
  return Settle(c, n.bound != 0 ? std::min(n.bound, maximal) : maximal, status);
}

// What the search steps after a finder carry: the least end, the end found
// so far and the marker type that ended it (0 none of either).
struct EndSearch {
  int64_t minimalEnd = 0;
  int64_t end = 0;
  int32_t candidate = 0;
  bool broken = false;
};

// A finder either settles the end or hands the search on.
struct EndFound {
  std::optional<RawEnd> settled;
  EndSearch search;
};

EndFound Settled(const RawEnd& r) { return EndFound{r, EndSearch()}; }

EndFound SearchOn(int64_t minimalEnd, int64_t end) {
  EndFound f;
  f.search.minimalEnd = minimalEnd;
  f.search.end = end;
  return f;
}

int64_t MinimalEnd(const Ctx& c) {
  if (c.e.sizeIsMinimum) return c.start + RawSizeDecode(c.code);
  if (c.e.minSize > 0) return c.start + c.e.minSize;
  return c.start + 1;
}

bool Provisional(const Ctx& c) { return (c.code & kRawSizeProvisional) != 0; }

EndFound FindOwnLength(const Ctx& c) {
  RawEnd r;
  r.status = c.e.endType;
  if (c.t == kRawZeroRuns)
    r.size = c.code;
  else if (!Provisional(c))
    r.size = RawSizeDecode(c.code) + c.e.markerToEnd;
  return Settled(r);
}

// The pieces follow each other while one starts, sector-aligned, where the
// one before ends. A chain that stops unaligned or is not final only gives
// the least end; the search goes on from there.
EndFound FindChainEnd(const Ctx& c) {
  const std::vector<RawFoundFile>& list = c.e.found;
  int32_t j = c.i;
  int64_t end = 0;
  for (;;) {
    const RawFoundFile& p = list[size_t(j)];
    const int64_t size = RawSizeDecode(p.sizeCode);
    if (size == 0) {
      end = j == c.i ? c.start + kSector : StartOf(c.e, p);
      break;
    }
    end = StartOf(c.e, p) + size;
    if (p.sizeCode & kRawSizeProvisional) break;
    const int32_t k = RawFoundLowerBound(list, end + c.e.sigBase, j + 1);
    const bool aligned = end % kSector == 0;
    if (!aligned || k >= int32_t(list.size()) || StartOf(c.e, list[size_t(k)]) != end) {
      if (!aligned || !c.e.chainIsFinal) {
        if (c.covered) *c.covered = end;
        return SearchOn(end, 0);
      }
      break;
    }
    j = k;
  }
  if (c.covered) *c.covered = end;
  return Settled(Settle(c, end, 0));
}

EndFound FindMinimum(const Ctx& c) { return SearchOn(MinimalEnd(c), 0); }

// A provisional size within the type's limits is the end so far.
EndFound FindProvisional(const Ctx& c) {
  int64_t end = c.start + RawSizeDecode(c.code);
  if (BreaksLimits(c.e, end - c.start)) end = 0;
  return SearchOn(MinimalEnd(c), end);
}

EndFound FindExact(const Ctx& c) {
  if (!(c.code & kRawSizeUnits)) return SearchOn(MinimalEnd(c), 0);
  return Settled(Settle(c, c.start + (c.code & kRawSizeMask) + MarkerTail(c.table, c.e.endType), c.e.endType));
}

// The declared size with its marker's tail, aligned as the type rounds its
// sizes; a size that breaks the type's limits is ignored.
EndFound FindDeclared(const Ctx& c) {
  const int64_t declared = RawSizeDecode(c.code);
  int64_t maximal = c.start + declared + MarkerTail(c.table, c.e.endType);
  if (BreaksLimits(c.e, maximal - c.start)) return SearchOn(MinimalEnd(c), 0);
  maximal = c.start + RawSizeAlign(c.e, maximal - c.start);
  if (c.e.maxSize > 0) maximal = std::min(maximal, c.start + c.e.maxSize);
  return Settled(SettleDeclared(c, declared, maximal, MinimalEnd(c), c.e.endType));
}

EndFound FindUnsized(const Ctx& c) { return SearchOn(MinimalEnd(c), 0); }

using EndFinder = EndFound (*)(const Ctx&);

struct EndFinderRow {
  RawEndKind kind;
  EndFinder find;
};

constexpr std::array<EndFinderRow, kRawEndKindCount> kEndFinders = {{
    {RawEndKind::kOwnLength, FindOwnLength},
    {RawEndKind::kChain, FindChainEnd},
    {RawEndKind::kMinimum, FindMinimum},
    {RawEndKind::kProvisional, FindProvisional},
    {RawEndKind::kExact, FindExact},
    {RawEndKind::kDeclared, FindDeclared},
    {RawEndKind::kUnsized, FindUnsized},
}};

constexpr bool FindersInKindOrder() {
  for (size_t k = 0; k < kEndFinders.size(); ++k)
    if (size_t(kEndFinders[k].kind) != k) return false;
  return true;
}
static_assert(FindersInKindOrder(), "kEndFinders is indexed by RawEndKind");

// A text file ends at the first zero run behind its least end: a short run
// is its padding, a longer one starts behind it at the next sector.
void TextEnd(const Ctx& c, EndSearch& s) {
  if (!c.e.textFile) return;
  const std::vector<RawFoundFile>& runs = c.table.types[kRawZeroRuns].found;
  const int32_t j = RawFoundLowerBound(runs, s.minimalEnd);
  if (j >= int32_t(runs.size())) return;
  const RawFoundFile& run = runs[size_t(j)];
  const int64_t at =
      run.sizeCode <= kSector ? run.position + run.sizeCode : (run.position + kSector - 1) / kSector * kSector;
  s.end = BreaksLimits(c.e, at - c.start) ? 0 : at;
}

// For a type whose last marker wins: the last marker at or before the end
// that the next start and the zero runs leave (the very last without one).
int32_t LastMarkerBefore(const Ctx& c, const std::vector<RawFoundFile>& marks, EndSearch& s) {
  const NextStart n = RawNextStartLimit(c, 0, s.end, s.minimalEnd);
  s.end = RawZeroRunEnd(c, n.bound, s.minimalEnd);
  LowerCovered(c, s.end);
  const int32_t k = s.end == 0 ? int32_t(marks.size()) - 1 : RawFoundSearch(marks, s.end + 1, 0) - 1;
  return k >= 0 && marks[size_t(k)].position <= c.start ? -1 : k;
}

int32_t FirstMarkerFrom(const Ctx& c, const std::vector<RawFoundFile>& marks) {
  const int32_t k = RawFoundSearch(marks, c.start, 0);
  return k >= int32_t(marks.size()) ? -1 : k;
}

// Passes the markers that sit at the file's start. Returns the one that is
// a whole-length record, or -1; k is left at the first marker after the
// start, or -1 when a marker at the start ends the search.
int32_t WholeLengthRecord(const Ctx& c, const RawFileType& fm, int32_t& k) {
  const std::vector<RawFoundFile>& marks = fm.found;
  const int32_t count = int32_t(marks.size());
  while (k >= 0 && k < count && marks[size_t(k)].position == c.start) {
    // Of several whole-length records at the start the largest is the
    // archive's last directory.
    while (k + 1 < count && marks[size_t(k + 1)].position == c.start && marks[size_t(k + 1)].sizeCode != 0) ++k;
    if (marks[size_t(k)].sizeCode != 0 && !fm.exactSizeFlag) return k;
    if (fm.markerToEnd != 0) {
      k = -1;
      break;
    }
    ++k;
  }
  return -1;
}

// A marker behind the start ends the file unless it lies past the end found
// so far; its tail is added unless that end already falls within it.
void TakeMarker(const RawFileType& fm, int32_t m, const RawFoundFile& w, EndSearch& s) {
  const int64_t length = fm.exactSizeFlag ? 0 : w.sizeCode;
  const int64_t markEnd = w.position + length;
  if (s.end != 0 && markEnd > s.end && !fm.lastMarkerWins) return;
  const int64_t earlier = s.end;
  s.end = markEnd;
  s.candidate = m;
  if ((fm.lastMarkerWins || earlier != 0) && fm.markerToEnd > 0) {
    if (!(earlier > s.end && earlier < s.end + fm.markerToEnd))
      s.end += fm.markerToEnd;
    else
      s.end = earlier;
  }
}

bool HasMarkerType(const Ctx& c) { return c.e.endType > 0 && c.e.endType < kRawTypeSlots; }

// The end marker of the file's end type; a whole-length record at the start
// settles the end.
std::optional<RawEnd> MarkerEnd(const Ctx& c, EndSearch& s) {
  if (!HasMarkerType(c) || (Provisional(c) && c.t != kVhdType)) return std::nullopt;
  const int32_t m = c.e.endType;
  const RawFileType& fm = c.table.types[size_t(m)];
  const std::vector<RawFoundFile>& marks = fm.found;
  int32_t k = fm.lastMarkerWins ? LastMarkerBefore(c, marks, s) : FirstMarkerFrom(c, marks);
  const int32_t whole = WholeLengthRecord(c, fm, k);
  if (whole >= 0) {
    const uint32_t length = marks[size_t(whole)].sizeCode;
    return SettleDeclared(c, length, c.start + length + fm.markerToEnd, s.minimalEnd, m);
  }
  if (k >= 0 && k < int32_t(marks.size()) && marks[size_t(k)].position > c.start)
    TakeMarker(fm, m, marks[size_t(k)], s);
  return std::nullopt;
}

// A packet stream is cut at the next start and goes on through its own
// following entries; the end follows both.
int64_t PacketBound(const Ctx& c, EndSearch& s, int64_t bound, int64_t& maximal) {
  if (bound > 0 && bound < maximal) {
    if (s.candidate != 0 && s.end > bound) s.candidate = 0;
    s.end = maximal = bound;
  }
  bound = RawPacketContinuation(c, bound, s.candidate);
  if (bound > 0 && (maximal == 0 || bound < maximal)) s.end = maximal = bound + MarkerTail(c.table, s.candidate);
  return bound;
}

// The next found start and the zero runs before it bound the end.
void NextStartEnd(const Ctx& c, EndSearch& s) {
  if (Provisional(c)) return;
  if (HasMarkerType(c) && c.table.types[size_t(c.e.endType)].lastMarkerWins && s.candidate != 0) return;
  int64_t maximal = s.end != 0 && s.candidate != 0 ? s.end + MarkerTail(c.table, s.candidate) : s.end;
  const NextStart n = RawNextStartLimit(c, 0, maximal, s.minimalEnd);
  s.broken = n.broken;
  int64_t bound = n.bound;
  if (c.e.packetStream) bound = PacketBound(c, s, bound, maximal);
  const int64_t z = RawZeroRunEnd(c, bound, s.minimalEnd);
  LowerCovered(c, z);
  if (s.end == 0) {
    s.end = z;
  } else if (z == 0 || z >= maximal) {
    s.end = maximal;
  } else {
    if (z < s.end) s.candidate = 0;
    s.end = z;
  }
}

int32_t FinalStatus(const Ctx& c, const EndSearch& s) {
  if (s.broken) return kRawEndBroken;
  if (s.candidate == 0 && c.e.endType != 0 && !c.e.endMarkerOptional) return kRawEndMissing;
  return s.candidate;
}

}  // namespace

RawEnd RawFileEnd(const DeviceScanState& state, int32_t type, int32_t index, int64_t outerLimit, int64_t* covered) {
  if (type < kRawFirstType || type >= kRawTypeSlots) return RawEnd();
  const RawTypeTable& table = state.rawTypes;
  const RawFileType& e = table.types[size_t(type)];
  if (index < 0 || index >= int32_t(e.found.size())) return RawEnd();
  const RawFoundFile& f = e.found[size_t(index)];
  const Ctx c{state, table, type, index, e, StartOf(e, f), f.sizeCode, outerLimit, covered};
  const EndFound found = kEndFinders[size_t(RawEndKindOf(e, f.sizeCode))].find(c);
  if (found.settled) return *found.settled;
  EndSearch s = found.search;
  TextEnd(c, s);
  if (const std::optional<RawEnd> whole = MarkerEnd(c, s)) return *whole;
  NextStartEnd(c, s);
  return Settle(c, s.end, FinalStatus(c, s));
}

bool RawZipInsideContainer(const DeviceScanState& state, int32_t index, int32_t endStatus,
                           std::vector<int32_t>& cursors, int64_t outerLimit) {
  if (endStatus == kRawZip) return false;
  const RawTypeTable& table = state.rawTypes;
  const std::vector<RawFoundFile>& zips = table.types[kZipType].found;
  if (index < 0 || index >= int32_t(zips.size())) return false;
  const int64_t at = zips[size_t(index)].position;
  const int32_t count = std::min(table.typeCount, kRawTypeSlots);
  if (int32_t(cursors.size()) < kRawTypeSlots) cursors.resize(size_t(kRawTypeSlots), 0);
  for (int32_t u = kRawFirstFileType; u < count; ++u) {
    const RawFileType& fu = table.types[size_t(u)];
    if (fu.endType != kRawZip) continue;
    int32_t& j = cursors[size_t(u)];
    const int32_t limit = u == kZipType ? index : int32_t(fu.found.size());
    for (; j < limit && fu.found[size_t(j)].position <= at; ++j) {
      if (fu.found[size_t(j)].position == at && u == kZipType) break;
      const RawEnd r = RawFileEnd(state, u, j, outerLimit);
      if (fu.found[size_t(j)].position + r.size > at) return true;
    }
  }
  return false;
}

RawListing RawListFilesAdmitted(const DeviceScanState& state, int32_t type, const RawFileAdmit& admit) {
  RawListing out;
  if (type < kRawFirstType || type >= kRawTypeSlots) return out;
  const RawFileType& t = state.rawTypes.types[size_t(type)];
  std::vector<int32_t> cursors;
  int64_t covered = 0;
  for (int32_t i = 0; i < int32_t(t.found.size()); ++i) {
    RawListedFile f;
    f.index = i;
    f.start = StartOf(t, t.found[size_t(i)]);
    int64_t limit = 0;
    const RawAdmit verdict = admit ? admit(f.start, limit) : RawAdmit::kList;
    if (verdict == RawAdmit::kStop) {
      out.stopped = true;
      break;
    }
    if (verdict == RawAdmit::kSkip) continue;
    const int64_t before = covered;
    f.end = RawFileEnd(state, type, i, limit, &covered);
    // A packet stream's later entries that its walk went through are its
    // pieces, whatever marker ended the last of them.
    if (f.start < before && (f.end.status <= 0 || t.packetStream)) continue;
    if (type == kZipType && RawZipInsideContainer(state, i, f.end.status, cursors, limit)) continue;
    out.files.push_back(f);
  }
  return out;
}

std::vector<RawListedFile> RawListFiles(const DeviceScanState& state, int32_t type, int64_t outerLimit) {
  return RawListFilesAdmitted(state, type, [outerLimit](int64_t, int64_t& limit) {
           limit = outerLimit;
           return RawAdmit::kList;
         }).files;
}

}  // namespace zova
