/*
 * Turns each event of a recovery run into part of a report row. RecoveryLogWriteAction drops what
 * the options exclude, extends or flushes the pending unreadable range, decides whether the event
 * continues the last row, and has an ActionRow collect the cells and write them together. A file's
 * row can grow over several calls: StartItem opens it, events add an action, and FinishedRow
 * closes it with status, byte count and digests. This rests on the state run.log carries between
 * calls (fileRowOpen, lastRowDirectory, directoryRowFresh, pendingError), so events must be logged
 * in the order they happen.
 */
#include <algorithm>
#include <string>

#include "base/crc.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_log_cells.h"

namespace zova {
namespace {

// How the path column of an action row reads.
enum class PathForm : uint8_t {
  kNone,
  kPlain,    // the relative path with the file name behind it
  kRel,      // the relative path up to its length
  kRelName,  // the same, followed by the entry's name
};

// These kinds become directory events whatever the caller passed, so they are also dropped when
// logDirectories is off, the run's end row included.
bool IsDirectoryKind(LogKind kind) {
  return kind == LogKind::kRunAborted || kind == LogKind::kRunCompleted || kind == LogKind::kDirectoryAborted ||
         kind == LogKind::kPathTooLong || kind == LogKind::kDirectoryStart || kind == LogKind::kDirectoryContext;
}

bool IsReadErrorKind(LogKind kind) { return kind == LogKind::kDeviceError || kind == LogKind::kOtherError; }

// Kinds 1 to 10 are handled alike: EventRow picks the wording from the status, not from the
// event's number.
bool IsEventKind(LogKind kind) { return kind >= LogKind::kEventFirst && kind <= LogKind::kEventLast; }

// Collects the cells of one event and writes them with a single Write. The cells hold pointers, so
// the texts behind them must live until then.
class ActionRow {
 public:
  ActionRow(RecoveryRun& run, bool fileEvent, bool newRow)
      : run_(run), csv_(run.log.csvMode), fileEvent_(fileEvent), newRow_(newRow) {}

  // The marker and the path that open a new CSV row.
  void Lead(const char* marker, PathForm path, const char16_t* name) {
    if (!csv_ || !newRow_) return;
    if (marker) cells_.Add(kCsvMarkerColumn).text = TextPtr(marker);
    if (path == PathForm::kPlain) {
      // The cell keeps only a pointer, so the joined path is held in a member until Write has run.
      plain_ = run_.wide.rel + run_.wide.name;
      cells_.Add(kCsvPathColumn).name = plain_.c_str();
    } else if (path != PathForm::kNone) {
      LogCell& c = cells_.Add(kCsvPathColumn);
      c.text = kLogTextRelPath;
      // Here name only tells whether there is one. The path column shows the entry's own name,
      // while the passed name goes into the action cell.
      if (path == PathForm::kRelName && name) c.name = run_.entry.name;
    }
  }
  LogCell& Action(const char* text, const char16_t* name = nullptr) {
    LogCell& c = cells_.Add(kActionColumn);
    c.text = TextPtr(text);
    c.name = name;
    return c;
  }
  LogCell& ActionFormat(const char* format, int64_t value, const char16_t* name) {
    LogCell& c = cells_.Add(kActionColumn);
    ArgRecord& a = cells_.Args();
    a.u64(uint64_t(value));
    c.format = format;
    c.args = &a;
    c.name = name;
    return c;
  }
  void Status(const char* text) { cells_.Add(kStatusColumn).text = TextPtr(text); }
  // The cell stores the record's address and is formatted in Write, so the caller fills args after
  // this returns, with a value that fits both formats. CSV gets the bare value, plain text a
  // labelled one.
  void StatusFormat(int32_t column, const char* csvFormat, const char* textFormat, ArgRecord*& args) {
    LogCell& c = cells_.Add(column);
    args = &cells_.Args();
    c.format = csv_ ? csvFormat : textFormat;
    c.args = args;
  }
  // "Skipped (BAD)" or "Skipped"; with an open file row of this file also
  // its status, which closes the row. True when the row closed.
  bool Skipped(const char16_t* name) {
    // A directory's skip must not close a file's row, nor take over its BAD mark, so both need a
    // file event as well as an open row.
    const bool fileRow = run_.log.fileRowOpen && fileEvent_;
    Action(fileRow && run_.hadErrors ? "Skipped (BAD)" : "Skipped", name);
    if (!fileRow) return false;
    if (csv_) Status("SKIP");
    run_.log.fileRowOpen = false;
    return true;
  }
  // A directory without a name shows its relative path, except on a new
  // CSV row, where the word stands alone.
  void Named(const char* withName, const char* alone, const char16_t* name) {
    if (name) {
      Action(withName, name);
    } else if (fileEvent_) {
      Action(alone);
    } else if (csv_ && newRow_) {
      Action(alone);
    } else {
      Action(withName, run_.wide.rel.c_str());
    }
  }
  void Write(bool endLine) {
    // Without cells nothing is written and the row state stays as it was, so the next NewRow
    // decides as if this event had not come.
    if (cells_.count() == 0) return;
    cells_.Write(run_, newRow_ || !csv_, endLine);
    run_.log.lastRowDirectory = !fileEvent_;
    run_.log.directoryRowFresh = false;
  }

  bool fileEvent() const { return fileEvent_; }
  bool csv() const { return csv_; }

 private:
  RecoveryRun& run_;
  bool csv_;
  bool fileEvent_;
  bool newRow_;
  LogCells cells_;
  std::u16string plain_;
};

// A file event after a directory row, or the reverse, needs a new row, and so does a directory
// event right after that directory's fresh row. Column 0 also starts one. A row that has reached
// kStatusColumn takes nothing more, except from the two finishing kinds.
bool NewRow(const RecoveryLogState& log, bool fileEvent, LogKind kind) {
  if (fileEvent == log.lastRowDirectory) return true;
  if (!fileEvent && log.lastRowDirectory && log.directoryRowFresh) return true;
  if (log.logColumn == 0) return true;
  return log.logColumn >= kStatusColumn && kind != LogKind::kFileFinished && kind != LogKind::kPartFinished;
}

// The events of the output prompts, by their answer.
void EventRow(RecoveryRun& run, ActionRow& row, const char16_t* name, int64_t position, int32_t status) {
  const RecoveryLogState& log = run.log;
  const PathForm path = row.fileEvent() ? PathForm::kPlain : PathForm::kRelName;
  switch (status) {
    case kLogStatusSplit:
      if (!log.logActions) return;
      row.Lead("ACT", PathForm::kNone, name);
      row.ActionFormat(name ? "Splitted @%I >" : "Splitted @%I", position, name);
      row.Write(false);
      return;
    case kLogStatusDestination:
      if (!log.logActions) return;
      row.Lead("ACT", PathForm::kNone, name);
      // Shows run.wide.root as it stands at this moment, not name, so the root has to be switched
      // before the event is logged.
      row.Action("*Destination >", run.wide.root.c_str());
      row.Write(true);
      return;
    case kLogStatusRename:
    case kLogStatusAutoRename:
      if (!log.logActions) return;
      row.Lead("ACT", path, name);
      row.Named("Renamed >", "Renamed", name);
      // A file's row stays open for the status that FinishedRow adds; a directory gets none, so
      // its row ends here.
      row.Write(!row.fileEvent());
      return;
    case kLogStatusMerge:
      if (!log.logActions) return;
      row.Lead("ACT", path, name);
      row.Named("Merged +", "Merged", name);
      row.Write(!row.fileEvent());
      return;
    case kLogStatusSkip: {
      // An open file row gets its skip even with logActions off, since it would otherwise be left
      // without an outcome.
      if (!log.fileRowOpen && !log.logActions) return;
      row.Lead("SKIP", path, name);
      const bool closed = row.Skipped(name);
      row.Write(closed || !row.fileEvent());
      return;
    }
    default:
      return;
  }
}

// Closes the open file row; without one it returns before touching the digests. Here position is
// the file's byte count, not an offset.
void FinishedRow(RecoveryRun& run, ActionRow& row, int64_t position) {
  RecoveryLogState& log = run.log;
  if (!log.fileRowOpen) return;
  row.Lead(nullptr, PathForm::kPlain, nullptr);
  const char* status = "OK";
  // When both are set, moveToBad wins over setHidden.
  if (run.hadErrors) status = run.moveToBad ? "ERR (>$Bad\\)" : run.setHidden ? "ERR (+Hidden)" : "ERR";
  row.Status(status);
  // Columns are filled without gaps: with logBytes off and only CRC-32 and SHA-256 on, these land
  // in kBytesColumn and kBytesColumn + 1.
  int32_t column = kBytesColumn;
  ArgRecord* args = nullptr;
  if (log.logBytes) {
    row.StatusFormat(column++, "%I", "Bytes: %-20I", args);
    args->u64(uint64_t(position));
  }
  RecoveryDigests& d = run.digests;
  if (d.crc32) {
    row.StatusFormat(column++, "%08X", "CRC-32: %08X", args);
    args->u32(Crc32End(d.crcState));
  }
  if (d.md5) {
    // The Final calls finish the hash state in place, so they may run only once per file. Clearing
    // fileRowOpen below makes a repeated kFileFinished return early.
    Md5Final(d.md5State);
    row.StatusFormat(column++, "%16cX", "MD5: %16cX", args);
    args->bytes(HashDigest(d.md5State), kMd5DigestSize);
  }
  if (d.sha1) {
    Sha1Final(d.sha1State);
    row.StatusFormat(column++, "%20cX", "SHA-1: %20cX", args);
    args->bytes(HashDigest(d.sha1State), kSha1DigestSize);
  }
  if (d.sha256) {
    Sha256Final(d.sha256State);
    row.StatusFormat(column++, "%32cX", "SHA-256: %32cX", args);
    args->bytes(HashDigest(d.sha256State), kSha256DigestSize);
  }
  log.fileRowOpen = false;
  row.Write(true);
}

// Joins ranges that touch or overlap. With position 4096, clean 512 and got 1024 the range is 4608
// to 5120; a next one from 5120 to 5632 touches it, and the length grows from 512 to 1024. Only
// the upper end is compared, so ranges are expected in ascending order.
void MergeErrorRange(RecoveryRun& run, LogKind kind, int64_t clean, int64_t got, int64_t position, int32_t status) {
  PendingErrorRange& p = run.log.pendingError;
  const int64_t start = position + clean;
  const int64_t end = position + got;
  if (p.kind != 0 && start <= p.start + p.length) {
    p.length = std::max(p.length, end - p.start);
    return;
  }
  // The old range must go out before p is overwritten, or it would be missing from the report.
  RecoveryLogFlushErrorPositions(run);
  p = PendingErrorRange{int32_t(kind), status, start, end - start};
}

// The flags change only if the item's row was written; otherwise later events still see the
// previous row's state.
void StartItem(RecoveryRun& run, bool fileEvent) {
  RecoveryLogState& log = run.log;
  if (!log.itemRows || !RecoveryLogTimesAndSize(run, true)) return;
  log.fileRowOpen = fileEvent;
  log.lastRowDirectory = !fileEvent;
  log.directoryRowFresh = !fileEvent;
}

}  // namespace

void RecoveryLogWriteAction(RecoveryRun& run, bool fileEvent, LogKind kind, const char16_t* name, int64_t clean,
                            int64_t got, int64_t position, int32_t status) {
  RecoveryLogState& log = run.log;
  if (IsDirectoryKind(kind)) fileEvent = false;
  if (run.counting || run.listMode || !run.options || !run.options->createReport) return;
  if (!fileEvent && !log.logDirectories) return;
  // A range grows only while kind and status repeat. Anything else, such as the next kFileStart,
  // writes it first, so it stays ahead of the next file's row.
  if (log.pendingError.kind != 0 && (int32_t(kind) != log.pendingError.kind || status != log.pendingError.status))
    RecoveryLogFlushErrorPositions(run);
  if (kind == LogKind::kFileStart || kind == LogKind::kDirectoryStart) return StartItem(run, fileEvent);
  // Statuses 2 to 4 get no action row: their range is collected, or dropped when error positions
  // are not logged. Status 1 goes on to the skip row below.
  if (IsReadErrorKind(kind) && status >= kLogStatusIgnore && status <= 4) {
    if (log.logErrorPositions) MergeErrorRange(run, kind, clean, got, position, status);
    return;
  }
  bool newRow = NewRow(log, fileEvent, kind);
  // A negative position asks for the item's times and size first, and the failure text then
  // continues that row. The call stands last in the condition because it writes.
  if (kind == LogKind::kOpenError && position < 0 && RecoveryLogTimesAndSize(run, true)) newRow = false;
  // A new destination gets its own row even in the middle of a file's, so that in CSV it carries
  // the ACT marker.
  if (IsEventKind(kind) && status == kLogStatusDestination) newRow = true;
  ActionRow row(run, fileEvent, newRow);
  if (IsEventKind(kind)) return EventRow(run, row, name, position, status);
  switch (kind) {
    case LogKind::kDeviceError:
    case LogKind::kOtherError:
    case LogKind::kMenuSkip: {
      if (IsReadErrorKind(kind) && status != kLogStatusReadSkip) return;
      if (!log.fileRowOpen && !log.logActions) return;
      row.Lead("SKIP", PathForm::kNone, nullptr);
      // Skipped is evaluated before Write starts, so its cells are in place; the line ends only if
      // it closed a file row.
      row.Write(row.Skipped(nullptr));
      return;
    }
    case LogKind::kOpenError:
      if (status == -1 || status == 0 || !log.logActions) return;
      row.Lead("SKIP", PathForm::kNone, nullptr);
      row.Action("Fail to open. Skipped");
      if (row.csv()) row.Status("SKIP");
      log.fileRowOpen = false;
      row.Write(true);
      return;
    case LogKind::kPathTooLong:
      if (!log.fileRowOpen && !log.logActions) return;
      row.Lead("SKIP", PathForm::kRelName, name);
      row.Action("Error: path is too long. Skipped");
      row.Write(true);
      return;
    case LogKind::kRunAborted:
    case LogKind::kRunCompleted:
      if (!log.logActions) return;
      row.Lead(kind == LogKind::kRunAborted ? "ABRT" : "END", PathForm::kNone, nullptr);
      row.Action(kind == LogKind::kRunAborted ? "Aborted."
                 : RecoveryRunLostItems(run) ? "Incomplete: items could not be read or opened."
                                             : "Completed.");
      row.Write(true);
      return;
    case LogKind::kFileFinished:
      return FinishedRow(run, row, position);
    // The line ends but fileRowOpen stays set, so a later kFileFinished can still write the file's
    // status and digests.
    case LogKind::kPartFinished: {
      if (!log.fileRowOpen || !log.logActions) return;
      row.Lead("ACT", PathForm::kPlain, nullptr);
      row.Action(name ? "Splitted >" : "Splitted", name);
      ArgRecord* args = nullptr;
      row.StatusFormat(kStatusColumn, "SPLIT %I", "SPLIT %I", args);
      args->u64(uint64_t(position));
      row.Write(true);
      return;
    }
    case LogKind::kDirectoryAborted:
      if (!log.logActions) return;
      row.Lead("ABRT", PathForm::kRelName, name);
      row.Action(name ? "Aborted x" : "Aborted directory", name);
      row.Write(true);
      return;
    case LogKind::kDirectoryContext:
      // Needed only in CSV, and not right after the directory's own row, which has just named it.
      // On a continued row Lead adds no cells, so Write does nothing.
      if (!log.csvMode || !log.logActions || log.directoryRowFresh) return;
      row.Lead("ACT", PathForm::kRel, nullptr);
      row.Write(false);
      return;
    default:
      return;
  }
}

// Ignores logActions and logDirectories, but still writes nothing while counting or listing, or
// without a report.
void RecoveryLogUnreadItem(RecoveryRun& run, const UnreadItem& item) {
  RecoveryLogState& log = run.log;
  if (run.counting || run.listMode || !run.options || !run.options->createReport) return;
  RecoveryLogFlushErrorPositions(run);
  const std::string text = std::string("Not read (") + UnreadItemReason(item) + (log.csvMode ? ")" : "):");
  // Points into text, which therefore has to outlive cells.Write.
  const TextArg action = TextPtr(text.c_str());
  LogCells cells;
  if (log.csvMode) {
    cells.Add(kCsvMarkerColumn).text = TextPtr("ERR");
    cells.Add(kCsvPathColumn).name = item.name.c_str();
    cells.Add(kActionColumn).text = action;
    cells.Add(kStatusColumn).text = TextPtr("ERR");
  } else {
    LogCell& c = cells.Add(kActionColumn);
    c.text = action;
    c.name = item.name.c_str();
  }
  cells.Write(run, true, true);
  // This row has interrupted any open file row, so a later kFileFinished finds none to close.
  log.fileRowOpen = false;
}

// One nonzero count is enough, and bad files or streams that were skipped count as lost too.
// Without options only the totals decide.
bool RecoveryRunLostItems(const RecoveryRun& run) {
  const RecoveryRunTotals& t = run.totals;
  const bool excluded = run.options && (run.options->excluded.dirsFailed || run.options->excluded.filesFailed);
  return excluded || t.filesFailedOpen || t.streamsFailedOpen || t.unreadRecords || t.incompleteDirectories ||
         t.badFilesSkipped || t.badStreamsSkipped;
}

}  // namespace zova
