/*
 * Reads one chunk of a file and settles what happens when data cannot be read. RecoverReadChunk
 * gathers pieces until the length is reached or a status ends it, then consults
 * RecoverReadErrorEvent unless errorDecided is already set. That function answers from the event
 * policy or from a box, and its action decides whether the chunk is kept, read again or given up.
 * The flags errorDecided and hadErrors in the run carry the outcome on, so while they stand
 * further errors are logged as ignored without a question.
 */
#include <algorithm>

#include "recovery/recovery_actions.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_settings.h"
#include "recovery/recovery_volume.h"
#include "recovery/recovery_walk.h"
#include "volume/file_ref.h"

namespace zova {
namespace {

// The reader's flags for recovery reads, and the one that lets a read end
// inside a block.
constexpr ReadOptions kRecoveryReadFlags = kTransferStopAtError | kIoBypassCache | kIoNoKeep | kIoPollAbort;
constexpr ReadOptions kMayBreakBlock = kTransferStopAfterPiece;
static_assert(TransferDeviceFlags(kRecoveryReadFlags).Bits() == 0x106080);
static_assert(TransferDeviceFlags(kMayBreakBlock).Bits() == 0x100);
constexpr uint32_t kAttrHidden = 0x02;
constexpr size_t kDetailPathMax = 1023;

enum OpenLine : int32_t { kOpenRetry, kOpenSkip, kOpenSkipAll, kOpenLines };
enum ReadLine : int32_t {
  kReadRetry,
  kReadIgnore,
  kReadIgnoreAll,
  kReadIgnoreAllHidden,
  kReadMoveAllToBad,
  kReadSkip,
  kReadSkipAll,
  kReadLines,
};
constexpr uint16_t kOpenChoices[kOpenLines] = {kMsgRetry, kMsgSkip, kMsgSkipAll};
constexpr uint16_t kReadChoices[kReadLines] = {
    kMsgRetry, kMsgIgnoreFileErrors, kMsgIgnoreAllErrors, kMsgIgnoreAllHidden, kMsgMoveAllToBad, kMsgSkip, kMsgSkipAll,
};

bool StopReading(RecoveryRun& run) {
  return RecoverPollAbort(run) || run.stopItem || run.dirAbortLevel != 0 || run.aborted;
}

void CountStreamSkipped(RecoveryRun& run) {
  // hadErrors picks the counter, so it has to be set before this is called; an aborted run counts
  // neither.
  if (!run.aborted) ++(run.hadErrors ? run.totals.badStreamsSkipped : run.totals.streamsSkipped);
}

void LogAnswer(RecoveryRun& run, LogKind kind, int64_t clean, int64_t got, int64_t position, RecoveryAction a) {
  RecoveryLogWriteAction(run, true, kind, nullptr, clean, got, position, int32_t(a));
}

// The answer of a line of the box; the policy remembers the "all" lines.
// Move all to $Bad needs the folder: false asks again.
bool AnswerOf(RecoveryRun& run, bool openError, int32_t line, RecoveryAction& action) {
  RecoveryEventPolicy& policy = *run.eventPolicy;
  int32_t& remembered = policy[openError ? kPolicyOpenError : kPolicyReadError];
  if (openError) {
    action = line == kOpenRetry ? RecoveryAction::kRetry : RecoveryAction::kSkip;
    if (line == kOpenSkipAll) remembered = int32_t(action);
    return true;
  }
  // Cases that break reach the store below and serve later errors; cases that return apply to this
  // error alone.
  switch (line) {
    case kReadRetry: action = RecoveryAction::kRetry; return true;
    case kReadIgnore: action = RecoveryAction::kIgnore; return true;
    case kReadIgnoreAll: action = RecoveryAction::kIgnore; break;
    case kReadIgnoreAllHidden: action = RecoveryAction::kIgnoreHide; break;
    case kReadMoveAllToBad:
      if (!RecoverEnsureBadFolder(run, true)) return false;
      action = RecoveryAction::kMoveToBad;
      break;
    case kReadSkipAll: action = RecoveryAction::kSkip; break;
    default: action = RecoveryAction::kSkip; return true;
  }
  remembered = int32_t(action);
  return true;
}

}  // namespace

// Both states count as unreadable device data; RecoverReadChunk uses the same test to decide
// whether to read on after a partial piece.
LogKind RecoverErrorKind(FsStatus status) {
  return status == kFsIoError || status == kFsSkipped ? LogKind::kDeviceError : LogKind::kOtherError;
}

RecoveryAction RecoverReadErrorEvent(RecoveryRun& run, int64_t got, int64_t clean, FsStatus status,
                                     int64_t position) {
  // A negative position stands for a failure to open, which has its own policy word, message and
  // shorter list of lines.
  const bool openError = position < 0;
  const LogKind kind = openError ? LogKind::kOpenError : RecoverErrorKind(status);
  // An abort is turned into stopItem before the policy is looked at, so a remembered ignore cannot
  // carry a cancelled file on.
  if (RecoverPollAbort(run) || status == kFsAborted) run.stopItem = true;
  if (run.stopItem || run.dirAbortLevel != 0 || run.aborted) return RecoveryAction::kSkip;
  const int32_t remembered = (*run.eventPolicy)[openError ? kPolicyOpenError : kPolicyReadError];
  if (remembered >= int32_t(RecoveryAction::kSkip) && remembered <= int32_t(RecoveryAction::kMoveToBad)) {
    LogAnswer(run, kind, clean, got, position, RecoveryAction(remembered));
    return RecoveryAction(remembered);
  }
  std::u16string detail = run.wide.rel.substr(0, kDetailPathMax) + run.entry.name;
  for (;;) {
    RecoveryChoiceBox box;
    box.message = openError ? kMsgErrorOpening : kMsgErrorReading;
    box.detail = detail.c_str();
    box.lines = openError ? kOpenChoices : kReadChoices;
    box.count = openError ? int32_t(kOpenLines) : int32_t(kReadLines);
    box.enabled = (1u << box.count) - 1;
    box.chosen = openError ? int32_t(kOpenSkip) : int32_t(kReadIgnore);
    box.actionButton = true;
    if (RecoveryChoose(box) == RecoveryBoxEnd::kOk) {
      RecoveryAction action = RecoveryAction::kSkip;
      if (!AnswerOf(run, openError, box.chosen, action)) continue;
      LogAnswer(run, kind, clean, got, position, action);
      return action;
    }
    ActionMenuRequest menu;
    menu.allowDirectoryAbort = true;
    menu.allowStopItem = true;
    menu.stopFlagValue = openError ? 0 : 1;
    menu.position = position;
    menu.logKind = kind;
    if (RecoveryActionMenu(run, menu)) return RecoveryAction::kSkip;
  }
}

// True keeps the chunk, with got possibly below length; false gives the stream up. got can include
// bytes that were not read cleanly, while clean leaves them out.
bool RecoverReadChunk(RecoveryRun& run, uint8_t* buffer, int32_t length, int32_t& got, int64_t position) {
  const ReadOptions flags = RecoverySettingsInForce().mayBreakBlock ? kRecoveryReadFlags | kMayBreakBlock : kRecoveryReadFlags;
  for (;;) {
    // A retry starts the chunk over, so the counts of the failed pass must not remain.
    got = 0;
    int32_t clean = 0;
    FsStatus status = kFsOk;
    while (got < length) {
      const FsRead r = FileRefReadData(*run.options->fileRef, length - got, buffer + got, position + got, flags, 0);
      // The clean bytes of a failing read still count: the log names only
      // the range that could not be read.
      clean += r.Clean();
      got += r.done;
      status = r.status;
      // A device error met just past what was delivered is the next read's,
      // which starts at it.
      if (r.done > 0 && r.Clean() == r.done && RecoverErrorKind(status) == LogKind::kDeviceError) {
        // With 64 KB wanted and 16 KB delivered clean before the error, the loop asks again at 16
        // KB, and that read yields the status that counts.
        status = kFsOk;
        continue;
      }
      // A read that delivers nothing also ends the loop, which would otherwise spin at the end of
      // the data.
      if (status != kFsOk || r.done == 0) break;
    }
    if (status == kFsAborted && run.progress) run.progress->RequestAbort();
    // Nothing read without an error is the end of the data; a short chunk with some bytes stays
    // kFsOk and is logged as clean.
    if (got == 0 && status == kFsOk) status = kFsAtEnd;
    if (status != kFsOk && !run.errorDecided) {
      // An abort does not mark the file bad unless stopItemBad is set.
      if (status != kFsAborted || run.stopItemBad) run.errorDecided = run.hadErrors = true;
      const RecoveryAction action = StopReading(run) || status == kFsAborted
                                        ? RecoveryAction::kSkip
                                        : RecoverReadErrorEvent(run, got, clean, status, position);
      switch (action) {
        case RecoveryAction::kSkip:
          CountStreamSkipped(run);
          return false;
        case RecoveryAction::kIgnore:
          // RecoverReadErrorEvent has already logged the range; going on to the logging below
          // would write it twice.
          return true;
        case RecoveryAction::kIgnoreHide:
          run.setHidden = true;
          run.entry.attributes |= kAttrHidden;
          return true;
        case RecoveryAction::kMoveToBad:
          run.moveToBad = true;
          return true;
        default:
          // Both flags are taken back, so a good second pass leaves no mark and a bad one comes up
          // for decision again.
          run.errorDecided = run.hadErrors = false;
          continue;
      }
    }
    if (status != kFsOk) run.hadErrors = true;
    // Polled after good reads too: an abort drops the chunk just read.
    if (StopReading(run)) {
      CountStreamSkipped(run);
      return false;
    }
    if (status != kFsOk) {
      RecoveryLogWriteAction(run, true, RecoverErrorKind(status), nullptr, clean, got, position,
                             int32_t(RecoveryAction::kIgnore));
    } else {
      RecoveryLogWriteAction(run, true, LogKind::kCleanChunk, nullptr, clean, got, position,
                             int32_t(LogKind::kCleanChunk));
    }
    return true;
  }
}

}  // namespace zova
