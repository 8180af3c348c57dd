#include "copy/copy_log_write.h"

#include <algorithm>
#include <string_view>

#include "base/dos_file.h"
#include "base/dos_system.h"
#include "copy/copy_log_line.h"
#include "host/cpu_timer.h"

namespace zova {
namespace {

bool Open(const CopyLogState& state) { return state.handle >= 0; }

// Lines waiting beyond this get a sync at once (after the running one): the
// text kept in memory stays small however often the status changes.
constexpr size_t kCopyLogTailLimit = 64 * 1024;

bool SyncDue(const CopyLogState& state) {
  return !state.synced || ReadTimeStampCounter() - state.syncedAtNs >= state.syncIntervalNs;
}

// Lines at the committed end of the file, and nothing after them.
bool PutLines(const CopyLogState& state, const std::string& lines) {
  const uint16_t h = uint16_t(state.handle);
  const uint32_t length = uint32_t(lines.size());
  uint32_t written = 0;
  if (DosSeekIfOpen(h, kDosSeekStart, state.committedEnd) != state.committedEnd) return false;
  if (!DosWriteHandle(h, lines.data(), length, &written) || written != length) return false;
  return DosTruncateAtPosition(h);
}

// The tail at its place in the file. Every line but the last is final then.
bool WriteTail(CopyLogState& state) {
  if (!PutLines(state, state.tail)) return false;
  state.committedEnd += int64_t(state.lastLineAt);
  state.tail.erase(0, state.lastLineAt);
  state.lastLineAt = 0;
  state.tailWritten = true;
  return true;
}

// The lines an ended sync covers: the tail as it was when the sync started.
// Since then the tail has kept those final lines and at most rewritten the
// last one or added more.
bool WriteCovered(CopyLogState& state) {
  if (!PutLines(state, state.covered)) return false;
  const size_t final = state.coveredFinal;
  state.committedEnd += int64_t(final);
  state.tail.erase(0, final);
  state.lastLineAt -= final;
  state.tailWritten = std::string_view(state.covered).substr(final) == state.tail;
  state.covered.clear();
  return true;
}

bool StartSync(CopyLogState& state) {
  if (state.sync && !state.sync->Start()) return false;
  state.covered = state.tail;
  state.coveredFinal = state.lastLineAt;
  state.syncRunning = true;
  state.synced = true;
  state.syncedAtNs = ReadTimeStampCounter();
  return true;
}

// When the running sync has ended (with wait: once it has), the lines it
// covers reach the file.
bool EndSync(CopyLogState& state, bool wait) {
  if (!state.syncRunning) return true;
  bool ok = true;
  if (state.sync && !state.sync->Ended(wait, ok)) return true;
  state.syncRunning = false;
  return ok && WriteCovered(state);
}

// Every line made so far reaches the file, after a sync that covers it.
bool FlushTail(CopyLogState& state) {
  if (!EndSync(state, true)) return false;
  if (state.tailWritten) return true;
  return StartSync(state) && EndSync(state, true);
}

// Without waiting, unless the lines kept in memory grew too long: a sync
// that ended has its lines written, and a new one starts when it is due.
bool FlushTailIfDue(CopyLogState& state) {
  const bool big = state.tail.size() >= kCopyLogTailLimit;
  if (!EndSync(state, big)) return false;
  if (state.syncRunning || state.tailWritten) return true;
  return SyncDue(state) || big ? StartSync(state) : true;
}

// Appends a final line, or the last line that may still be rewritten.
void AppendLine(CopyLogState& state, const char* line, int length, bool last) {
  if (last) state.lastLineAt = state.tail.size();
  state.tail.append(line, size_t(length));
  if (!last) state.lastLineAt = state.tail.size();
  state.tailWritten = false;
}

bool WriteMark(CopyLogState& state) {
  if (!FlushTail(state)) return false;
  DateTimeRec now;
  DosGetDateTime(&now);
  char line[kCopyLogLineBytes];
  const int length =
      CopyLogWriteMark(line, state.pending.kind == CopyLogKind::kStart ? "START" : "STOP", now);
  AppendLine(state, line, length, false);
  if (!WriteTail(state)) return false;
  state.last = state.pending;
  state.hasLastRange = false;
  state.pending = CopyLogRecord{};
  return true;
}

CopyLogStatus StatusLetter(FsStatus status) {
  if (status == kFsOk) return CopyLogStatus::kCopied;
  return status == kFsSkipped ? CopyLogStatus::kSkipped : CopyLogStatus::kReadError;
}

// Sectors of the poll device (without one, the unit in force) when both
// ends are whole units, else bytes.
uint32_t UnitFor(const CopyLogState& state, int64_t start, int64_t end) {
  const uint32_t unit = state.sectorUnit ? state.sectorUnit : state.logUnit ? state.logUnit : 1;
  return start % unit == 0 && end % unit == 0 ? unit : 1;
}

bool ContinuesLastLine(const CopyLogState& state, const CopyLogRecord& p, uint32_t unit) {
  const CopyLogRecord& l = state.last;
  return state.merge && state.hasLastRange && unit == state.logUnit && l.kind == CopyLogKind::kRange &&
         StatusLetter(l.status) == StatusLetter(p.status) && l.reverse == p.reverse &&
         l.runReverse == p.runReverse && p.start <= l.end && p.end >= l.start;
}

// The pending range joins the tail: it rewrites the last line when it
// continues it, else it follows it.
void QueueRange(CopyLogState& state) {
  CopyLogRecord p = state.pending;
  if (p.end == 0) return;
  const uint32_t unit = UnitFor(state, state.base + p.start, state.base + p.end);
  char line[kCopyLogLineBytes];
  if (ContinuesLastLine(state, p, unit)) {
    state.tail.resize(state.lastLineAt);
    p.start = std::min(p.start, state.last.start);
    p.end = std::max(p.end, state.last.end);
  } else {
    if (unit != state.logUnit) AppendLine(state, line, CopyLogWriteUnit(line, unit), false);
  }
  const int length = CopyLogWriteRange(line, StatusLetter(p.status), 1, (state.base + p.start) / unit,
                                       (state.base + p.end) / unit, p.runReverse, p.reverse);
  AppendLine(state, line, length, true);
  state.last = p;
  state.hasLastRange = true;
  state.logUnit = unit;
  state.pending = CopyLogRecord{};
}

bool Continues(const CopyLogRecord& pending, const CopyLogRecord& r) {
  if (pending.kind != CopyLogKind::kRange || pending.end == 0) return false;
  if (pending.status != r.status || pending.segmentStart != r.segmentStart || pending.segmentEnd != r.segmentEnd ||
      pending.runReverse != r.runReverse || pending.reverse != r.reverse)
    return false;
  return r.reverse ? r.end == pending.start : r.start == pending.end;
}

// A mark is written at once; a range joins the tail.
bool WritePending(CopyLogState& state) {
  switch (state.pending.kind) {
    case CopyLogKind::kNone: return true;
    case CopyLogKind::kStart:
    case CopyLogKind::kStop: return WriteMark(state);
    case CopyLogKind::kRange: QueueRange(state); return true;
  }
  return true;
}

}  // namespace

bool CopyLogBegin(CopyLogState& state) {
  state.pending = state.last = CopyLogRecord{};
  state.tail.clear();
  state.lastLineAt = 0;
  state.tailWritten = true;
  state.hasLastRange = false;
  state.synced = false;
  state.syncRunning = false;
  state.covered.clear();
  if (!Open(state)) return true;
  const int64_t here = DosSeekIfOpen(uint16_t(state.handle), kDosSeekCurrent, 0);
  if (here < 0) return false;
  state.committedEnd = here;
  return true;
}

bool CopyLogWrite(CopyLogState& state) { return WritePending(state) && FlushTail(state); }

bool CopyLogAddRange(CopyLogState& state, const CopyLogRecord& record, bool noMerge, bool flush) {
  if (!Open(state)) return true;
  if (record.kind == CopyLogKind::kRange && !noMerge && Continues(state.pending, record)) {
    state.pending.start = std::min(state.pending.start, record.start);
    state.pending.end = std::max(state.pending.end, record.end);
  } else {
    if (!WritePending(state)) return false;
    if (record.kind == CopyLogKind::kNone) return FlushTail(state);
    if (record.kind == CopyLogKind::kRange && record.status == kFsSkipped && !state.logSkipped)
      return FlushTailIfDue(state);
    state.pending = record;
  }
  const CopyLogRecord& p = state.pending;
  const bool mark = p.kind == CopyLogKind::kStart || p.kind == CopyLogKind::kStop;
  const bool full = p.kind == CopyLogKind::kRange && state.block > 0 && p.end - p.start >= state.block &&
                    SyncDue(state);
  if (mark) return WritePending(state);
  // A full or flushed range becomes a line now; the file gets it after the
  // next sync.
  if ((full || flush) && !WritePending(state)) return false;
  return FlushTailIfDue(state);
}

}  // namespace zova
