/*
 * Builds the cells of three kinds of rows and hands them to the line writer: the item's times,
 * size, flags and path, a pending range of read errors, and the CSV header. The item row is left
 * open so that its action and status can follow on it, while the other two are closed at once.
 * Column numbers must agree between header and rows.
 */
#include "base/datetime.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_log_cells.h"
#include "recovery/recovery_volume.h"

namespace zova {
namespace {

constexpr uint32_t kAttrDirectory = 0x10;
constexpr char kNoTime[] = "---------- --:--:--.---";
constexpr char kTimeFormat[] = "%04.4hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu";

// The cell points to an ArgRecord inside cells, so cells has to live until Write has formatted it.
void AddTime(LogCells& cells, int32_t column, int64_t fileTime) {
  LogCell& c = cells.Add(column);
  // Zero means no time; the dashes are 23 characters wide like a real time, which keeps text
  // columns aligned.
  if (fileTime == 0) {
    c.text = TextPtr(kNoTime);
    return;
  }
  DateTimeRec t;
  FileTimeToDateTime(&t, uint64_t(fileTime));
  ArgRecord& a = cells.Args();
  a.u16(t.year).u16(t.month).u16(t.day).u16(t.hour).u16(t.minute).u16(t.second).u16(t.fraction);
  c.format = kTimeFormat;
  c.args = &a;
}

}  // namespace

bool RecoveryLogTimesAndSize(RecoveryRun& run, bool withName) {
  const RecoveryLogState& log = run.log;
  if (!log.itemRows) return false;
  const ItemFileRecord& e = run.entry;
  const bool directory = e.attributes & kAttrDirectory;
  // A directory gets a row only when both settings ask for it; false tells the caller that no row
  // was started.
  if (directory && !(log.logDirectories && run.options->dirsWithoutFiles)) return false;
  LogCells cells;
  int32_t column = log.csvMode ? kCsvFirstItemColumn : 0;
  // The CSV header always has four time columns.
  if (run.options->createReport || log.csvMode) {
    // In CSV mode the times take columns 1 to 4, so size, flags and path land on 5, 6 and 7, the
    // last being kCsvPathColumn.
    for (const int64_t t : {e.created, e.modified, e.accessed, e.changed}) AddTime(cells, column++, t);
  } else {
    AddTime(cells, column++, e.modified);
  }
  LogCell& size = cells.Add(column++);
  if (directory) {
    size.text = TextPtr(log.csvMode ? "<DIR>" : "<DIR>               ");
  } else {
    ArgRecord& a = cells.Args();
    a.u64(uint64_t(e.size));
    size.format = log.csvMode ? "%I" : "%20.20I";
    size.args = &a;
  }
  LogCell& flags = cells.Add(column++);
  // Without a volume the cell stays empty but still holds its column.
  if (run.volume) {
    ArgRecord& a = cells.Args();
    flags.format = run.volume->StateGlyphs(e.attributes, e.displayFlags, a);
    flags.args = &a;
  }
  LogCell& path = cells.Add(column);
  path.text = kLogTextRelPath;
  if (withName) path.name = e.name;
  cells.Write(run, true, false);
  return true;
}

void RecoveryLogFlushErrorPositions(RecoveryRun& run) {
  RecoveryLogState& log = run.log;
  PendingErrorRange& p = log.pendingError;
  if (!log.logErrorPositions || p.kind == 0) return;
  const bool device = p.kind == int32_t(LogKind::kDeviceError);
  const char* format = p.status == kLogStatusIgnore
                           ? (device ? "I/O error @%I, bytes: %I" : "FS error @%I, bytes: %I")
                           : (device ? "I/O error @%I, bytes: %I. File is hidden" : "FS error @%I, bytes: %I. File is hidden");
  LogCells cells;
  if (log.csvMode) cells.Add(kCsvMarkerColumn).text = TextPtr("I/O");
  LogCell& c = cells.Add(kActionColumn);
  ArgRecord& a = cells.Args();
  a.u64(uint64_t(p.start)).u64(uint64_t(p.length));
  c.format = format;
  c.args = &a;
  // The numbers are already in the arguments, so the range can be cleared first; a flush reached
  // during the write then finds nothing pending.
  p = PendingErrorRange{};
  cells.Write(run, true, true);
}

void RecoveryCsvWriteHeader(RecoveryRun& run) {
  const RecoveryLogState& log = run.log;
  if (!log.csvMode) return;
  LogCells cells;
  int32_t column = 0;
  for (const char* name : {"LOG", "CREATION TIME", "WRITE TIME", "ACCESS TIME", "CHANGE TIME", "SIZE", "FLAGS",
                           "PATH NAME", "ACTION", "STATUS"})
    cells.Add(column++).text = TextPtr(name);
  const RecoveryDigests& d = run.digests;
  // Optional columns close up: with bytes off and only CRC-32 on, CRC-32 is column 10. At most 10
  // + 5 = 15 cells arise, within LogCells::kMax.
  const std::pair<bool, const char*> optional[] = {
      {log.logBytes, "BYTES"}, {d.crc32, "CRC-32"}, {d.md5, "MD5"}, {d.sha1, "SHA-1"}, {d.sha256, "SHA-256"}};
  for (const auto& [on, name] : optional)
    if (on) cells.Add(column++).text = TextPtr(name);
  cells.Write(run, true, true);
}

}  // namespace zova
