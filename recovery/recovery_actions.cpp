#include "recovery/recovery_actions.h"

#include "recovery/recovery_asker.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_volume.h"

namespace zova {
namespace {

// Lines of the menu, in order.
enum MenuLine : int32_t {
  kLineAbort,
  kLineAbortDirectory,
  kLineSkipFile,
  kLineEventHandler,
  kLineDeviceParams,
  kLineChangeDestination,
  kLineCount,
};

// The first of the file choices is "Change destination/options".
constexpr uint16_t kMenuLines[kLineCount] = {
    kMsgAbortRecovery, kMsgAbortDirectory, kMsgSkipFileOnly, kMsgEventHandlerItem, kMsgDeviceIoParams, kMsgFileChoices,
};

// The destination path has a backslash followed by a further character:
// there is a directory below the root to abandon.
bool HasDirectoryBelowRoot(const RecoveryRun& run) {
  const std::u16string path = run.wide.Directory();
  const size_t slash = path.find(u'\\');
  return slash != std::u16string::npos && slash + 1 < path.size();
}

uint32_t EnabledLines(const RecoveryRun& run, const ActionMenuRequest& r) {
  uint32_t mask = 1u << kLineAbort | 1u << kLineEventHandler | 1u << kLineDeviceParams;
  if (r.allowDirectoryAbort && HasDirectoryBelowRoot(run)) mask |= 1u << kLineAbortDirectory;
  if (r.allowStopItem) mask |= 1u << kLineSkipFile;
  if (r.offerChangeDestination) mask |= 1u << kLineChangeDestination;
  return mask;
}

bool Stop(RecoveryRun& run, const ActionMenuRequest& r, int32_t line) {
  if (r.logAsDirectory || line == kLineSkipFile) {
    const LogKind kind = r.logKind == LogKind::kNone ? LogKind::kMenuSkip : r.logKind;
    RecoveryLogWriteAction(run, !r.logAsDirectory, kind, nullptr, 0, 0, r.position, int32_t(LogKind::kMenuSkip));
  }
  if (line == kLineAbort) {
    RecoveryLogWriteAction(run, false, LogKind::kRunAborted, nullptr, 0, 0, r.position, 0);
    RecoveryAbort(run);
  } else if (line == kLineAbortDirectory) {
    RecoveryLogWriteAction(run, false, LogKind::kDirectoryAborted, nullptr, 0, 0, r.position, 0);
    ++run.totals.incompleteDirectories;
    run.dirAbortLevel = int32_t(run.wide.rel.size());
  }
  if (r.allowStopItem) {
    run.stopItem = true;
    if (r.stopFlagValue >= 0) run.stopItemBad = r.stopFlagValue != 0;
  }
  return true;
}

}  // namespace

void RecoveryAbort(RecoveryRun& run) {
  run.aborted = true;
  if (run.options) run.options->excludedHook = nullptr;
}

bool RecoveryActionMenu(RecoveryRun& run, const ActionMenuRequest& request) {
  if (run.aborted) return true;
  // Without a user interface nobody can answer: the run stops.
  if (!RecoveryAskerInstalled()) {
    RecoveryAbort(run);
    return true;
  }
  if (run.counting || run.listMode) {
    if (RecoveryMessage(kMsgDoYouWishToAbort, nullptr, RecoveryButtons::kYesNo) != kRecoveryAnswerYes) return false;
    RecoveryAbort(run);
    return true;
  }
  for (;;) {
    RecoveryChoiceBox box;
    box.message = kMsgChooseAction;
    box.lines = kMenuLines;
    box.count = kLineCount;
    box.enabled = EnabledLines(run, request);
    box.chosen = kLineAbort;
    if (RecoveryChoose(box) != RecoveryBoxEnd::kOk) return false;
    switch (box.chosen) {
      case kLineEventHandler:
        RecoveryEventHandlerDialog(*run.eventPolicy);
        continue;
      case kLineDeviceParams:
        RecoveryDeviceParamsDialog(run.volume ? run.volume->Device() : nullptr, request.ioRequest);
        continue;
      case kLineChangeDestination:
        run.changeDestRequested = true;
        return false;
      case kLineAbort:
      case kLineAbortDirectory:
      case kLineSkipFile:
        return Stop(run, request, box.chosen);
      default:
        return false;
    }
  }
}

bool RecoverAbortConfirm(RecoveryRun& run) {
  ActionMenuRequest request;
  request.allowDirectoryAbort = true;
  request.allowStopItem = run.inFile;
  request.stopFlagValue = run.stopItemBad ? 1 : 0;
  return RecoveryActionMenu(run, request);
}

}  // namespace zova
