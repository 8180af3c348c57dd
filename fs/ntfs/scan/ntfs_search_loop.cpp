/*
 * Searches a device's sectors for NTFS record signatures in small steps. NtfsSearchLoopStep bars
 * nested calls and runs NtfsSearchStep, whose StepBody takes the next stretch of the current
 * bisection block and lets BlockScan read and probe it. The position lives in the scan state, so a
 * step may leave in mid-block and the next goes on from grid.sec with the bytes still buffered.
 * NtfsSearchSetRange has to come before NtfsSearchStart, which sizes the buffer by the grid's
 * block. Control calls work through the phase and a count of holds.
 */
#include "fs/ntfs/scan/ntfs_search_loop.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"
#include "scan/scan_settings.h"

namespace zova {
namespace {

constexpr uint32_t kSignatureStepLimit = 512;
constexpr uint32_t kFineShiftBelow = 32;
constexpr uint32_t kMinReadBytes = 65536;
constexpr uint32_t kSearchVersion = 0x30002;
// Stop at the first unreadable piece, bypass and do not fill the cache,
// retry nothing and let the user abort.
constexpr DevIoFlags kSearchReadFlags = kIoPollAbort | kIoNoKeep | kIoBypassCache | kIoStopAtFirstError |
                                        kIoStopAfterErrorPiece | kIoSkipRestOfPiece | kIoNoRetry;

uint32_t MftShift() { return uint32_t(std::max(NtfsScanSettingsInForce().mftShift, 0)); }
// Steps of 1 to 31 bytes. A record can then begin close to a sector's end, so the scan keeps one
// more sector buffered behind those it probes.
bool FineShift() { return MftShift() > 0 && MftShift() < kFineShiftBelow; }

// The byte step of the signature scan.
uint32_t ScanStep(uint32_t ss) {
  // With 4096-byte sectors a setting of 16 gives 16, while 0 or 8192 gives 512.
  const uint32_t shift = MftShift();
  if (shift > 0 && shift <= ss) return shift;
  return std::min(ss, kSignatureStepLimit);
}

bool IsRecordSignature(const uint8_t* p) {
  const uint32_t w = LoadLe32(p);
  return w == kNtfsSigFile || w == kNtfsSigBaad || w == kNtfsSigIndx;
}

// Leaves the buffer and the device operation in place: NtfsSearchStop releases them, and
// NtfsSearchStart can go on with them.
void Finish(NtfsSearchCursor& c) {
  c.phase = NtfsSearchPhase::kFinished;
  c.holds = 0;
}

// Drops the first sectors of the buffer, keeping what follows at its head.
void DropSectors(NtfsSearchCursor& c, uint32_t bytes) {
  bytes = std::min(bytes, c.buffered);
  std::memmove(c.readBuffer.data(), c.readBuffer.data() + bytes, c.buffered - bytes);
  c.buffered -= bytes;
}

// One pass of the thorough-off skip: advance over blocks that known
// fragments cover up to next.
void SkipCovered(BisectCursor& g, int64_t base, int64_t next) {
  BisectAdvance(g, base);
  while (g.sec <= g.rangeEnd && g.sec + g.block <= next) BisectAdvance(g, g.sec);
}

enum class ScanEnd { kDone, kYielded, kFailed };

// Reads from cur and examines what was buffered; cur moves past the whole
// sectors examined.
class BlockScan {
 public:
  BlockScan(NtfsScanState& s, NtfsSearchHost& host, int64_t base) : s_(s), c_(s.search), host_(host), base_(base) {}

  ScanEnd Run(int64_t& cur, int64_t count, bool& firstPass) {
    const uint32_t ss = s_.sectorBytes;
    const bool fine = FineShift();
    const uint32_t bytes = uint32_t(std::min<int64_t>(count * ss, int64_t(c_.readBuffer.size())));
    c_.grid.sec = cur;
    NtfsSearchProgress(s_);
    const int64_t remembered = c_.grid.scanned;
    host_.RequestRefresh();
    const uint32_t need = fine ? 2 * ss : ss;
    // The buffer's head stands for sector cur, so bytes kept from the last pass count towards this
    // read, and the device is read from just behind them.
    while (c_.buffered < bytes) {
      uint32_t done = 0;
      const DevStatus st = DevReadWrite(*s_.device, c_.readBuffer.data() + c_.buffered, bytes - c_.buffered,
                                        cur * ss + c_.buffered, &done, kSearchReadFlags, 0);
      if (st == kDevErrAborted || done == 0) {
        c_.grid.sec = cur;
        Finish(c_);
        return ScanEnd::kFailed;
      }
      c_.buffered += done;
      if (c_.buffered >= std::min(need, bytes)) break;
    }
    s_.dataRead = true;
    uint32_t limit = c_.buffered;
    // With a fine step the last buffered sector is only look-ahead: of 66048 bytes in 512-byte
    // sectors, 65536 are probed and 512 stay for the next pass. A lone sector, as at the device's
    // end, is probed at offset 0 only.
    if (fine) limit = c_.buffered > ss ? c_.buffered - ss : 1;
    const uint32_t step = ScanStep(ss);
    const bool thorough = NtfsScanSettingsInForce().thoroughSearch;
    bool check = true;
    for (uint32_t off = 0; off < limit;) {
      if (check) {
        check = false;
        if (Yield(firstPass)) {
          // Only whole sectors are given up: leaving at offset 1300 with 512-byte sectors drops
          // 1024 bytes and moves cur by 2, and the sector begun is probed again.
          const uint32_t whole = off / ss;
          DropSectors(c_, whole * ss);
          cur += whole;
          c_.grid.sec = cur;
          return ScanEnd::kYielded;
        }
        firstPass = false;
      }
      if (off + 4 <= c_.buffered && IsRecordSignature(c_.readBuffer.data() + off) &&
          NtfsScanProcessRecord(s_, c_.readBuffer.data() + off, c_.buffered - off, base_, cur * ss + off)) {
        // An accepted record past the first sector asks for another look at waiting events; a step
        // that leaves there has moved cur by at least one sector.
        if (off >= ss) check = true;
        if (!thorough) {
          const uint32_t unit = MftShift() ? MftShift() : kSignatureStepLimit;
          // Offset 1024 with unit 512 gives 1536. With unit 1024, offset 0 gives 0 again, so the
          // test below falls back to the normal step and the loop cannot stand still.
          const uint32_t boundary = (off + kSignatureStepLimit) / unit * unit;
          if (boundary > off) {
            off = boundary;
            continue;
          }
        }
      }
      const uint32_t before = off;
      off += step;
      if (check && c_.grid.scanned < remembered + off / ss) {
        c_.grid.scanned = remembered + off / ss;
        host_.RequestRefresh();
      }
      if (before / ss != off / ss) host_.RedrawTotalsIfRequested();
    }
    // Less than a sector was probed, by a short read or with a lone sector, so the sector counts
    // as done and no bytes are kept.
    if (limit < ss) {
      cur += 1;
      c_.buffered = 0;
    } else {
      cur += limit / ss;
      DropSectors(c_, limit / ss * ss);
    }
    return ScanEnd::kDone;
  }

 private:
  bool Yield(bool firstPass) {
    // The first pass of a step ignores waiting events, so a search under constant input still
    // advances. A phase changed by a stop ends the step in any pass.
    return (c_.inStep && !firstPass && host_.EventWaiting()) || c_.phase != NtfsSearchPhase::kRunning;
  }

  NtfsScanState& s_;
  NtfsSearchCursor& c_;
  NtfsSearchHost& host_;
  int64_t base_;
};

// The volumes the step's records changed, and the refresh.
void EndOfStep(NtfsScanState& s, NtfsSearchHost& host) {
  if (s.volumesPending) NtfsScanProcessVolumes(s, false);
  NtfsSearchProgress(s);
  host.RequestRefresh();
  if (s.search.phase == NtfsSearchPhase::kFinished) NtfsScanProcessVolumes(s, true);
  NtfsScanVolumesChanged(s, false);
}

// Steps 1 to 8 of a search step; EndOfStep follows whatever they did.
void StepBody(NtfsScanState& s, NtfsSearchHost& host) {
  NtfsSearchCursor& c = s.search;
  BisectCursor& g = c.grid;
  if (c.phase != NtfsSearchPhase::kRunning) return;
  if (c.readBuffer.empty() || !s.device || s.sectorBytes == 0) {
    Finish(c);
    host.RequestRefresh();
    return;
  }
  if (c.set) NtfsSearchResolveIfSet(s);
  if (g.sec < g.rangeStart) {
    g.sec = g.rangeStart;
    NtfsSearchResetCursor(s);
    NtfsSearchProgress(s);
  }
  if (g.sec > g.rangeEnd) {
    const bool more = BisectNextPass(g);
    NtfsSearchResetCursor(s);
    if (!more) {
      Finish(c);
      return;
    }
  }
  if (BisectDone(g)) {
    Finish(c);
    return;
  }
  ++c.steps;
  const int64_t base = BisectBlockBase(g);
  NtfsSearchProgress(s);
  const int64_t blockEnd = std::min({base + g.block, g.rangeEnd + 1, NtfsSearchDeviceSectors(s)});
  if (s.version > kSearchVersion) s.version = kSearchVersion;
  const bool thorough = NtfsScanSettingsInForce().thoroughSearch;
  const bool fine = FineShift();
  BlockScan scan(s, host, base);
  bool firstPass = true;
  int64_t cur = g.sec;
  while (cur < blockEnd) {
    NtfsUncovered u{cur, blockEnd};
    if (!thorough) {
      u = NtfsSearchNextUncovered(s, cur);
      // The rest of the block lies inside known fragments, so nothing is read and the grid moves
      // on.
      if (blockEnd <= u.next) {
        SkipCovered(g, base, u.next);
        NtfsSearchResetCursor(s);
        ++c.steps;
        return;
      }
    }
    if ((c.inStep && !firstPass && host.EventWaiting()) || c.phase != NtfsSearchPhase::kRunning) {
      g.sec = cur;
      return;
    }
    // The buffered bytes belong to the old cur; after a jump they would be taken for sectors at
    // the new one.
    if (u.next > cur) c.buffered = 0;
    cur = u.next;
    int64_t count = std::min(blockEnd, u.gapEnd) - cur;
    // One sector beyond the stretch serves as look-ahead, even past the block or the range, but
    // not past the device.
    if (fine) count = std::min(count + 1, NtfsSearchDeviceSectors(s) - cur);
    if (count <= 0) break;
    if (scan.Run(cur, count, firstPass) != ScanEnd::kDone) return;
  }
  BisectAdvance(g, base);
  NtfsSearchResetCursor(s);
  ++c.steps;
}

}  // namespace

int64_t NtfsSearchDeviceSectors(const NtfsScanState& s) {
  return s.sectorBytes ? s.deviceBytes / s.sectorBytes : 0;
}

void NtfsSearchResetCursor(NtfsScanState& s) {
  s.search.buffered = 0;
  s.lastIndxSize = 0;
  s.lastIndxPosition = 0;
  s.currentFragment = -1;
}

void NtfsSearchSetRange(NtfsScanState& s, int64_t start, int64_t end) {
  NtfsSearchCursor& c = s.search;
  if (c.phase == NtfsSearchPhase::kRunning || s.sectorBytes == 0) return;
  const int64_t total = NtfsSearchDeviceSectors(s);
  if (start >= total) start = total - 1;
  start = std::max<int64_t>(start, 0);
  if (end < start) end = start;
  BisectCursor& g = c.grid;
  if (start == g.rangeStart && end == g.rangeEnd && g.block > 0) return;
  c.set = true;
  g.rangeStart = start;
  g.rangeEnd = end;
  s.rangeStartByte = start * s.sectorBytes;
  // Exclusive in bytes although end is inclusive in sectors: sectors 0 to 999 of 512 bytes end at
  // 512000.
  s.rangeEndByte = (end + 1) * s.sectorBytes;
  g.block = BisectBlockSectors(ScanSettingsInForce().recalcStep, s.sectorBytes);
  BisectReset(g);
  NtfsSearchResetCursor(s);
  NtfsSearchProgress(s);
}

bool NtfsSearchInRange(const NtfsScanState& s, int64_t p) { return p >= s.rangeStartByte && p < s.rangeEndByte; }

void NtfsSearchResolveIfSet(NtfsScanState& s) {
  NtfsSearchResetCursor(s);
  NtfsScanResolveStarts(s);
  s.search.set = false;
  NtfsSearchResetCursor(s);
}

void NtfsSearchProgress(NtfsScanState& s) { BisectProgress(s.search.grid); }

NtfsUncovered NtfsSearchNextUncovered(const NtfsScanState& s, int64_t sector) {
  const MftFragTable& t = s.table;
  const int64_t ss = s.sectorBytes ? s.sectorBytes : 1;
  int64_t p = sector * ss;
  // Fragments may overlap or adjoin, so p is looked up again after each move until none covers it:
  // fragments at 0 to 4096 and 4096 to 8192 take p from 0 to 8192. Each move raises p, so the loop
  // ends.
  for (bool moved = true; moved;) {
    moved = false;
    int32_t first = 0, end = 0;
    MftFragCoveringFirst(t, first, end, p);
    for (int32_t i = first; i < end; ++i) {
      const MftFragment& f = t.frags[size_t(t.posIndex[size_t(i)])];
      if (f.position <= p && p < f.End()) {
        p = f.End();
        moved = true;
      }
    }
  }
  NtfsUncovered u;
  // Rounded down, so a sector that a fragment covers only in part counts as uncovered: an end at
  // byte 2600 gives sector 5 of 512 bytes.
  u.next = p / ss;
  const int64_t after = MftFragNextStart(t, p, -1);
  u.gapEnd = after < 0 ? s.search.grid.rangeEnd + 1 : after / ss;
  return u;
}

void NtfsSearchStep(NtfsScanState& s, NtfsSearchHost& host) {
  if (s.search.phase != NtfsSearchPhase::kRunning) return;
  StepBody(s, host);
  EndOfStep(s, host);
}

bool NtfsSearchStart(NtfsScanState& s, NtfsSearchHost& host) {
  NtfsSearchCursor& c = s.search;
  if (c.phase == NtfsSearchPhase::kRunning) return true;
  if (!s.device || s.sectorBytes == 0) return false;
  c.steps = 0;
  if (c.readBuffer.empty()) {
    const uint32_t ss = s.sectorBytes;
    uint64_t capacity = DevTransferChunkBytes(*s.device, ss);
    capacity = std::min<uint64_t>(capacity, uint64_t(c.grid.block) * ss);
    // The transfer size is cut to one block but is at least 64 KiB and one sector: blocks of 128
    // sectors of 512 bytes give 65536, and a fine step adds 512 for the look-ahead.
    capacity = std::max<uint64_t>({capacity, kMinReadBytes, ss});
    if (FineShift()) capacity += ss;
    capacity = (capacity + ss - 1) / ss * ss;
    c.readBuffer.assign(size_t(capacity), 0);
    if (s.recordBuffer.size() < capacity) s.recordBuffer.resize(size_t(capacity));
    NtfsSearchResetCursor(s);
  }
  host.FocusList();
  // A finished search started again is still inside its operation.
  if (!c.deviceOp) DevOpBegin(*s.device);
  c.deviceOp = true;
  // A start passes through the paused phase with one hold, so that NtfsSearchResume makes the
  // switch to running in both cases, now or at the first loop step.
  c.phase = NtfsSearchPhase::kPaused;
  c.holds = 1;
  if (host.LoopRunning())
    NtfsSearchResume(s, host);
  else
    c.resumePending = true;
  return true;
}

bool NtfsSearchPause(NtfsScanState& s, NtfsSearchHost& host, bool processVolumes) {
  NtfsSearchCursor& c = s.search;
  host.SetRefreshTimer(false);
  bool granted = true;
  if (c.phase == NtfsSearchPhase::kRunning && c.inStep) {
    granted = false;
  } else if (c.phase == NtfsSearchPhase::kRunning) {
    c.phase = NtfsSearchPhase::kPaused;
    // Pauses nest: after two of them the first resume only takes one hold away and the search
    // stays paused.
    ++c.holds;
    host.SetLoopFlag(false);
  } else if (c.phase == NtfsSearchPhase::kPaused) {
    ++c.holds;
  }
  if (processVolumes) {
    NtfsScanProcessVolumes(s, true);
    host.RefreshLists(true);
  }
  return granted;
}

void NtfsSearchResume(NtfsScanState& s, NtfsSearchHost& host) {
  NtfsSearchCursor& c = s.search;
  if (c.phase != NtfsSearchPhase::kPaused) return;
  if (c.holds > 0) --c.holds;
  if (c.holds > 0) return;
  host.SetLoopFlag(true);
  c.phase = NtfsSearchPhase::kRunning;
  host.SetRefreshTimer(true);
}

void NtfsSearchStop(NtfsScanState& s, NtfsSearchHost& host) {
  NtfsSearchCursor& c = s.search;
  if (!NtfsSearchPause(s, host, false)) {
    // The running step still uses the buffer, so only the phase changes here and the step leaves
    // at its next check. Buffer and device operation stay until a stop outside a step.
    Finish(c);
    return;
  }
  c.readBuffer.clear();
  c.readBuffer.shrink_to_fit();
  c.buffered = 0;
  c.resumePending = false;
  c.phase = NtfsSearchPhase::kIdle;
  c.holds = 0;
  if (c.deviceOp && s.device) DevOpEnd(*s.device);
  c.deviceOp = false;
}

void NtfsSearchLoopStep(NtfsScanState& s, NtfsSearchHost& host) {
  NtfsSearchCursor& c = s.search;
  if (c.resumePending) {
    c.resumePending = false;
    NtfsSearchResume(s, host);
  }
  if (c.inStep) return;
  c.inStep = true;
  try {
    NtfsSearchStep(s, host);
    host.RefreshLists(false);
  } catch (...) {
    // Left set, it would make each later loop step return at once and a running search refuse to
    // pause.
    c.inStep = false;
    throw;
  }
  c.inStep = false;
}

}  // namespace zova
