#pragma once
// How a copy with a log chooses what to copy next: the gaps of the log's
// range list (what no range covers) and, when bad ranges are retried, the
// read-error ranges themselves. Next to a read error a gap keeps a margin
// clear, as the device's jump over bad areas would; the parts a margin kept
// back are handed out again by a final pass, so that a log can always
// become complete.
#include <cstdint>
#include <vector>

#include "copy/copy_range_list.h"

namespace zova {

struct DeviceObject;

struct CopySegment {
  int64_t start = 0;
  int64_t end = 0;
  bool empty() const { return end <= start; }
};

struct CopySegmentRules {
  int64_t margin = 0;       // bytes kept clear next to a read error
  bool cutMargins = false;  // the device jumps ("deviojump="): segments leave the margins out
  bool jumpReturn = false;  // the device reads back after a jump ("deviojumpreturn=")
  bool retryBad = false;    // read-error ranges are copied again
};

// The rules of a run from its poll device (null: no margins) and the sector
// size the margin counts in.
CopySegmentRules CopySegmentRulesFor(const DeviceObject* pollDevice, uint32_t sectorSize, bool retryBad);

// The next segment at or after pos in the run's direction (forward: pos in
// [start, end); reverse: pos in (start, end]); pos is moved into it. False
// when none is left before size (forward) or 0 (reverse). The parts of gaps
// that the margins kept back are appended to deferred, in the order met.
bool CopyLogNextSegment(const CopySegmentRules& rules, const CopyRangeList& list, int64_t size, bool reverse,
                        int64_t& pos, CopySegment& out, std::vector<CopySegment>* deferred);

}  // namespace zova
