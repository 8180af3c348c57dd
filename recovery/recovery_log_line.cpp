/*
 * Lays the cells of a log row out as one line of UTF-16 text and writes it to the list file, as
 * UTF-8 or as plain UTF-16. The position in the row lives in run.log (logColumn, columnFilled), so
 * a row may be built by several calls and a later call continues where the last one stopped. Names
 * and paths from the disk are escaped before they join the line. A failed write puts one question
 * to the user and can lead to the action menu.
 */
#include <string>

#include "base/dos_file.h"
#include "base/utf.h"
#include "recovery/recovery_actions.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_messages.h"

namespace zova {
namespace {

// Limits of one call's line, in UTF-16 units: cells stop at kCellStop,
// padding at kPadStop, contents at kContentStop.
constexpr size_t kCellStop = 1038;
constexpr size_t kPadStop = 1037;
constexpr size_t kContentStop = 1023;
// 447 + one blank + 63 = 511, so own text followed by a format takes no more than kOwnText.
constexpr int32_t kOwnTextBeforeFormat = 447;
constexpr int32_t kOwnText = 511;
constexpr int32_t kFormatAfterText = 63;
// 3 x 1039: a UTF-16 unit needs at most three bytes in UTF-8.
constexpr int32_t kUtf8LineBytes = 3117;
constexpr int32_t kTextActionColumn = 1;
constexpr int32_t kCsvActionColumn = 8;
constexpr int32_t kCsvStatusColumn = 9;

constexpr char16_t kLineEnd[] = u"\r\n";
constexpr char16_t kJoin[] = u" = ";

const char16_t* Separator(const RecoveryLogState& log) { return log.csvMode ? u"\t" : u"  "; }

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void AppendLimited(std::u16string& line, const char16_t* text, size_t length) {
  const size_t room = line.size() < kContentStop ? kContentStop - line.size() : 0;
  line.append(text, std::min(length, room));
}

// With a positive limit the name need not end in a zero; with 0 or less the terminator alone ends
// it.
size_t NameLength(const char16_t* name, int32_t limit) {
  size_t n = 0;
  while (name[n] && (limit <= 0 || n < size_t(limit))) ++n;
  return n;
}

void AppendContent(RecoveryRun& run, std::u16string& line, const LogCell& cell) {
  RecoveryLogState& log = run.log;
  // kLogTextRelPath is a marker, not a text to copy: it stands for run.wide.rel, added further
  // down.
  const bool ownText = cell.text != 0 && cell.text != kLogTextRelPath;
  if (cell.text || cell.format || cell.name) {
    // The column already holds something from an earlier call, so the two are joined, as in
    // "Renamed > b.txt = Splitted > b.txt.002".
    if (log.columnFilled) line += kJoin;
    log.columnFilled = true;
  }
  char16_t buffer[kOwnText + 1];
  if (ownText) {
    const int32_t n = TextCopyWide(buffer, cell.text, cell.format ? kOwnTextBeforeFormat : kOwnText);
    AppendLimited(line, buffer, size_t(n));
  }
  if (cell.format) {
    if (ownText) line += u' ';
    ArgRecord none;
    const int32_t n = FormatWide(buffer, cell.format, cell.args ? *cell.args : none, ownText ? kFormatAfterText : kOwnText);
    AppendLimited(line, buffer, size_t(n));
  }
  // Escaping starts here, so it covers the path and the name but not the fixed text before them.
  const size_t diskText = line.size();
  if (cell.text == kLogTextRelPath) AppendLimited(line, run.wide.rel.data(), run.wide.rel.size());
  if (cell.name) {
    if (ownText || cell.format) line += u' ';
    AppendLimited(line, cell.name, NameLength(cell.name, cell.nameLimit));
  }
  if (line.size() > diskText) RecoveryLogEscape(line.data() + diskText, int32_t(line.size() - diskText), log.csvMode);
}

bool WriteLineBytes(const RecoveryLogState& log, const std::u16string& line) {
  std::string bytes;
  if (log.utf8Output) {
    bytes.resize(kUtf8LineBytes + 1);
    bytes.resize(size_t(WideToUtf8(line.data(), bytes.data(), int(line.size()), kUtf8LineBytes)));
  } else {
    for (const char16_t u : line) {
      // Low byte first, whatever the byte order of char16_t in memory.
      bytes += char(u & 0xFF);
      bytes += char(u >> 8);
    }
  }
  uint32_t written = 0;
  // A full disk can show as a successful DOS write of fewer bytes, so a short count is a failure
  // too.
  return DosWriteHandle(log.listFile, bytes.data(), uint32_t(bytes.size()), &written) && written == bytes.size();
}

}  // namespace

bool RecoveryLogWriteText(const RecoveryLogState& log, const std::u16string& line) {
  return line.empty() || WriteLineBytes(log, line);
}

// Replaces in place, unit for unit, so the length and the caller's limits still hold.
void RecoveryLogEscape(char16_t* text, int32_t length, bool csv) {
  for (int32_t i = 0; i < length; ++i)
    if (IsControl(text[i]) || (csv && text[i] == u'"')) text[i] = u'_';
}

void RecoveryLogWriteLine(RecoveryRun& run, bool newLine, bool endLine, const LogCell* cells, int32_t count) {
  RecoveryLogState& log = run.log;
  const char16_t* separator = Separator(log);
  std::u16string line;
  for (int32_t i = 0; i < count && line.size() < kCellStop; ++i) {
    int32_t column = cells[i].column;
    // A row only grows to the right: a cell left of the current column has to start a new line.
    bool needNewLine = (i == 0 && newLine) || column < log.logColumn;
    if (!log.csvMode && (column == kCsvActionColumn || column == kCsvStatusColumn)) {
      column = kTextActionColumn;
      needNewLine = true;
    }
    if (needNewLine && log.logColumn > 0) {
      line += kLineEnd;
      log.logColumn = 0;
      log.columnFilled = false;
    }
    // After a path in column 7, a status cell for column 9 adds two separators and leaves the
    // action column empty.
    while (log.logColumn < column && line.size() < kPadStop) {
      line += separator;
      ++log.logColumn;
      log.columnFilled = false;
    }
    if (line.size() < kContentStop) AppendContent(run, line, cells[i]);
    // The separator is written ahead, so the next column needs no padding. It also means that a
    // second cell for the same column in one call starts a new line; joining happens between
    // calls.
    if (i + 1 < count) {
      line += separator;
      ++log.logColumn;
      log.columnFilled = false;
    }
  }
  if (endLine) {
    line += kLineEnd;
    log.logColumn = 0;
    log.columnFilled = false;
  }
  // The column state has moved on by now even if nothing is written.
  if (line.empty() || log.listFile == kNoRecoveryFile) return;
  if (WriteLineBytes(log, line)) {
    log.writeFailing = false;
    return;
  }
  // Asked once while the writes fail: a full disk would otherwise ask at
  // every line. The lines are lost until a write goes through again.
  if (log.writeFailing) return;
  // Set before the question, so that a log write made while it is open does not ask again.
  log.writeFailing = true;
  if (RecoveryMessage(kMsgCouldNotWriteTo, log.listPath, RecoveryButtons::kOkCancel) != kRecoveryAnswerOk)
    RecoveryLogWriteFailed(run);
}

void RecoveryLogTextLine(RecoveryRun& run, TextArg text, const char16_t* name) {
  LogCell cell;
  cell.text = text;
  cell.name = name;
  RecoveryLogWriteLine(run, true, true, &cell, 1);
}

// The menu's outcome is read from run.aborted; true means the run is to stop.
bool RecoveryLogWriteFailed(RecoveryRun& run) {
  RecoveryActionMenu(run, ActionMenuRequest{});
  return run.aborted;
}

}  // namespace zova
