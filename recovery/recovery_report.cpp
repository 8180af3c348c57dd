/*
 * Creates the text file of a recovery report or file list, writes its header and closing totals,
 * and closes it. RecoveryReportBegin repeats the dialog until a file is created and its header
 * written; RecoveryReportEnd logs how the run ended, adds the totals and closes. The file list
 * goes from RecoverFileListOpen to RecoveryFileListEnd, which leaves the handle open for
 * RecoveryListClose. The state between them is run.log: listFile holds the handle, and
 * kNoRecoveryFile there makes the closing functions do nothing.
 */
#include "recovery/recovery_report.h"

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "device/info_text.h"
#include "recovery/recovery_asker.h"
#include "base/default_dir.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_figures.h"
#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_partition_row.h"
#include "recovery/recovery_same_disk.h"
#include "recovery/recovery_selection_text.h"
#include "volume/fs_volume.h"
#include "volume/reader.h"

namespace zova {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr size_t kDestinationTextUnits = 1000;
constexpr size_t kLabelUnits = 511;

std::u16string Bytes(int64_t bytes) { return RecoveryBytesText(bytes, "%I (%IV)"); }

std::u16string WithStreams(int32_t files, int32_t withStreams) {
  bool plus = false;
  return RecoveryWithStreamsText(files, withStreams, plus);
}

// The directory part of a DOS path ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  // "C:\out\a.txt" gives "C:\out\" and "C:a.txt" gives "C:", since the separator found is kept.
  const size_t cut = path.find_last_of("\\:/");
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut + 1);
}

void UseHandle(RecoveryRun& run, uint16_t handle, const std::u16string& path) {
  // SetReportLog and SetListLog replace the whole log state, so the handle has to be stored after
  // them or it would be lost.
  run.log.listFile = handle;
  WStrLCopy(run.log.listPath, path.c_str(), kRecoveryPathUnits);
}

// A header line: the label and its space (also with no text after it),
// then the text; the text is the disk's or the user's and keeps to its line.
bool Line(RecoveryRun& run, TextArg label, std::u16string text = u"") {
  // A label of 0 adds neither text nor space, so Line(run, 0) writes an empty line.
  std::u16string line = label ? RecoveryMessageText(label) + u' ' : u"";
  // Only the text is escaped, before the line end is added, so the closing CR LF stays a real one.
  RecoveryLogEscape(text.data(), int32_t(text.size()), false);
  line += text;
  line += u"\r\n";
  return RecoveryLogWriteText(run.log, line);
}

bool FilterLines(RecoveryRun& run) {
  const RecoveryOptions& o = *run.options;
  // Each filter that is on adds one line; once a write fails, ok stays false and the rest are not
  // tried.
  bool ok = true;
  if (o.nameFilter) ok = ok && Line(run, kMsgNames, o.nameFilter);
  if (o.sizeFilterOn) {
    ArgRecord a;
    a.u64(uint64_t(o.minSize)).u64(uint64_t(o.maxSize));
    ok = ok && Line(run, kMsgSizes, RecoveryFormatText("%I - %I", a));
  }
  if (o.dateFilterOn) ok = ok && Line(run, kMsgModifiedRange, RecoveryDateRangeText(o.modifiedFrom, o.modifiedTo));
  if (o.idFilterOn) {
    ArgRecord a;
    a.u64(uint64_t(o.minId)).u64(uint64_t(o.maxId));
    ok = ok && Line(run, TextPtr("ID"), RecoveryFormatText("%I - %I", a));
  }
  return ok;
}

// The scope, the source and the categories, shared by report and list.
bool SelectionLines(RecoveryRun& run) {
  const RecoveryOptions& o = *run.options;
  char16_t scope[kGlyphTextUnits + 1] = {};
  RecoverScopeText(o, scope, int32_t(kGlyphTextUnits));
  // The chain stops at the first failed write, which RecoveryReportHeader passes on as a failed
  // header.
  return Line(run, 0) && Line(run, 0, scope) && Line(run, 0, RecoverSourcePathText(o)) &&
         Line(run, 0) && Line(run, kMsgOptionsLine, RecoveryOptionsText(o)) &&
         Line(run, kMsgFileCategories, RecoveryCategoryGlyphs(o.selection)) &&
         Line(run, kMsgExcludedCategories, RecoveryExcludedCategories(o.selection, o.present)) && FilterLines(run);
}

bool VolumeLines(RecoveryRun& run) {
  FsVolume* volume = run.options->volume;
  DeviceObject* device = run.volume ? run.volume->Device() : nullptr;
  // Having nothing to describe is no failure, so the header goes on; the block size is a divisor
  // below.
  if (!volume || !device || device->blockSize == 0) return true;
  const ByteSpan extent = VfsReaderVolumeExtent(*volume, false);
  std::u16string row;
  // A row from the partition look-up stands in for both the extent and the label lines.
  if (RecoveryPartitionRow(*device, extent.start, extent.size, row)) return Line(run, 0, row);
  const int64_t bs = device->blockSize;
  // Rounds down for negative starts too, where plain division rounds towards zero: with 512-byte
  // blocks a start of -1 gives -((1 + 511) / 512) = -1, and -513 gives -2.
  const int64_t first = extent.start >= 0 ? extent.start / bs : -((-extent.start + bs - 1) / bs);
  ArgRecord a;
  a.u64(uint64_t(first)).u64(uint64_t(extent.size / bs));
  const std::u16string label(volume->volumeLongName, WStrLenMax(volume->volumeLongName, int(kLabelUnits)));
  return Line(run, 0, RecoveryFormatMessage(kMsgReportVolumeExtent, a)) && Line(run, kMsgReportLabel, label);
}

void SetReportLog(RecoveryRun& run, const RecoveryReportParams& p) {
  RecoveryLogState& log = run.log;
  log = RecoveryLogState{};
  log.itemRows = log.logBytes = run.options->createReport != 0;
  log.logDirectories = p.logDirectories;
  log.logActions = p.logActions;
  log.csvMode = p.csv;
  log.logErrorPositions = p.errorPositions;
  run.digests.crc32 = p.crc32;
  run.digests.md5 = p.md5;
  run.digests.sha1 = p.sha1;
  run.digests.sha256 = p.sha256;
}

void SetListLog(RecoveryRun& run) {
  // A file list takes nothing from the report parameters: these three settings are fixed and the
  // others keep their defaults.
  run.log = RecoveryLogState{};
  run.log.itemRows = run.log.logDirectories = run.log.logActions = true;
}

void TotalsRow(std::vector<std::u16string>& values, TextArg label, const std::u16string& value) {
  values.push_back(RecoveryMessageText(label) + u" " + value);
}

TextArg Totals(RecoveryTotalsLabel label) { return TextArg(kMsgReportIncompleteDirectories + label); }

void WriteCells(RecoveryRun& run, const std::vector<std::u16string>& values) {
  // The first cell stays empty, so two values make three cells and start in the second.
  std::vector<LogCell> cells(values.size() + 1);
  for (size_t i = 0; i < values.size(); ++i) cells[i + 1].name = values[i].c_str();
  RecoveryLogWriteLine(run, true, true, cells.data(), int32_t(cells.size()));
}

}  // namespace

RecoveryReportParams& RecoveryReportParamsInForce() {
  // One object for the process, so the choices of one report are the dialog's starting values for
  // the next; RecoveryReportBegin resets the path alone.
  static RecoveryReportParams params;
  return params;
}

// refused separates a destination turned down, by the same-disk test or by the user, from a create
// that failed; both return kNoRecoveryFile. On success the caller owns the handle, which
// RecoveryListClose closes once it is stored in the log.
uint16_t RecoverCreateListFile(RecoveryRun& run, const std::u16string& path, bool& refused) {
  refused = false;
  const std::string narrow = RecoverOemPath(path);
  // Tested before anything is created, since a file written to the source disk could overwrite
  // data still to be recovered. Without a volume there is nothing to compare.
  if (run.volume && RecoverDestinationOnSource(run.volume->Device(), DirectoryOf(narrow))) {
    RecoveryMessage(kMsgDifferentDiskWhy, path.c_str(), RecoveryButtons::kOk);
    refused = true;
    return kNoRecoveryFile;
  }
  // Create-new fails on an existing file, so nothing is truncated before the user says yes; only
  // then does the second open allow it.
  int handle = DosExtendedOpen(narrow.c_str(), kDosModeReadWrite, kDosActionCreateNew, 0, DosLfnFlags, nullptr);
  if (handle == kDosNoHandle && DosLastError == kDosErrFileExists) {
    if (RecoveryQuestion(kMsgOverwrite, path.c_str(), 0) != kRecoveryAnswerYes) {
      refused = true;
      return kNoRecoveryFile;
    }
    handle = DosExtendedOpen(narrow.c_str(), kDosModeReadWrite, kDosActionCreateOrTruncate, 0, DosLfnFlags, nullptr);
  }
  if (handle == kDosNoHandle) {
    RecoveryMessage(kMsgCouldNotCreate, path.c_str(), RecoveryButtons::kOk);
    return kNoRecoveryFile;
  }
  return uint16_t(handle);
}

bool RecoveryReportBegin(RecoveryRun& run) {
  RecoveryReportParams& params = RecoveryReportParamsInForce();
  RecoveryFrontHooks* ui = RecoveryFrontHooksInstalled();
  params.path = DefaultDirPlace(kDefaultReportName);
  for (;;) {
    if (!ui || !ui->ReportParamsDialog(params)) return false;
    if (params.path.empty()) params.path = DefaultDirPlace(kDefaultReportName);
    DefaultDirRemember(params.path.c_str());
    bool refused = false;
    const uint16_t handle = RecoverCreateListFile(run, params.path, refused);
    // Turned down or failed, the dialog comes back either way; leaving without a report takes a
    // cancel.
    if (handle == kNoRecoveryFile) continue;
    SetReportLog(run, params);
    UseHandle(run, handle, params.path);
    if (RecoveryReportHeader(run)) return true;
    RecoveryMessage(kMsgCouldNotWriteTo, params.path.c_str(), RecoveryButtons::kOk);
    // The handle is released before the next round. The file itself remains, so the same path then
    // leads to the overwrite question.
    RecoveryListClose(run);
  }
}

bool RecoveryReportHeader(RecoveryRun& run) {
  DeviceObject* device = run.volume ? run.volume->Device() : nullptr;
  if (!Line(run, kMsgReportSource)) return false;
  if (device && !DevInfoText(run.log.listFile, *device, kLineEnd, !run.log.utf8Output)) return false;
  if (!Line(run, 0) || !Line(run, kMsgReportSourceVolume) || !VolumeLines(run) || !SelectionLines(run)) return false;
  const std::u16string root = run.wide.root.substr(0, kDestinationTextUnits);
  if (!Line(run, 0) || !Line(run, kMsgReportDestination) || !Line(run, 0, root) || !Line(run, 0))
    return false;
  run.log.logColumn = 0;
  RecoveryCsvWriteHeader(run);
  return true;
}

void RecoveryReportEnd(RecoveryRun& run) {
  if (run.log.listFile == kNoRecoveryFile) return;
  // A run that completed but has aborted set gets neither line, only the totals.
  if (!run.completed) {
    RecoveryLogWriteAction(run, false, LogKind::kRunAborted, nullptr, 0, 0, 0, 0);
  } else if (!run.aborted) {
    RecoveryLogWriteAction(run, false, LogKind::kRunCompleted, nullptr, 0, 0, 0, 0);
  }
  RecoveryReportTotals(run);
  RecoveryListClose(run);
}

void RecoveryReportTotals(RecoveryRun& run) {
  const RecoveryRunTotals& t = run.totals;
  const RecoveryPrecount& p = run.precount;
  const ExcludedCounters& x = run.options->excluded;
  std::vector<std::u16string> rows;
  if (p.valid && (p.files || p.directories)) {
    TotalsRow(rows, kMsgReportSourceDirectories, RecoveryCountText(p.directories));
    TotalsRow(rows, kMsgReportSourceFiles, RecoveryCountText(p.files));
    TotalsRow(rows, kMsgReportSourceVolumeSize, Bytes(p.totalBytes));
  }
  if (x.dirs || x.files) TotalsRow(rows, kMsgExcludedDirsFiles, RecoveryPairText(x.dirs, x.files, "%l/%l"));
  if (x.dirsFailed || x.filesFailed || t.filesFailedOpen)
    TotalsRow(rows, kMsgFailureOpeningDirsFiles,
              RecoveryPairText(x.dirsFailed, x.filesFailed + t.filesFailedOpen, "%l/%l"));
  if (t.unreadRecords > 0) TotalsRow(rows, kMsgRecordsNotRead, RecoveryCountText(int32_t(t.unreadRecords)));
  TotalsRow(rows, Totals(kTotalsIncomplete), RecoveryCountText(t.incompleteDirectories));
  TotalsRow(rows, Totals(kTotalsDirectoriesSkipped), RecoveryCountText(t.directoriesSkipped));
  TotalsRow(rows, Totals(kTotalsFilesSkipped), WithStreams(t.filesSkipped, t.streamsSkipped));
  TotalsRow(rows, Totals(kTotalsBadFilesSkipped), WithStreams(t.badFilesSkipped, t.badStreamsSkipped));
  TotalsRow(rows, Totals(kTotalsBadFilesRecovered), WithStreams(t.badFilesRecovered, t.badStreamsRecovered));
  // With 100 processed, 5 skipped and 2 bad ones skipped this gives 93; bad files that were
  // recovered are not taken off.
  const int32_t recovered = t.filesProcessed - t.filesSkipped - t.badFilesSkipped;
  const int32_t withStreams = t.streamsProcessed;  // the streams written
  TotalsRow(rows, Totals(kTotalsFilesRecovered), WithStreams(recovered, withStreams));
  TotalsRow(rows, Totals(kTotalsVolumeRecovered), Bytes(t.bytesRecovered));
  WriteCells(run, rows);
}

bool RecoverFileListOpen(RecoveryRun& run) {
  RecoveryFrontHooks* ui = RecoveryFrontHooksInstalled();
  std::u16string path = DefaultDirPlace(kDefaultListName);
  for (;;) {
    if (!ui || !ui->SaveListDialog(kMsgSaveFileList, path)) return false;
    DefaultDirRemember(path.c_str());
    bool refused = false;
    const uint16_t handle = RecoverCreateListFile(run, path, refused);
    if (handle == kNoRecoveryFile) {
      // A refusal returns to the dialog; a failed create, already reported to the user, ends the
      // attempt, unlike in RecoveryReportBegin.
      if (refused) continue;
      return false;
    }
    SetListLog(run);
    UseHandle(run, handle, path);
    return true;
  }
}

void RecoveryFileListEnd(RecoveryRun& run) {
  if (run.log.listFile == kNoRecoveryFile) return;
  // Written ahead of the totals, which may then cover only part of the selection.
  if (!run.completed || run.aborted) {
    Line(run, 0);
    Line(run, kMsgListAborted);
  }
  SelectionLines(run);
  Line(run, 0);
  std::vector<std::u16string> rows;
  TotalsRow(rows, kMsgTotalDirectories, RecoveryCountText(run.precount.directories));
  TotalsRow(rows, kMsgTotalFiles, RecoveryCountText(run.precount.files));
  TotalsRow(rows, kMsgTotalVolume, Bytes(run.precount.totalBytes));
  run.log.logColumn = 0;
  // Unlike in WriteCells, the values start in the first cell.
  std::vector<LogCell> cells(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) cells[i].name = rows[i].c_str();
  RecoveryLogWriteLine(run, true, true, cells.data(), int32_t(cells.size()));
}

void RecoveryListClose(RecoveryRun& run) {
  if (run.log.listFile == kNoRecoveryFile) return;
  DosCloseHandle(run.log.listFile);
  // Marks the log as closed, so a second call returns above and does not close a handle number
  // that DOS may have given out again.
  run.log.listFile = kNoRecoveryFile;
}

}  // namespace zova
