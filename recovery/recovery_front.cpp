/*
 * Carries a recovery request from the dialog to the summary. RecoverFilesCommand loops over the
 * dialog, copying the remembered values in before it and out after it; a refused step returns to
 * the dialog, while Cancel or a finished run ends the command. The walk, RecoveryRunBody, goes
 * through Guarded, which picks how it runs on the device. Counting uses the same RecoveryRun:
 * RecoverPrecount switches it to counting for one walk and clears the flags again. The summary
 * functions turn the counters left in the run into rows.
 */
#include "recovery/recovery_front.h"

#include <functional>

#include "base/dos_call.h"
#include "base/message_ids.h"
#include "device/run_guarded.h"
#include "recovery/fs_recovery_volume.h"
#include "recovery/lrename_bat.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_excluded.h"
#include "recovery/recovery_figures.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_sector_list.h"
#include "recovery/recovery_settings.h"
#include "recovery/recovery_source.h"
#include "recovery/recovery_walk.h"
#include "volume/fs_volume.h"
#include "volume/panel_commands.h"

namespace zova {
namespace {

constexpr uint32_t kRecoverableCategories = 0x8F;
constexpr uint32_t kAttrDirectory = 0x10;

// The DOS layer's long-name switch, as it was before an attempt.
class LongNamesKept {
 public:
  LongNamesKept() : enabled_(DosLfnEnabled) {}
  ~LongNamesKept() { DosLfnEnabled = enabled_; }
  LongNamesKept(const LongNamesKept&) = delete;
  LongNamesKept& operator=(const LongNamesKept&) = delete;

 private:
  bool enabled_;
};

// The volume's recovery mode for the time of a walk, also when it throws.
class RecoveryModeScope {
 public:
  explicit RecoveryModeScope(RecoveryVolume& volume) : volume_(volume) { volume_.SetRecoveryMode(true); }
  ~RecoveryModeScope() { volume_.SetRecoveryMode(false); }
  RecoveryModeScope(const RecoveryModeScope&) = delete;
  RecoveryModeScope& operator=(const RecoveryModeScope&) = delete;

 private:
  RecoveryVolume& volume_;
};

// The device's guard takes a plain function and a context pointer, so the callable travels as the
// context and is unpacked here.
int32_t CallWork(DeviceObject&, void* context) { return (*static_cast<std::function<int32_t()>*>(context))(); }

// Without a device the work runs directly; with hooks it runs under their guarded run, otherwise
// under the device's own. The context points to the parameter work, which lives until this
// function returns.
int32_t Guarded(RecoveryRun& run, std::function<int32_t()> work) {
  DeviceObject* device = run.volume->Device();
  if (!device) return work();
  if (RecoveryFrontHooks* ui = RecoveryFrontHooksInstalled()) return ui->RunGuarded(*device, run, work);
  return DevRunGuarded(*device, CallWork, &work);
}

bool HasCategories(const RecoveryOptions& o) { return o.selection & kRecoverableCategories; }

bool SingleFile(const RecoveryOptions& o) { return !(o.sourceEntry.attributes & kAttrDirectory); }

// False means that no count took place: there is no source, or the file list was refused. True
// does not mean a complete count; run.completed and run.aborted tell that.
bool CountSelection(RecoveryRun& run) {
  RecoveryOptions& o = *run.options;
  if (!o.sourceSet) {
    run.aborted = true;
    return false;
  }
  if (run.fileListMode) {
    if (!HasCategories(o)) {
      RecoveryMessage(kMsgNoFilesToRecover, nullptr, RecoveryButtons::kOk);
      return false;
    }
    if (!RecoverFileListOpen(run)) {
      run.aborted = true;
      return false;
    }
  } else if (RecoverSingleFilePrecount(run)) {
    run.completed = true;
    return true;
  } else if (!HasCategories(o)) {
    // Nothing selected is a valid count of zero, not a failure. RecoverDialogAccept then finds no
    // files and no directories and refuses.
    run.precount = RecoveryPrecount{};
    run.precount.valid = 1;
    run.completed = true;
    return true;
  }
  // The result is not needed: run.completed was cleared beforehand, so a walk that never ran
  // leaves the pre-count invalid.
  Guarded(run, [&run] { return RecoverCountTask(run); });
  if (run.fileListMode) {
    RecoveryFileListEnd(run);
    RecoveryListClose(run);
  }
  return true;
}

// The remembered values into the options, and back after the dialog.
void OfferRemembered(const RecoveryRemembered& r, RecoveryOptions& o) {
  o.createReport = r.createReport;
  o.substituteNames = r.substituteNames;
  o.utf8Names = r.utf8Names;
  // In the options a size of 0 means no splitting, while the remembered values hold switch and
  // size apart.
  o.splitSize = r.splitOn ? r.splitSize : 0;
  o.calcInAdvance = r.calcInAdvance;
  o.efsMode = r.efsMode;
}

void KeepRemembered(const RecoveryOptions& o, RecoveryRemembered& r) {
  r.createReport = o.createReport;
  r.substituteNames = o.substituteNames;
  r.utf8Names = o.utf8Names;
  r.splitOn = o.splitSize > 0;
  // Turning splitting off keeps the last size: after a size of 1000, a dialog that returns 0
  // leaves splitOn false and splitSize at 1000.
  if (o.splitSize > 0) r.splitSize = o.splitSize;
  r.calcInAdvance = o.calcInAdvance;
  r.efsMode = o.efsMode;
}

// What one attempt starts from.
void ResetAttempt(RecoveryRun& run, DeviceObject* device) {
  RecoveryOptions& o = *run.options;
  run.markedOnly = o.selection & kRecoveryMarkedOnly;
  o.excluded = ExcludedCounters{};
  run.totals = RecoveryRunTotals{};
  run.aborted = run.completed = run.listMode = false;
  run.narrow = DestinationPath<char>{};
  run.wide = DestinationPath<char16_t>{};
  run.dirLongNames.clear();
  run.pathValid = true;
  run.badFolderReady = false;
  run.dirAbortLevel = 0;
  run.depth = 0;
  // These are copies of the options, so the reset has to come after the dialog has changed them.
  run.substituteNames = o.substituteNames;
  run.utf8Names = o.utf8Names;
  run.splitSize = o.splitSize;
  run.longNameCaps = DosLfnFlags;
  // A missing device or one that reports a block size of 0 gets 512.
  run.blockSize = device && device->blockSize ? device->blockSize : 512;
}

// The destination chosen (when none is) and checked.
bool PrepareDestination(RecoveryRun& run, RememberedDestination& destination) {
  // A path chosen here goes straight into the remembered destination, so a later pass through the
  // dialog starts with it.
  if (destination.path.empty() && !RecoverChooseDestination(run, destination.path)) return false;
  return RecoverSetDestination(run, destination.path, false, nullptr);
}

void Row(RecoverySummary& s, TextArg label, std::u16string value) {
  s.rows.push_back(RecoverySummaryRow{label, std::move(value)});
}

// The label is an offset from the first message, so these messages must be numbered in the order
// of RecoveryTotalsLabel.
TextArg Totals(RecoveryTotalsLabel label) { return TextArg(kMsgSummaryIncompleteDirectories + label); }

void ExclusionRows(RecoverySummary& s, const ExcludedCounters& x, int32_t filesFailedOpen) {
  if (x.dirs || x.files) Row(s, kMsgExcludedDirsFiles, RecoveryPairText(x.dirs, x.files, "%l/%l"));
  // Files fail to open in two places: 1 counted by the hook and 2 counted by the run are shown as
  // 3.
  if (x.dirsFailed || x.filesFailed || filesFailedOpen)
    Row(s,
        kMsgFailureOpeningDirsFiles, RecoveryPairText(x.dirsFailed, x.filesFailed + filesFailedOpen, "%l/%l"));
}

// An unfinished run is reported as abnormal even if the user also aborted it, because completed is
// tested first.
TextArg StatusOf(const RecoveryRun& run) {
  if (!run.completed) return kMsgRunAbnormallyAborted;
  return run.aborted ? kMsgRunAbortedByUser : 0;
}

}  // namespace

// The run's pre-count is touched only on success, so a caller can go on to another way of counting
// after false.
bool RecoverSingleFilePrecount(RecoveryRun& run) {
  const RecoveryOptions& o = *run.options;
  if (!RecoverSourceFlags(o) || !SingleFile(o)) return false;
  run.precount = RecoveryPrecount{};
  run.precount.totalBytes = RecoverClampSize(o.sourceEntry.size);
  run.precount.files = 1;
  run.precount.valid = 1;
  return true;
}

RecoveryRemembered& RecoveryRememberedInForce() {
  // The settings are read once, at the first call. Later changes to them do not reach the
  // remembered values.
  static RecoveryRemembered remembered = [] {
    RecoveryRemembered r;
    r.utf8Names = RecoverySettingsInForce().substNamesUtf8;
    r.splitSize = RecoverySettingsInForce().splitFileSize;
    return r;
  }();
  return remembered;
}

bool RecoverPrecount(RecoveryRun& run, bool fileList, bool showSummary, int32_t countLimit) {
  LongNamesKept names;
  RecoveryOptions& o = *run.options;
  const uint8_t clearMarks = o.clearExcludedMarks;
  o.clearExcludedMarks = 0;  // counting never removes marks
  o.excludedHook = ExcludedItemHook;
  o.excluded = ExcludedCounters{};
  run.counting = true;
  run.count = RecoveryCountState{};
  run.count.countLimit = countLimit;
  run.fileListMode = fileList;
  run.precount = RecoveryPrecount{};
  run.aborted = run.completed = false;
  const bool walked = CountSelection(run);
  // A limit of 1 merely asks whether there is a file at all, so just larger limits mark the count
  // as incomplete.
  run.precount.countIncomplete = countLimit > 1 && run.count.limitReached;
  run.precount.valid = run.completed && !run.aborted;
  // The box has to come before the flags are cleared below, as its status line is read from
  // completed and aborted.
  if (walked && showSummary) {
    if (RecoveryFrontHooks* ui = RecoveryFrontHooksInstalled()) ui->SummaryBox(RecoverPrecountSummaryOf(run));
  }
  // A walk stopped at its limit has done what was asked, so it succeeds even with aborted set.
  const bool result = walked && (!run.aborted || run.count.limitReached);
  o.clearExcludedMarks = clearMarks;
  run.counting = run.fileListMode = false;
  run.aborted = run.completed = false;
  run.count.limitReached = false;
  return result;
}

bool RecoverDialogAccept(RecoveryRun& run) {
  const RecoveryOptions& o = *run.options;
  if (!o.sourceSet) return false;
  const int32_t limit = o.calcInAdvance ? 0 : 1;
  // With a limit of 1, an earlier count that stopped at its first file is not repeated, though it
  // is not valid. With limit 0 any count that is not valid is done again in full.
  if (!run.precount.valid && (limit == 0 || run.precount.files < limit)) RecoverPrecount(run, false, false, limit);
  if (run.precount.directories == 0 && run.precount.files == 0) {
    RecoveryMessage(kMsgNoFilesToRecover, nullptr, RecoveryButtons::kOk);
    return false;
  }
  return true;
}

int32_t RecoveryRunBody(RecoveryRun& run) {
  RecoveryOptions& o = *run.options;
  {
    // The block ends recovery mode before the run is marked completed. If the walk throws, the
    // mode is still switched off and completed stays false, which StatusOf reports as an abnormal
    // end.
    RecoveryModeScope mode(*run.volume);
    if (RecoverSourceFlags(o) || o.scope == kRecoveryScopeDirectory || o.scope == kRecoveryScopeDirectoryOrVolume) {
      RecoverSingleItem(run);
    } else if (o.scope == kRecoveryScopePanelFiles) {
      run.volume->ForEachPanelItem(o, [&run](VfsItemId id) { return RecoverPanelItem(id, run); });
    } else {
      RecoverWalkStart(run);
      if (run.walkItem) RecoverWalkLevel(run);
    }
    RecoverReportUnread(run);
  }
  run.completed = true;
  if (run.aborted && run.progress) run.progress->QueryAbort();
  return 1;
}

bool RecoverFilesCommand(RecoveryOptions& options) {
  if (!options.volume) return false;
  RecoveryFrontHooks* ui = RecoveryFrontHooksInstalled();
  RememberedDestination& destination = RecoveryDestinationInForce();
  if (!destination.chosen) destination.path.clear();
  FsRecoveryVolume volume(*options.volume);
  DeviceObject* device = volume.Device();
  RecoveryRun run;
  run.options = &options;
  run.volume = &volume;
  run.eventPolicy = &RecoveryEventPolicyInForce();
  if (!options.copiedFromPrevious) RecoveryEventPolicyReset(*run.eventPolicy);
  // For the files of a panel the request's pre-count is not taken over, so the run starts without
  // one.
  if (options.scope != kRecoveryScopePanelFiles) run.precount = options.precount;
  options.excluded = ExcludedCounters{};
  options.recoverMode = 1;
  if (!options.copiedFromPrevious) RecoverSourceUpdate(options);
  RecoveryRemembered& remembered = RecoveryRememberedInForce();
  for (;;) {
    // Done on each pass, so a dialog that comes back after a refused step shows what the user last
    // chose there.
    OfferRemembered(remembered, options);
    const int32_t end = ui ? ui->RecoverDialog(run, destination.path) : kRecoverDialogCancel;
    if (end != kRecoverDialogRecover && end != kRecoverDialogSectorList) return false;
    const bool listMode = end == kRecoverDialogSectorList;
    if (!listMode) destination.chosen = true;
    KeepRemembered(options, remembered);
    options.precount = run.precount;
    // Declared inside the loop so that each continue and return puts the long-name switch back
    // before the next dialog or the caller sees it.
    LongNamesKept names;
    ResetAttempt(run, device);
    if (listMode) {
      if (!SectorListExport(run)) continue;
    } else if (!PrepareDestination(run, destination)) {
      continue;
    }
    const bool report = !listMode && options.createReport;
    if (report && !RecoveryReportBegin(run)) {
      // This way back to the dialog skips the normal close further down, so the batch file must be
      // closed here too.
      if (run.substituteNames) LrenameBatClose(run);
      continue;
    }
    RecoverEngineStart(run, device);
    Guarded(run, [&run] { return RecoveryRunBody(run); });
    // The progress window exists just for the guarded call, so the pointer must not outlive it.
    run.progress = nullptr;
    if (run.substituteNames) LrenameBatClose(run);
    if (report) RecoveryReportEnd(run);
    if (listMode) {
      RecoveryListClose(run);
      run.sectorList.ranges.entries.clear();
    }
    RecoverEngineEnd(run);
    VolumeRefreshListing(*options.volume);
    if (ui && !listMode) ui->SummaryBox(RecoverySummaryOf(run, true, StatusOf(run)));
    return false;
  }
}

RecoverySummary RecoverySummaryOf(const RecoveryRun& run, bool recovered, TextArg status) {
  const RecoveryRunTotals& t = run.totals;
  RecoverySummary s;
  s.status = status;
  s.warning = status != 0;
  ExclusionRows(s, run.options->excluded, t.filesFailedOpen);
  if (t.unreadRecords > 0) Row(s, kMsgRecordsNotRead, RecoveryCountText(int32_t(t.unreadRecords)));
  if (t.incompleteDirectories > 0) Row(s, Totals(kTotalsIncomplete), RecoveryCountText(t.incompleteDirectories));
  if (t.directoriesSkipped > 0) Row(s, Totals(kTotalsDirectoriesSkipped), RecoveryCountText(t.directoriesSkipped));
  // One flag serves all the rows below: if any of them has the form "n + m", the line that
  // explains it follows the recovered files.
  bool plus = false;
  if (t.filesSkipped > 0 || t.streamsSkipped > 0)
    Row(s, Totals(kTotalsFilesSkipped), RecoveryWithStreamsText(t.filesSkipped, t.streamsSkipped, plus));
  if (t.badFilesSkipped > 0 || t.badStreamsSkipped > 0)
    Row(s, Totals(kTotalsBadFilesSkipped), RecoveryWithStreamsText(t.badFilesSkipped, t.badStreamsSkipped, plus));
  if (t.badFilesRecovered > 0 || t.badStreamsRecovered > 0)
    Row(s, Totals(kTotalsBadFilesRecovered), RecoveryWithStreamsText(t.badFilesRecovered, t.badStreamsRecovered, plus));
  // With 10 files processed, 2 skipped and 1 bad one skipped, 7 remain; 9 streams written then
  // make the row read "7 + 2".
  const int32_t files = t.filesProcessed - t.filesSkipped - t.badFilesSkipped;
  const int32_t withStreams = t.streamsProcessed;  // the streams written
  Row(s, recovered ? Totals(kTotalsFilesRecovered) : kMsgTotalFiles, RecoveryWithStreamsText(files, withStreams, plus));
  if (plus) Row(s, 0, RecoveryMessageText(kMsgFilesAndStreams));
  Row(s, recovered ? Totals(kTotalsVolumeRecovered) : kMsgTotalVolume, RecoveryBytesText(t.bytesRecovered, "%~I"));
  Row(s, 0, RecoveryBytesText(t.bytesRecovered, "%IV"));
  return s;
}

RecoverySummary RecoverPrecountSummaryOf(const RecoveryRun& run) {
  RecoverySummary s;
  s.status = StatusOf(run);
  s.warning = s.status != 0;
  ExclusionRows(s, run.options->excluded, run.totals.filesFailedOpen);
  Row(s, kMsgTotalDirectories, RecoveryCountText(run.precount.directories));
  Row(s, kMsgTotalFiles, RecoveryCountText(run.precount.files));
  Row(s, kMsgTotalVolume, RecoveryBytesText(run.precount.totalBytes, "%~I"));
  Row(s, 0, RecoveryBytesText(run.precount.totalBytes, "%IV"));
  return s;
}

}  // namespace zova
