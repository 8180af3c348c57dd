#include "scan/raw/raw_file_end.h"

#include <algorithm>

#include "scan/raw/raw_types.h"
#include "scan/scan_coverage.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr int64_t kSector = 512;
constexpr int64_t kLongZeroRun = 16777216;  // ends a file that is not dense
constexpr int64_t kDenseRun = 512;
constexpr int64_t kLateInSector = 505;      // a run this far into its sector ends the file a sector later

struct Ctx {
  const DeviceScanState& state;
  const RawTypeTable& table;
  int32_t t;
  int32_t i;
  const RawFileType& e;
  int64_t start;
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
    constexpr int32_t kZipType = 65;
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

RawEnd Chain(const Ctx& c, int64_t& minimalEnd, bool& chainGoesOn) {
  const std::vector<RawFoundFile>& list = c.e.found;
  int32_t j = c.i;
  int64_t end = 0;
  chainGoesOn = false;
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
        minimalEnd = end;
        chainGoesOn = true;
        return RawEnd();
      }
      break;
    }
    j = k;
  }
  if (c.covered) *c.covered = end;
  RawEnd r;
  r.size = end - c.start;
  return r;
}

}  // namespace

RawEnd RawFileEnd(const DeviceScanState& state, int32_t type, int32_t index, int64_t outerLimit, int64_t* covered) {
  const RawTypeTable& table = state.rawTypes;
  if (type < kRawFirstType || type >= kRawTypeSlots) return RawEnd();
  const RawFileType& e = table.types[size_t(type)];
  if (index < 0 || index >= int32_t(e.found.size())) return RawEnd();
  const RawFoundFile& f = e.found[size_t(index)];
  const Ctx c{state, table, type, index, e, StartOf(e, f), outerLimit, covered};
  uint32_t code = f.sizeCode;
  // 1. End markers and zero runs answer their own length.
  if (e.endMarkerType) {
    RawEnd r;
    r.status = e.endType;
    if (type == kRawZeroRuns)
      r.size = code;
    else if (!(code & kRawSizeProvisional))
      r.size = RawSizeDecode(code) + e.markerToEnd;
    return r;
  }
  int64_t minimalEnd = 0, end = 0;
  bool chain = false;
  if (e.chained) {
    const RawEnd r = Chain(c, minimalEnd, chain);
    if (!chain) return Settle(c, c.start + r.size, 0);
  }
  const bool provisional = (code & kRawSizeProvisional) != 0;
  if (!chain) {
    // 3. The minimal end.
    if (e.sizeIsMinimum)
      minimalEnd = c.start + RawSizeDecode(code);
    else if (e.minSize > 0)
      minimalEnd = c.start + e.minSize;
    else
      minimalEnd = c.start + 1;
    // 4. The provisional end.
    if (e.sizeIsMinimum) {
      end = 0;
    } else if (provisional && RawSizeDecode(code) != 0) {
      end = c.start + RawSizeDecode(code);
      if (BreaksLimits(e, end - c.start)) {
        end = 0;
        code = 0;
      }
    } else if (e.exactSizeFlag || e.packetStream) {
      if (code & kRawSizeUnits) return Settle(c, c.start + (code & kRawSizeMask) + MarkerTail(table, e.endType),
                                              e.endType);
      end = 0;
    } else if (code != 0) {
      const int32_t status = e.endType;
      end = c.start + RawSizeDecode(code);
      int64_t maximal = end + MarkerTail(table, e.endType);
      if (!BreaksLimits(e, maximal - c.start)) {
        maximal = c.start + RawSizeAlign(e, maximal - c.start);
        if (e.maxSize > 0) maximal = std::min(maximal, c.start + e.maxSize);
        const NextStart n = RawNextStartLimit(c, end - c.start, maximal, minimalEnd);
        if ((n.bound != 0 && n.bound < end) || n.broken) {
          RawEnd r = Settle(c, end, kRawEndBroken);
          return r;
        }
        return Settle(c, n.bound != 0 ? std::min(n.bound, maximal) : maximal, status);
      }
      end = 0;
    }
  }
  // 5. The end of text.
  if (e.textFile) {
    const std::vector<RawFoundFile>& runs = table.types[kRawZeroRuns].found;
    const int32_t j = RawFoundLowerBound(runs, minimalEnd);
    if (j < int32_t(runs.size())) {
      const RawFoundFile& run = runs[size_t(j)];
      const int64_t at = run.sizeCode <= kSector ? run.position + run.sizeCode
                                                 : (run.position + kSector - 1) / kSector * kSector;
      end = BreaksLimits(e, at - c.start) ? 0 : at;
    }
  }
  // 6. The end marker.
  int32_t candidate = 0;
  const int32_t m = e.endType;
  if (m > 0 && m < kRawTypeSlots && !(provisional && type != 76)) {
    const RawFileType& fm = table.types[size_t(m)];
    const std::vector<RawFoundFile>& marks = fm.found;
    int32_t k = -1;
    if (fm.lastMarkerWins) {
      const NextStart n = RawNextStartLimit(c, 0, end, minimalEnd);
      end = RawZeroRunEnd(c, n.bound, minimalEnd);
      LowerCovered(c, end);
      if (end == 0) {
        k = int32_t(marks.size()) - 1;
      } else {
        k = RawFoundSearch(marks, end + 1, 0) - 1;
      }
      if (k >= 0 && marks[size_t(k)].position <= c.start) k = -1;
    } else {
      k = RawFoundSearch(marks, c.start, 0);
      if (k >= int32_t(marks.size())) k = -1;
    }
    while (k >= 0 && k < int32_t(marks.size()) && marks[size_t(k)].position == c.start) {
      // Of several whole-length records at the start the largest is the
      // archive's last directory.
      while (k + 1 < int32_t(marks.size()) && marks[size_t(k + 1)].position == c.start &&
             marks[size_t(k + 1)].sizeCode != 0)
        ++k;
      const RawFoundFile& w = marks[size_t(k)];
      if (w.sizeCode != 0 && !fm.exactSizeFlag) {
        const int64_t whole = c.start + w.sizeCode;
        const int64_t maximal = whole + fm.markerToEnd;
        const NextStart n = RawNextStartLimit(c, w.sizeCode, maximal, minimalEnd);
        if ((n.bound != 0 && n.bound < whole) || n.broken) {
          RawEnd r = Settle(c, whole, kRawEndBroken);
          return r;
        }
        return Settle(c, n.bound != 0 ? std::min(n.bound, maximal) : maximal, m);
      }
      if (fm.markerToEnd != 0) {
        k = -1;
        break;
      }
      ++k;
    }
    if (k >= 0 && k < int32_t(marks.size()) && marks[size_t(k)].position > c.start) {
      const RawFoundFile& w = marks[size_t(k)];
      const int64_t length = fm.exactSizeFlag ? 0 : w.sizeCode;
      const int64_t markEnd = w.position + length;
      if (end == 0 || markEnd <= end || fm.lastMarkerWins) {
        const int64_t earlier = end;
        end = markEnd;
        candidate = m;
        if ((fm.lastMarkerWins || earlier != 0) && fm.markerToEnd > 0) {
          if (!(earlier > end && earlier < end + fm.markerToEnd)) end += fm.markerToEnd;
          else end = earlier;
        }
      }
    }
  }
  // 7. The next start.
  bool broken = false;
  if (!provisional && !(m > 0 && m < kRawTypeSlots && table.types[size_t(m)].lastMarkerWins && candidate != 0)) {
    int64_t maximal = end != 0 && candidate != 0 ? end + MarkerTail(table, candidate) : end;
    NextStart n = RawNextStartLimit(c, 0, maximal, minimalEnd);
    broken = n.broken;
    int64_t bound = n.bound;
    if (e.packetStream) {
      if (bound > 0 && bound < maximal) {
        if (candidate != 0 && end > bound) candidate = 0;
        end = maximal = bound;
      }
      // The next start bounds the stream, and so does its own end.
      bound = RawPacketContinuation(c, bound, candidate);
      if (bound > 0 && (maximal == 0 || bound < maximal)) end = maximal = bound + MarkerTail(table, candidate);
    }
    const int64_t z = RawZeroRunEnd(c, bound, minimalEnd);
    LowerCovered(c, z);
    if (end == 0) {
      end = z;
    } else if (z == 0 || z >= maximal) {
      end = maximal;
    } else {
      if (z < end) candidate = 0;
      end = z;
    }
  }
  int32_t status = candidate;
  if (broken)
    status = kRawEndBroken;
  else if (candidate == 0 && e.endType != 0 && !e.endMarkerOptional)
    status = kRawEndMissing;
  return Settle(c, end, status);
}

bool RawZipInsideContainer(const DeviceScanState& state, int32_t index, int32_t endStatus,
                           std::vector<int32_t>& cursors, int64_t outerLimit) {
  constexpr int32_t kZipType = 65;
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
  constexpr int32_t kZipType = 65;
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
