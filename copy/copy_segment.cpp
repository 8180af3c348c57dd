#include "copy/copy_segment.h"

#include <algorithm>

#include "device/device.h"
#include "device/transfer_size.h"

namespace zova {
namespace {

bool IsError(const CopyRange& r) { return r.kind == CopyRangeKind::kReadError; }

struct Gap {
  int64_t start;
  int64_t end;
  int64_t startMargin;
  int64_t endMargin;
};

// The gap around pos between the ranges at before (may be -1) and before + 1.
Gap GapAt(const CopySegmentRules& rules, const CopyRangeList& list, int64_t size, int64_t before, bool reverse) {
  Gap g{0, size, 0, 0};
  if (before >= 0) {
    g.start = list.at(uint32_t(before)).end;
    if (IsError(list.at(uint32_t(before)))) g.startMargin = rules.margin;
  }
  if (before + 1 < int64_t(list.count())) {
    g.end = list.at(uint32_t(before + 1)).start;
    if (IsError(list.at(uint32_t(before + 1)))) g.endMargin = rules.margin;
  }
  // Only the side the run comes from keeps its margin when both have one
  // or when the device reads back from the far side after a jump.
  const bool both = g.startMargin > 0 && g.endMargin > 0;
  if (reverse && (rules.jumpReturn || both)) g.startMargin = 0;
  if (!reverse && (rules.jumpReturn || both)) g.endMargin = 0;
  return g;
}

// The gap's part that is taken, or an empty one; what the margins kept back
// goes to deferred.
CopySegment TakeGap(const CopySegmentRules& rules, const Gap& g, int64_t pos, bool reverse,
                    std::vector<CopySegment>* deferred) {
  const int64_t first = std::min(g.start + g.startMargin, g.end);
  const int64_t last = std::max(g.end - g.endMargin, g.start);
  const bool open = first < last && (reverse ? first < pos : pos < last);
  CopySegment taken = open ? (rules.cutMargins ? CopySegment{first, last} : CopySegment{g.start, g.end})
                           : CopySegment{};
  if (deferred) {
    // What the sweep passes over: from pos on forward, up to pos in reverse;
    // of it, the parts before and after the taken segment are kept back.
    const CopySegment reach = reverse ? CopySegment{g.start, std::min(pos, g.end)}
                                      : CopySegment{std::max(pos, g.start), g.end};
    const CopySegment below{reach.start, taken.empty() ? reach.end : std::min(taken.start, reach.end)};
    const CopySegment above{taken.empty() ? reach.end : std::max(taken.end, reach.start), reach.end};
    for (const CopySegment& part : {reverse ? above : below, reverse ? below : above}) {
      // Coming back to a gap after its segment meets the part kept back again.
      const bool known = !deferred->empty() && deferred->back().start == part.start && deferred->back().end == part.end;
      if (!part.empty() && !known) deferred->push_back(part);
    }
  }
  return taken;
}

}  // namespace

CopySegmentRules CopySegmentRulesFor(const DeviceObject* pollDevice, uint32_t sectorSize, bool retryBad) {
  CopySegmentRules rules;
  rules.retryBad = retryBad;
  if (!pollDevice) return rules;
  const IoParams& p = pollDevice->descriptor.ioParams;
  int64_t sectors = 0;
  if (p.retries == 0 || p.seekRetries == 0) sectors = int64_t(DevIoChunkSectors(*pollDevice)) - 1;
  sectors = std::max<int64_t>(sectors, p.jumpSectors);
  rules.margin = sectors * sectorSize;
  rules.cutMargins = p.jumpSectors != 0;
  rules.jumpReturn = p.jumpReturn != 0;
  return rules;
}

bool CopyLogNextSegment(const CopySegmentRules& rules, const CopyRangeList& list, int64_t size, bool reverse,
                        int64_t& pos, CopySegment& out, std::vector<CopySegment>* deferred) {
  while (reverse ? pos > 0 : pos < size) {
    // The last range that starts at or before pos (forward), or below it (reverse).
    const int64_t before = int64_t(CopyRangeListLowerBound(list, reverse ? pos : pos + 1)) - 1;
    if (before >= 0) {
      const CopyRange& r = list.at(uint32_t(before));
      if (reverse ? r.end >= pos : r.end > pos) {
        if (IsError(r) && rules.retryBad) {
          out = {r.start, r.end};
          pos = reverse ? std::min(pos, r.end) : std::max(pos, r.start);
          return true;
        }
        pos = reverse ? r.start : r.end;
        continue;
      }
    }
    const Gap g = GapAt(rules, list, size, before, reverse);
    const CopySegment taken = TakeGap(rules, g, pos, reverse, deferred);
    if (!taken.empty()) {
      out = taken;
      pos = reverse ? std::min(pos, taken.end) : std::max(pos, taken.start);
      return true;
    }
    pos = reverse ? g.start : g.end;
  }
  return false;
}

}  // namespace zova
