#include "scan/full_scan_loop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

#include "base/mem.h"
#include "device/transfer.h"
#include "device/ui_fence.h"
#include "host/block_move.h"
#include "scan/scan_coverage.h"
#include "scan/scan_log.h"
#include "scan/scan_module.h"
#include "scan/scan_window_link.h"
#include "scan/scan_worker_pool.h"

namespace zova {
namespace {

FullScanWindowHooks g_noWindow;
FullScanWindowHooks* g_window = &g_noWindow;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool Linear(const DeviceScanState& s) { return (s.run.scanFlags & kScanFlagLinear) || s.run.jumpStep == 0; }

template <class Call>
void ForActive(DeviceScanState& s, Call call) {
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->active) call(*m);
}

void Stop(DeviceScanState& s) { s.run.runState = ScanRunState::kStopPending; }

// Step 3: a full measurement only after new blocks or a large estimate.
bool MemoryStop(DeviceScanState& s) {
  if (s.modules.memoryShort) {
    // A growth failed: keep what was found and stop with the memory question.
    s.modules.memoryShort = false;
    s.modules.memoryStopDone = true;
    s.window.progressDirty = true;
    Stop(s);
    return true;
  }
  auto sum = [&s](bool quick) {
    int64_t total = 0;
    for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
      if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) total += m->MemoryUsage(quick);
    return total;
  };
  if (s.run.blockCounter == s.modules.memoryMeasuredAt && sum(true) <= kScanMemoryQuickBound) return false;
  s.modules.measuredMemory = sum(false);
  s.modules.memoryMeasuredAt = s.run.blockCounter;
  if (s.modules.memoryStopDone || ScanMemoryLimit() == 0 || s.modules.measuredMemory < ScanMemoryLimit()) return false;
  s.window.progressDirty = true;
  s.modules.memoryStopDone = true;
  Stop(s);
  return true;
}

void PendingCommand(DeviceScanState& s) {
  if (s.run.pendingCommand == 0) return;
  constexpr int32_t kCommandKeepsLog = 0x402;
  if (s.run.pendingCommand != kCommandKeepsLog) s.save.changedSinceSave = true;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) m->HandleCommand(0, s.run.pendingCommand, true);
  s.run.pendingCommand = 0;
}

// Step 5: urgent calculations first; true when one used this step.
bool CalculateBetweenBlocks(DeviceScanState& s) {
  for (bool urgentOnly : {true, false}) {
    for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i) {
      ScanModuleBase* m = s.modules.moduleSlots[size_t(i)];
      if (!m || !m->active || !m->calcPending || (urgentOnly && !m->calcUrgent)) continue;
      if (m->ProcessBlock(ScanBlock::Between())) return true;
    }
  }
  return false;
}

void EndOfRange(DeviceScanState& s) {
  // The last growth counts even when it is below a block: the range is done.
  const int64_t n = ScanSectorsCovered(s, s.run.rangeFirstSector, s.run.rangeEndSector);
  if (n != s.run.scannedSectors) {
    s.run.scannedSectors = n;
    s.run.scannedBytes = n * int64_t(s.sectorBytes);
    s.window.progressDirty = true;
  }
  bool more = false;
  ForActive(s, [&](ScanModuleBase& m) {
    if (m.ProcessBlock(ScanBlock::Between()))
      more = true;
    else
      s.modules.moduleStates[size_t(m.kind)] |= kModuleFinished;
  });
  if (!more) Stop(s);
}

// Step 9: true with the position on the next block to read; false when the
// range is done (the modules were told).
bool FindNextBlock(DeviceScanState& s) {
  for (;;) {
    if (ScanStateRangeDone(s)) {
      EndOfRange(s);
      return false;
    }
    if (s.run.scanPosition < s.run.rangeEndSector) return true;
    s.save.changedSinceSave = true;
    if (Linear(s)) continue;
    if (s.run.passShift != 0) {
      s.run.jumpStep /= 2;
      if (s.run.jumpStep == 0 || s.run.jumpStep < 2 * int64_t(s.run.blockSectors)) continue;
    }
    s.run.passShift = s.run.jumpStep / 2;
    s.run.passFirst = ScanPassFirstPosition(s, s.run.rangeFirstSector);
    s.run.scanPosition = s.run.passFirst;
    s.run.positionMoved = true;
  }
}

struct Block {
  int64_t start = 0;
  int64_t end = 0;
  int64_t next = 0;
  int64_t runStart = 0;
  int64_t autosavePoint = -1;
};

Block BlockAt(DeviceScanState& s) {
  const int64_t b = s.run.blockSectors;
  const int64_t p = s.run.scanPosition;
  Block k;
  if (Linear(s)) {
    k.start = FloorDiv(p, b) * b;
  } else if (b > p) {
    k.start = 0;
  } else {
    const int64_t shift = s.run.jumpStep / 2;
    k.start = FloorDiv(p - shift, s.run.jumpStep) * s.run.jumpStep + shift;
  }
  ScanStateUpdateScanned(s);
  k.end = k.start + b;
  const int64_t sb = s.sectorBytes;
  if (s.save.autoSaveInterval != 0 && k.start <= p && p <= k.end && s.run.scannedBytes < s.save.autoSaveNextAt &&
      s.run.scannedBytes + (k.end - p) * sb > s.save.autoSaveNextAt)
    k.autosavePoint = p + (s.save.autoSaveNextAt - s.run.scannedBytes) / sb;
  if (Linear(s)) {
    k.next = k.end;
    k.runStart = s.run.rangeFirstSector;
  } else {
    k.next = k.start + s.run.jumpStep;
    k.start = std::max(k.start, s.run.rangeFirstSector);
    k.runStart = k.start;
  }
  k.end = std::min({k.end, s.run.rangeEndSector, ScanDeviceSectors(s)});
  return k;
}

// Where the early read goes: a buffer of the scan buffer's size.
uint8_t* ReadAheadBuffer(DeviceScanState& s) {
  if (s.run.readAheadBuffer && s.run.readAheadBufferSize == s.run.scanBufferSize) return s.run.readAheadBuffer;
  MemFreeAndNil(s.run.readAheadBuffer);
  s.run.readAheadBufferSize = 0;
  s.run.readAheadBuffer = static_cast<uint8_t*>(MemAllocPages(s.run.scanBufferSize));
  if (s.run.readAheadBuffer) s.run.readAheadBufferSize = s.run.scanBufferSize;
  return s.run.readAheadBuffer;
}

// Before the device engine shows anything while the workers run, they
// finish: the window's redraw reads the modules.
class WorkersFence : public DevUiFence {
 public:
  explicit WorkersFence(ScanWorkerPool& pool) : pool_(pool) {}
  void Close() override { pool_.Wait(); }

 private:
  ScanWorkerPool& pool_;
};

// Hands one piece of a block to every module that takes it. The modules
// that examine it side by side do so on the pool, while this thread does
// the work beside them (reading the next piece, which touches no module:
// before the device engine shows anything the workers finish); once all
// are done this thread runs the others and what the side-by-side ones
// left, each in slot order. Whatever may read the device so runs alone.
// A module shares nothing with the others while it examines a block, so
// the order in which they run changes no result. Without a pool, beside
// is not called.
void HandOver(DeviceScanState& s, const ScanBlock& block, const std::function<void()>& beside) {
  const uint32_t valid = block.valid;
  std::array<ScanModuleBase*, kScanModuleSlots> taking{}, aside{};  // both in slot order
  int32_t count = 0, asideCount = 0;
  ForActive(s, [&](ScanModuleBase& m) {
    if (s.modules.moduleStates[size_t(m.kind)] & kModuleFinished) return;
    if (valid == 0 && m.kind != kScanKindRaw) return;
    taking[size_t(count++)] = &m;
    if (valid > 0 && m.NextBlockExamination() == BlockExamination::kSideBySide) aside[size_t(asideCount++)] = &m;
  });
  const auto first = taking.begin(), last = taking.begin() + count;
  auto examine = [&](ScanModuleBase* m) { m->ProcessBlock(block); };
  // The work beside them takes this thread: one side-by-side module is
  // then worth a worker.
  ScanWorkerPool* pool = asideCount > 0 ? ScanSharedPool(asideCount + (beside ? 1 : 0)) : nullptr;
  if (!pool) {
    std::for_each(first, last, examine);
    return;
  }
  const auto asideEnd = aside.begin() + asideCount;
  const auto mark = [&](bool on) {
    std::for_each(aside.begin(), asideEnd, [on](ScanModuleBase* m) { m->examiningAside = on; });
  };
  mark(true);
  const std::function<void(int32_t)> task = [&](int32_t i) { examine(aside[size_t(i)]); };
  std::function<void()> fenced;
  if (beside) {
    fenced = [&] {
      WorkersFence fence(*pool);
      DevUiFenceScope scope(fence);
      DevDataReaderScope toWorkers(s.scanDevice);
      beside();
    };
  }
  try {
    pool->RunBeside(asideCount, task, fenced);
  } catch (...) {
    mark(false);
    throw;
  }
  std::for_each(first, last, [&](ScanModuleBase* m) {
    if (!m->examiningAside) examine(m);
  });
  mark(false);
  std::for_each(aside.begin(), asideEnd, [](ScanModuleBase* m) { m->FinishBlockExamination(); });
}

// Step 11.5.4: fills the buffer up to bytes; false when the read was aborted
// or brought nothing (the scan then stops at cur). The first read is the
// early one when that read the same bytes.
bool FillBuffer(DeviceScanState& s, int64_t cur, uint32_t bytes) {
  const uint32_t sb = s.sectorBytes;
  bool previousFailed = s.run.bufferFilled > 0 && s.run.bufferSkippedTail > 0;
  if (!previousFailed) s.run.bufferSkippedTail = 0;
  const bool raidCalc = ScanStateIsRaidCalc(s);
  while (s.run.bufferFilled < bytes) {
    if (previousFailed && !raidCalc && uint64_t(s.run.bufferFilled) >= uint64_t(s.run.overlapSectors) * sb) break;
    uint32_t done = 0, good = 0;
    const int64_t position = cur * sb + s.run.bufferFilled;
    DevStatus status = kDevErrAborted;
    const ScanEarlyRead& early = s.run.earlyRead;
    if (early.held && early.position == position && early.bytes == bytes - s.run.bufferFilled &&
        early.device == s.scanDevice && s.scanDevice && early.changeSeq == s.scanDevice->changeSeq) {
      status = early.status;
      done = early.done;
      good = early.good;
    } else if (s.scanDevice) {
      status = DevIo(*s.scanDevice, s.run.scanBuffer + s.run.bufferFilled, bytes - s.run.bufferFilled, position, &done,
                     &good, DevIoFlags::FromBits(kScanReadFlagBits), 0);
    }
    s.run.earlyRead.held = false;
    if (status == kDevErrAborted || done == 0) {
      s.run.bufferFilled = 0;
      s.run.scanPosition = cur;
      Stop(s);
      ScanStateUpdateScanned(s);
      return false;
    }
    good = std::min(good, done);
    const uint32_t skipped = done - good;
    if (s.run.bufferSkippedTail == 0) {
      s.run.bufferSkippedTail = skipped;
    } else if (good == 0) {
      s.run.bufferSkippedTail += skipped;
    } else {
      const uint32_t tail = std::min(s.run.bufferSkippedTail, s.run.bufferFilled);
      std::memset(s.run.scanBuffer + s.run.bufferFilled - tail, 0, tail);
      s.run.bufferSkippedTail = skipped;
    }
    s.run.bufferFilled += done;
    previousFailed = status != kDevOk;
  }
  return true;
}

struct SubRead {
  int64_t count = 0;    // sectors of the block
  int64_t overlap = 0;  // sectors read past them
  int64_t bytes = 0;
};

// The sub-read at cur: the rest of the block and the overlap, within the
// device and the buffer.
SubRead SubReadAt(const DeviceScanState& s, const Block& k, int64_t cur) {
  const int64_t sb = s.sectorBytes;
  const int64_t deviceSectors = ScanDeviceSectors(s);
  SubRead r;
  r.count = k.end - cur;
  if (cur + r.count > deviceSectors)
    r.count = deviceSectors - cur;
  else
    r.overlap = std::min<int64_t>(s.run.overlapSectors, deviceSectors - (cur + r.count));
  r.bytes = (r.count + r.overlap) * sb;
  if (r.bytes > int64_t(s.run.scanBufferSize)) {
    r.bytes = s.run.scanBufferSize;
    if (r.overlap * sb >= r.bytes) r.overlap = 0;
  }
  return r;
}

// Whether the step ends before the sub-read at cur (a block's first never
// does).
bool StepEndsBefore(const DeviceScanState& s, const Block& k, int64_t cur) {
  return (s.run.stepActive && g_window->EventWaiting()) || (k.autosavePoint >= 0 && cur >= k.autosavePoint) ||
         s.run.runState != ScanRunState::kRunning || s.run.holdStep;
}

// The sub-read after the piece at cur, in this step or the next one (a
// step that ends at an event or a save resumes there; the next block of a
// linear scan follows on); false when none is sure to follow.
bool NextSubRead(const DeviceScanState& s, const Block& k, int64_t next, SubRead& r) {
  if (s.run.runState != ScanRunState::kRunning || s.run.holdStep || !s.scanDevice || ScanStateIsRaidCalc(s))
    return false;
  if (next < k.end) {
    r = SubReadAt(s, k, next);
    return true;
  }
  // The next block follows on only in a linear scan.
  if (!Linear(s) || k.next != k.end || next >= s.run.rangeEndSector || next >= ScanDeviceSectors(s)) return false;
  Block n;
  n.end = std::min({next + int64_t(s.run.blockSectors), s.run.rangeEndSector, ScanDeviceSectors(s)});
  r = SubReadAt(s, n, next);
  return true;
}

// Reads the sub-read r at sector next early into the read-ahead buffer,
// after the keep bytes of the piece in the scan buffer.
void ReadEarly(DeviceScanState& s, int64_t next, const SubRead& r, int64_t keep, int64_t filledBefore) {
  uint8_t* to = ReadAheadBuffer(s);
  if (!to) return;
  // The workers read the kept bytes from here next, on other processors.
  if (keep > 0) StreamMove(to, s.run.scanBuffer + (filledBefore - keep), size_t(keep));
  ScanEarlyRead& e = s.run.earlyRead;
  e.device = s.scanDevice;
  e.changeSeq = s.scanDevice->changeSeq;
  e.position = next * s.sectorBytes + keep;
  e.bytes = uint32_t(r.bytes - keep);
  e.status = DevIo(*s.scanDevice, to + keep, e.bytes, e.position, &e.done, &e.good,
                   DevIoFlags::FromBits(kScanReadFlagBits), 0);
  e.held = true;
}

// Step 11.5: the sub-reads of one block; false when the step ends inside it.
bool ReadBlock(DeviceScanState& s, const Block& k) {
  const int64_t sb = s.sectorBytes;
  int64_t cur = s.run.scanPosition;
  for (bool first = true; cur < k.end; first = false) {
    if (!first && StepEndsBefore(s, k, cur)) {
      s.run.scanPosition = cur;
      ScanStateUpdateScanned(s);
      return false;
    }
    const SubRead r = SubReadAt(s, k, cur);
    const int64_t count = r.count;
    int64_t overlap = r.overlap;
    const int64_t bytes = r.bytes;
    s.run.scanPosition = cur;
    ScanStateUpdateScanned(s);
    s.window.progressDirty = true;
    if (!FillBuffer(s, cur, uint32_t(bytes))) return false;
    s.save.changedSinceSave = true;
    const int64_t overlapBytes = int64_t(s.run.overlapSectors) * sb;
    if (s.run.bufferFilled < uint32_t(bytes)) {
      overlap = overlapBytes > s.run.bufferFilled    ? 0
                : overlapBytes == s.run.bufferFilled ? s.run.overlapSectors - 1
                                                     : s.run.overlapSectors;
    }
    const int64_t filledBefore = s.run.bufferFilled;
    // A buffer that ends beyond the block holds overlap even when the cap
    // on the buffer took the overlap away: the block's sectors are handed
    // over once.
    int64_t valid = std::min(std::max<int64_t>(0, filledBefore - overlap * sb), count * sb);
    int64_t filled = std::max<int64_t>(0, filledBefore - s.run.bufferSkippedTail);
    int64_t skipped = 0;
    if (filled < valid) {
      skipped = valid - filled;
      valid = filled;
    }
    const int64_t tail = s.run.bufferSkippedTail;
    if (overlap * sb <= tail && tail > skipped)
      skipped = count * sb < tail + valid ? std::max<int64_t>(0, count * sb - valid) : tail;
    if (valid < sb && tail == 0) valid = std::min<int64_t>(sb, filledBefore);
    const bool advances = valid + skipped >= sb;
    // What lies behind the handed-over sectors (the overlap) moves to the
    // front for the next sub-read.
    const int64_t newTail = std::max<int64_t>(0, tail - skipped);
    const int64_t kept = std::max<int64_t>(0, filled - valid) + newTail;
    const int64_t keep = std::min(kept, filledBefore);
    const int64_t next = std::min(cur + (valid + skipped) / sb, k.end);
    // The next sub-read is made while the workers examine this piece when
    // it starts clean and the scan goes on to it.
    std::function<void()> readNext;
    if (advances && newTail == 0) {
      readNext = [&s, &k, next, keep, filledBefore] {
        SubRead n;
        if (NextSubRead(s, k, next, n) && n.bytes > keep) ReadEarly(s, next, n, keep, filledBefore);
      };
    }
    if (valid > 0 || skipped > 0) {
      HandOver(s, ScanBufferBlock(s, uint32_t(valid), uint32_t(skipped), cur, k.runStart), readNext);
    }
    if (!advances) {
      if (cur >= k.end) break;
      ++cur;
      s.run.bufferFilled = 0;
      continue;
    }
    if (s.run.earlyRead.held)
      std::swap(s.run.scanBuffer, s.run.readAheadBuffer);
    else if (keep > 0)
      std::memmove(s.run.scanBuffer, s.run.scanBuffer + (filledBefore - keep), size_t(keep));
    s.run.bufferFilled = uint32_t(keep);
    s.run.bufferSkippedTail = uint32_t(std::min(newTail, keep));
    cur = next;
  }
  s.run.scanPosition = cur;
  return true;
}

void FinishStep(DeviceScanState& s) {
  const bool stopping = s.run.runState == ScanRunState::kStopPending;
  if (stopping) FullScanRefreshModules(s, true, ScanCalcProgress(s));
  ScanStateIdleRefresh(s);
  // A save written beside the scan reports here; the last step waits for it.
  if (!ScanAutoSaveSettle(nullptr, s, stopping)) {
    Stop(s);
    return;
  }
  if (s.save.autoSaveInterval == 0) return;
  if (s.run.scannedBytes < s.save.autoSaveNextAt && !(stopping && s.run.scannedBytes >= s.save.autoSaveAtStopFrom))
    return;
  constexpr int64_t kAutoSaveProgress = 0x300;
  bool ok = ScanAutoSaveOrAsk(nullptr, s, kAutoSaveProgress);
  if (ok && s.save.dumpIoOnce) ok = ScanStateDumpIo(s);
  if (!ok) Stop(s);
}

// Steps 1 to 11; every early end goes to step 12.
void StepBody(DeviceScanState& s) {
  if (s.run.runState != ScanRunState::kRunning || s.run.holdStep) return;
  if (!s.run.scanBuffer) {
    s.window.progressDirty = true;
    Stop(s);
    return;
  }
  if (MemoryStop(s)) return;
  PendingCommand(s);
  if (CalculateBetweenBlocks(s)) return;
  if (!s.run.readEnabled) {
    Stop(s);
    return;
  }
  if (s.run.rangeSet) FullScanBeginRange(s);
  if (s.run.scanPosition < s.run.rangeFirstSector) {
    s.run.scanPosition = s.run.rangeFirstSector;
    s.save.changedSinceSave = true;
    s.run.positionMoved = true;
  }
  if (!FindNextBlock(s)) return;
  if (s.run.positionMoved) ScanModulesNotifyJump(s);
  s.save.changedSinceSave = true;
  ++s.run.blockCounter;
  const Block k = BlockAt(s);
  if (!ReadBlock(s, k)) return;
  const int64_t cur = s.run.scanPosition;
  s.run.scanPosition = std::min(k.next, s.run.rangeEndSector);
  if (cur != s.run.scanPosition) {
    s.run.positionMoved = true;
    ScanModulesNotifyJump(s);
  }
  ++s.run.blockCounter;
  ScanStateUpdateScanned(s);
  const ScanBlock after = ScanBlock::Between(s.run.scanPosition, k.runStart);
  ForActive(s, [&](ScanModuleBase& m) { m.ProcessBlock(after); });
}

}  // namespace

void SetFullScanWindowHooks(FullScanWindowHooks* hooks) { g_window = hooks ? hooks : &g_noWindow; }

int64_t& ScanMemoryLimit() {
  static int64_t limit = kScanMemoryLimit;
  return limit;
}

int64_t ScanDeviceSectors(const DeviceScanState& state) {
  const int64_t sb = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
  return state.deviceBytes / sb;
}

void FullScanStep(DeviceScanState& state) {
  if (state.sectorBytes == 0 || state.run.blockSectors == 0) {
    // A state that was never given a geometry has nothing to read.
    if (state.run.runState == ScanRunState::kRunning) Stop(state);
  } else {
    StepBody(state);
  }
  FinishStep(state);
}

void FullScanStartGeometry(DeviceScanState& state, bool linear) {
  const int64_t b = state.run.blockSectors;
  state.run.scanFlags = linear ? (state.run.scanFlags | kScanFlagLinear) : (state.run.scanFlags & ~kScanFlagLinear);
  state.run.passShift = 0;
  if (linear || b <= 0) {
    state.run.jumpStep = 0;
    state.run.passFirst = state.run.scanPosition = state.run.rangeFirstSector;
  } else {
    int64_t step = b;
    while (step < state.run.rangeEndSector) step *= 2;
    if (b > state.run.rangeFirstSector) step *= 2;
    state.run.jumpStep = std::max(step, 2 * b);
    state.run.passFirst = state.run.scanPosition = ScanPassFirstPosition(state, state.run.rangeFirstSector);
  }
  state.run.positionMoved = true;
}

int64_t ScanPassFirstPosition(const DeviceScanState& state, int64_t a) {
  const int64_t shift = state.run.passShift;
  const int64_t step = state.run.jumpStep;
  if (a <= shift || step <= 0) return a <= shift ? shift : a;
  const int64_t g = shift + FloorDiv(a - shift, step) * step;
  return a >= g + int64_t(state.run.blockSectors) ? g + step : a;
}

void ScanStateUpdateScanned(DeviceScanState& state) {
  const int64_t n = ScanSectorsCovered(state, state.run.rangeFirstSector, state.run.rangeEndSector);
  if (n == state.run.scannedSectors) return;
  if (n < state.run.scannedSectors || n >= state.run.scannedSectors + int64_t(state.run.blockSectors)) {
    state.run.scannedSectors = n;
    state.run.scannedBytes = n * int64_t(state.sectorBytes);
    state.window.progressDirty = true;
  }
}

void ScanModulesNotifyJump(DeviceScanState& state) {
  state.run.bufferFilled = 0;
  state.run.earlyRead.held = false;
  ForActive(state, [](ScanModuleBase& m) { m.PositionJumped(); });
  state.run.positionMoved = false;
}

void FullScanBeginRange(DeviceScanState& state) {
  if (!state.run.auxBuffer) return;
  state.run.bufferFilled = 0;
  state.run.earlyRead.held = false;
  state.run.positionMoved = true;
  ForActive(state, [](ScanModuleBase& m) { m.BeginRange(); });
  state.window.progressDirty = true;
  ScanStateIdleRefresh(state);
  state.run.rangeSet = false;
}

void FullScanRefreshModules(DeviceScanState& state, bool flag, Progress* progress) {
  ForActive(state, [&](ScanModuleBase& m) { m.EnsureCalculated(flag, progress); });
  if (state.results.resultsChanged && ScanWindowBound(state)) g_window->ResultsChanged(state);
}

void ScanStateIdleRefresh(DeviceScanState& state) {
  if (state.run.runState == ScanRunState::kStopPending || state.run.holdStep) ScanStateTrackUpdate(state);
  if (ScanWindowBound(state) && ScanProgressShown(state)) {
    for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i) {
      ScanModuleBase* m = state.modules.moduleSlots[size_t(i)];
      if (!m || !m->active || !m->progressChanged) continue;
      m->progressChanged = false;
      g_window->ShowProgress(state, *m);
      break;
    }
  }
  if (state.results.resultsChanged || state.window.progressDirty) {
    state.window.progressDirty = true;
    if (!state.window.progressRefreshed) {
      state.window.progressRefreshed = true;
      g_window->Refresh(state);
    }
  }
}

}  // namespace zova
