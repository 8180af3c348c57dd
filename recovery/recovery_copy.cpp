/*
 * Drives the recovery of one item: the open functions find its entry and size and offer a retry on
 * failure, then RecoverItem copies the main data and, if that was written, one alternate stream
 * after another through the same FileRef. RecoverEngineStart must come first, as it makes the
 * buffer and the FileRef that the rest uses, and RecoverEngineEnd releases both. Outcomes are
 * gathered in run.totals, where a stream or file given up must be counted once although several
 * steps can give it up.
 */
#include "recovery/recovery_copy.h"

#include <algorithm>

#include "device/device.h"
#include "device/transfer_size.h"
#include "recovery/recovery_excluded.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_oversize.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_volume.h"
#include "recovery/recovery_walk.h"
#include "volume/file_ref.h"

namespace zova {
namespace {

constexpr uint32_t kTakeSecondSize = 0x10;  // walk flag
constexpr char16_t kUnknownName[] = u"$unknown";
constexpr int32_t kStatusNotMapped = int32_t(kFsNotMapped);

// After a failed open: Retry asks again (true); any other answer counts the
// failure.
bool RetryOpen(RecoveryRun& run, int32_t& failedCounter) {
  if (RecoverReadErrorEvent(run, 0, 0, kStatusNotMapped, -1) == RecoveryAction::kRetry) return true;
  ++failedCounter;
  return false;
}

void CountSkipped(RecoveryRun& run, bool bad) {
  ++(bad ? run.totals.badFilesSkipped : run.totals.filesSkipped);
}

// Compared before and after a copy, this sum shows whether the copy has already counted its stream
// as skipped.
int32_t StreamsSkipped(const RecoveryRun& run) { return run.totals.streamsSkipped + run.totals.badStreamsSkipped; }

// A stream that was not written counts as skipped once, whichever step
// gave it up.
void CountStreamNotWritten(RecoveryRun& run, int32_t skippedBefore) {
  if (run.aborted || StreamsSkipped(run) != skippedBefore) return;
  ++(run.hadErrors ? run.totals.badStreamsSkipped : run.totals.streamsSkipped);
}

// The streams of a file whose main data was not written are not written
// either: each gets its row and its count.
void SkipRemainingStreams(RecoveryRun& run, bool& first) {
  run.isStream = true;
  while (!run.aborted && run.volume->NextStream(*run.options, true, first, run.entry)) {
    RecoverLogSkippedRow(run);
    ++run.totals.streamsSkipped;
  }
}

}  // namespace

void RecoverLogSkippedRow(RecoveryRun& run) {
  RecoveryLogWriteAction(run, true, LogKind::kFileStart, nullptr, 0, 0, 0, 0);
  RecoveryLogWriteAction(run, true, LogKind::kMenuSkip, nullptr, 0, 0, 0, 0);
}

void RecoverEngineStart(RecoveryRun& run, DeviceObject* device) {
  run.blockSize = device && device->blockSize ? device->blockSize : 512;
  const uint32_t chunk = device ? DevTransferChunkBytes(*device, run.blockSize) : run.blockSize;
  // Rounded down to whole blocks, but never below one: with 512-byte blocks a chunk of 1300
  // becomes 1024, and one of 300 becomes 512.
  run.chunkSize = std::max<uint32_t>(chunk / run.blockSize, 1) * run.blockSize;
  run.copyBuffer.assign(run.chunkSize, 0);
  if (!run.options) return;
  // A FileRef already present is kept, yet RecoverEngineEnd deletes whichever one is there, so it
  // must come from new.
  if (!run.options->fileRef) run.options->fileRef = new FileRef{};
  run.options->excludedHook = ExcludedItemHook;
}

void RecoverEngineEnd(RecoveryRun& run) {
  run.copyBuffer.clear();
  run.copyBuffer.shrink_to_fit();
  if (!run.options || !run.options->fileRef) return;
  FileRefClose(*run.options->fileRef);
  delete run.options->fileRef;
  run.options->fileRef = nullptr;
}

int64_t RecoverClampSize(int64_t size) { return size < 0 || size >= kRecoverySizeLimit ? 0 : size; }

// closeOnFailure also tells main data (true) from a stream (false). Main data whose entry says 0
// takes any valid first size, even 0. Otherwise the second size is asked for when the first is out
// of range, or is 0 with the flag set. A final 0 is then good only for a stream: an entry of 5000
// bytes whose FileRef reports 0 is closed and counts as a failed open.
bool RecoverItemSize(RecoveryRun& run, bool closeOnFailure) {
  FileRef& ref = *run.options->fileRef;
  int64_t size = FileRefGetSize(ref, false);
  const bool valid = size >= 0 && size < kRecoverySizeLimit;
  if (closeOnFailure && valid && run.entry.size == 0) {
    run.copySize = size;
    RecoverBoundOversize(run);
    return true;
  }
  if ((size == 0 && (run.entry.displayFlags & kTakeSecondSize)) || !valid) size = FileRefGetSize(ref, true);
  if ((size == 0 && !closeOnFailure) || (size > 0 && size < kRecoverySizeLimit)) {
    run.copySize = size;
    RecoverBoundOversize(run);
    return true;
  }
  if (closeOnFailure) FileRefClose(ref);
  return false;
}

bool RecoverOpenWalkItem(RecoveryRun& run, RecoveryWalkItem& item) {
  RecoveryOptions& options = *run.options;
  for (;;) {
    options.streamFormat = 0;
    bool failed = false;
    VfsItemId id;
    const bool opened = run.volume->WalkCheckItem(options, item, failed, id, options.fileRef, run.entry);
    // Stored even when the open failed, so the item's id is known while the error is being
    // decided.
    run.walkItemId = id;
    if (opened) {
      if (RecoverItemSize(run, true)) return true;
      failed = true;
    }
    // Not opened and not failed means the item is not to be recovered: no error event and no
    // count, only its mark toggled when the options ask for that.
    if (!failed) {
      if (options.clearExcludedMarks) run.volume->SelectItem(id, kRecoverySelectToggle);
      return false;
    }
    if (!RetryOpen(run, run.totals.filesFailedOpen)) return false;
  }
}

bool RecoverOpenItemById(RecoveryRun& run, VfsItemId id) {
  RecoveryOptions& options = *run.options;
  for (;;) {
    options.streamFormat = 0;
    bool failed = false;
    if (run.volume->WalkEnter(id, options, failed, run.entry)) {
      if (RecoverItemSize(run, true)) return true;
      failed = true;
    }
    if (!failed) {
      if (options.clearExcludedMarks) run.volume->SelectItem(id, kRecoverySelectToggle);
      return false;
    }
    if (!RetryOpen(run, run.totals.filesFailedOpen)) return false;
  }
}

bool RecoverOpenStream(RecoveryRun& run) {
  for (;;) {
    // A stream without a usable size leaves the FileRef open here. Retry then starts again from
    // OpenStream, not from the size alone.
    if (run.volume->OpenStream(*run.options) && RecoverItemSize(run, false)) return true;
    if (!RetryOpen(run, run.totals.streamsFailedOpen)) return false;
  }
}

void RecoverResetEntry(RecoveryRun& run) {
  if (run.options) run.options->streamFormat = 0;
  run.entry = ItemFileRecord{};
  // The copy takes the terminating NUL too, so the placeholder is a complete name until an entry
  // is read.
  std::copy(std::begin(kUnknownName), std::end(kUnknownName), run.entry.name);
  RecoverWalkProgress(run, true);
}

bool RecoverPollAbort(RecoveryRun& run) { return run.progress && run.progress->QueryAbort(); }

bool RecoverItem(RecoveryRun& run) {
  bool mainWritten = false, someWritten = false, someFailed = false, itemHadError = false;
  bool directoriesMade = true;
  // List mode and an empty root (the null destination) make no directories and go straight to the
  // data.
  if (!run.listMode && !run.narrow.root.empty()) {
    bool created = false;
    directoriesMade = RecoverMakeDirectories(run, created);
  }
  run.hostName.clear();
  run.errorDecided = run.setHidden = run.moveToBad = run.inBad = run.isStream = false;
  bool first = true;
  // One pass for each stream, the main data first. If the directories could not be made the loop
  // is not entered, and the item falls through to the skipping below.
  while (directoriesMade) {
    run.partNumber = 0;
    run.hadErrors = false;
    RecoveryLogWriteAction(run, true, LogKind::kFileStart, nullptr, 0, 0, 0, 0);
    // Taken before the copy, so that CountStreamNotWritten adds nothing when the copy has counted
    // the skip itself.
    const int32_t skippedBefore = StreamsSkipped(run);
    const bool ok = RecoverCopyData(run);
    if (ok) {
      ++run.totals.streamsProcessed;
      if (run.hadErrors) ++run.totals.badStreamsRecovered;
      someWritten = true;
      if (!run.isStream) mainWritten = true;
    } else {
      someFailed = true;
      CountStreamNotWritten(run, skippedBefore);
    }
    // Kept from the main data only; a later error in a stream does not make the file a bad one in
    // the totals.
    if (!run.isStream) itemHadError = run.errorDecided;
    bool opened = false;
    // Looks for the next stream that opens. One that fails to open is passed over and the search
    // goes on, but the item then no longer counts as fully recovered.
    while (!run.aborted && !run.stopItem && mainWritten) {
      run.isStream = true;
      if (!run.volume->NextStream(*run.options, !ok, first, run.entry)) break;
      if (RecoverPollAbort(run) || run.stopItem) {
        if (!run.aborted) ++(run.stopItemBad ? run.totals.badStreamsSkipped : run.totals.streamsSkipped);
        continue;
      }
      if (!RecoverOpenStream(run)) {
        someFailed = true;
        continue;
      }
      if (first) run.hostName.clear();
      opened = true;
      break;
    }
    if (!opened) break;
  }
  // After an abort the remaining streams get neither rows nor counts.
  if (!mainWritten && !run.aborted) {
    // Without its directory the file had no row yet.
    if (!directoriesMade) RecoverLogSkippedRow(run);
    SkipRemainingStreams(run, first);
  }
  FileRefClose(*run.options->fileRef);
  if (!mainWritten) CountSkipped(run, itemHadError);
  if (someWritten && itemHadError) ++run.totals.badFilesRecovered;
  ++run.totals.filesProcessed;
  return !someFailed && directoriesMade;
}

}  // namespace zova
