#include "copy/copy_log_write.h"

#include <algorithm>

#include "base/dos_file.h"
#include "base/dos_system.h"
#include "copy/copy_log_line.h"
#include "host/cpu_timer.h"

namespace zova {
namespace {

bool Open(const CopyLogState& state) { return state.handle >= 0; }

// The line at position, and nothing after it. Its length, or 0.
int32_t WriteLineAt(CopyLogState& state, int64_t position, const char* line, int length) {
  const uint16_t h = uint16_t(state.handle);
  uint32_t written = 0;
  if (DosSeekIfOpen(h, kDosSeekStart, position) != position) return 0;
  if (!DosWriteHandle(h, line, uint32_t(length), &written) || written != uint32_t(length)) return 0;
  if (!DosTruncateAtPosition(h)) return 0;
  return length;
}

void Commit(CopyLogState& state) {
  state.committedEnd += state.tailLength;
  state.tailLength = 0;
}

bool WriteMark(CopyLogState& state) {
  Commit(state);
  DateTimeRec now;
  DosGetDateTime(&now);
  char line[kCopyLogLineBytes];
  const int length =
      CopyLogWriteMark(line, state.pending.kind == CopyLogKind::kStart ? "START" : "STOP", now);
  if (WriteLineAt(state, state.committedEnd, line, length) != length) return false;
  state.committedEnd += length;
  state.last = state.pending;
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
  return state.merge && state.tailLength > 0 && unit == state.logUnit && l.kind == CopyLogKind::kRange &&
         StatusLetter(l.status) == StatusLetter(p.status) && l.reverse == p.reverse &&
         l.runReverse == p.runReverse && p.start <= l.end && p.end >= l.start;
}

bool SyncDue(const CopyLogState& state) {
  return !state.synced || ReadTimeStampCounter() - state.syncedAtNs >= state.syncIntervalNs;
}

bool WriteRange(CopyLogState& state) {
  CopyLogRecord p = state.pending;
  if (p.end == 0) return true;
  if (state.syncDestination && !state.syncDestination()) return false;
  state.synced = true;
  state.syncedAtNs = ReadTimeStampCounter();
  const uint32_t unit = UnitFor(state, state.base + p.start, state.base + p.end);
  int64_t position = state.committedEnd + state.tailLength;
  if (ContinuesLastLine(state, p, unit)) {
    position -= state.tailLength;
    if (position != state.committedEnd) return false;
    p.start = std::min(p.start, state.last.start);
    p.end = std::max(p.end, state.last.end);
    state.tailLength = 0;
  } else {
    Commit(state);
  }
  char line[kCopyLogLineBytes];
  if (unit != state.logUnit) {
    const int length = CopyLogWriteUnit(line, unit);
    if (WriteLineAt(state, position, line, length) != length) return false;
    state.committedEnd += length;
    position += length;
  }
  const int length = CopyLogWriteRange(line, StatusLetter(p.status), 1, (state.base + p.start) / unit,
                                       (state.base + p.end) / unit, p.runReverse, p.reverse);
  if (WriteLineAt(state, position, line, length) != length) return false;
  state.tailLength = length;
  state.last = p;
  state.logUnit = unit;
  state.pending = CopyLogRecord{};
  return true;
}

bool Continues(const CopyLogRecord& pending, const CopyLogRecord& r) {
  if (pending.kind != CopyLogKind::kRange || pending.end == 0) return false;
  if (pending.status != r.status || pending.segmentStart != r.segmentStart || pending.segmentEnd != r.segmentEnd ||
      pending.runReverse != r.runReverse || pending.reverse != r.reverse)
    return false;
  return r.reverse ? r.end == pending.start : r.start == pending.end;
}

}  // namespace

bool CopyLogBegin(CopyLogState& state) {
  state.pending = state.last = CopyLogRecord{};
  state.tailLength = 0;
  state.synced = false;
  if (!Open(state)) return true;
  const int64_t here = DosSeekIfOpen(uint16_t(state.handle), kDosSeekCurrent, 0);
  if (here < 0) return false;
  state.committedEnd = here;
  return true;
}

bool CopyLogWrite(CopyLogState& state) {
  switch (state.pending.kind) {
    case CopyLogKind::kNone: return true;
    case CopyLogKind::kStart:
    case CopyLogKind::kStop: return WriteMark(state);
    case CopyLogKind::kRange: return WriteRange(state);
  }
  return true;
}

bool CopyLogAddRange(CopyLogState& state, const CopyLogRecord& record, bool noMerge, bool flush) {
  if (!Open(state)) return true;
  if (record.kind == CopyLogKind::kRange && !noMerge && Continues(state.pending, record)) {
    state.pending.start = std::min(state.pending.start, record.start);
    state.pending.end = std::max(state.pending.end, record.end);
  } else {
    if (!CopyLogWrite(state)) return false;
    if (record.kind == CopyLogKind::kNone) return true;
    if (record.kind == CopyLogKind::kRange && record.status == kFsSkipped && !state.logSkipped) return true;
    state.pending = record;
  }
  const CopyLogRecord& p = state.pending;
  const bool mark = p.kind == CopyLogKind::kStart || p.kind == CopyLogKind::kStop;
  const bool full = p.kind == CopyLogKind::kRange && state.block > 0 && p.end - p.start >= state.block &&
                    SyncDue(state);
  return (flush || mark || full) ? CopyLogWrite(state) : true;
}

}  // namespace zova
