/*
 * Asks what to do when an output file or directory cannot be made or written, and turns the chosen
 * line into a RecoveryAnswer. RecoverAskOutput first looks for a remembered answer in the event
 * policy and returns it without a box when it applies to the kind. Otherwise it shows the box
 * until a line is settled; closing the box leads to the action menu. The lines for all cases store
 * their answer in the policy, where the next question of that kind looks.
 */
#include "recovery/recovery_actions.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

// Lines of the box: Retry, then the seven lines of the file or directory
// choices.
enum Line : int32_t {
  kLineRetry,
  kLineChange,
  kLineMergeOrSplit,
  kLineAllMergeOrSplit,
  kLineRename,
  kLineAutoRenameAll,
  kLineSkip,
  kLineSkipAll,
  kLines,
};

bool IsDirectoryKind(int32_t k) { return k >= 1 && k <= 4; }
bool RenamesAllowed(int32_t k) { return k >= 1 && k <= 8; }
bool MergeOrSplitAllowed(int32_t k) { return k == 3 || k == 4 || k == 9 || k == 10; }
bool FirstOfPair(int32_t k) { return k == 1 || k == 3 || k == 5 || k == 7; }
bool LimitKind(int32_t k) { return k == 2 || k == 4 || k == 6 || k == 8; }

// The remembered answer for all cases, when it applies to this kind.
RecoveryAnswer Remembered(const RecoveryRun& run, int32_t k) {
  // Each kind has its own policy word at k + 3: an answer stored for kind 1 sits in word 4 and is
  // not read for kind 2.
  const int32_t r = (*run.eventPolicy)[k + 3];
  const auto is = [r](RecoveryAnswer a) { return r == int32_t(a); };
  const bool skip = is(RecoveryAnswer::kSkip);
  bool applies = false;
  if (FirstOfPair(k)) applies = skip || is(RecoveryAnswer::kAutoRename) || is(RecoveryAnswer::kMerge);
  // Automatic renaming does not count for the limit kinds: after it was chosen for kind 2, the box
  // still comes at the next question of that kind.
  if (LimitKind(k)) applies = skip || is(RecoveryAnswer::kMerge);
  if (k == 9) applies = skip;
  if (k == 10) applies = skip || is(RecoveryAnswer::kSplit);
  return applies ? RecoveryAnswer(r) : RecoveryAnswer::kNone;
}

// What a create or a write that failed proposes (a retry, another name,
// another part on the same disk) fails the same way when nothing changed.
bool FailsAgain(int32_t k) { return k == 1 || k == 2 || k == 5 || k == 6 || k == 9 || k == 10; }

int32_t InitialLine(const RecoveryRun& run, int32_t k, bool allowThreshold, bool generatedName, bool again) {
  // Skip is preselected when the last answer already failed, so confirming the box again does not
  // repeat it.
  if (again && FailsAgain(k)) return kLineSkip;
  if (run.substituteNames) {
    if (k == 3 || k == 7 || ((k == 1 || k == 2) && allowThreshold)) return kLineAutoRenameAll;
    if (RenamesAllowed(k)) return kLineSkip;
  }
  if (RenamesAllowed(k)) return (k == 2 || k == 6) && generatedName ? kLineChange : kLineRename;
  return k == 9 ? kLineChange : kLineMergeOrSplit;
}

uint32_t EnabledLines(int32_t k) {
  // One bit per Line value: kind 1 gives 0xF3, without the merge lines, and kind 9 gives 0xCF,
  // without the rename lines.
  uint32_t mask = 1u << kLineRetry | 1u << kLineChange | 1u << kLineSkip | 1u << kLineSkipAll;
  if (RenamesAllowed(k)) mask |= 1u << kLineRename | 1u << kLineAutoRenameAll;
  if (MergeOrSplitAllowed(k)) mask |= 1u << kLineMergeOrSplit | 1u << kLineAllMergeOrSplit;
  return mask;
}

// The rename threshold: the limit proposed (doubled for the limit kinds);
// false when the user cancelled.
bool AskThreshold(RecoveryRun& run, int32_t k) {
  const int32_t word = IsDirectoryKind(k) ? kPolicyDirRenameLimit : kPolicyFileRenameLimit;
  // For a stored limit of 100, kind 2 proposes 200 and kind 1 proposes 100; cancelling leaves the
  // policy as it was.
  int32_t value = (*run.eventPolicy)[word] * (LimitKind(k) ? 2 : 1);
  if (!RecoveryThresholdDialog(IsDirectoryKind(k) ? kMsgDirRenameLimit : kMsgFileRenameLimit, value)) return false;
  (*run.eventPolicy)[word] = value;
  return true;
}

}  // namespace

RecoveryAnswer RecoverAskOutput(RecoveryRun& run, const OutputQuestion& q) {
  const int32_t k = int32_t(q.kind);
  const bool allowThreshold = q.allowThreshold;
  if (const RecoveryAnswer r = Remembered(run, k); r != RecoveryAnswer::kNone) return r;
  const uint16_t choices = IsDirectoryKind(k) ? kMsgDirectoryChoices : kMsgFileChoices;
  // The seven lines of the choices are consecutive messages.
  uint16_t lines[kLines] = {kMsgRetry};
  for (int32_t i = 1; i < kLines; ++i) lines[i] = uint16_t(choices + i - 1);
  int32_t& remembered = (*run.eventPolicy)[k + 3];
  const RecoveryAnswer mergeOrSplit = IsDirectoryKind(k) ? RecoveryAnswer::kMerge : RecoveryAnswer::kSplit;
  for (;;) {
    // The box is built anew on each pass, so after the menu or a cancelled threshold it starts
    // from the initial line again.
    RecoveryChoiceBox box;
    box.message = q.message;
    box.detail = q.place.empty() ? nullptr : q.place.c_str();
    box.cause = q.cause.empty() ? nullptr : q.cause.c_str();
    box.lines = lines;
    box.count = kLines;
    box.enabled = EnabledLines(k);
    box.chosen = InitialLine(run, k, allowThreshold, q.generatedName, q.again);
    box.actionButton = true;
    if (RecoveryChoose(box) != RecoveryBoxEnd::kOk) {
      ActionMenuRequest menu;
      menu.allowDirectoryAbort = true;
      menu.allowStopItem = !IsDirectoryKind(k) && run.inFile;
      menu.offerChangeDestination = true;
      menu.logAsDirectory = IsDirectoryKind(k);
      // True ends the question with a skip; false shows the box again.
      if (RecoveryActionMenu(run, menu)) return RecoveryAnswer::kSkip;
      continue;
    }
    switch (box.chosen) {
      case kLineRetry:
        return RecoveryAnswer::kRetry;
      case kLineChange:
        return RecoveryAnswer::kChangeDestination;
      case kLineMergeOrSplit:
        return mergeOrSplit;
      case kLineAllMergeOrSplit:
        remembered = int32_t(mergeOrSplit);
        return mergeOrSplit;
      case kLineRename:
        return RecoveryAnswer::kRename;
      case kLineAutoRenameAll:
        // continue goes on with the outer loop: a cancelled threshold returns to the box with
        // nothing remembered.
        if (allowThreshold && !AskThreshold(run, k)) continue;
        remembered = int32_t(RecoveryAnswer::kAutoRename);
        return RecoveryAnswer::kAutoRename;
      case kLineSkipAll:
        remembered = int32_t(RecoveryAnswer::kSkip);
        return RecoveryAnswer::kSkip;
      default:
        return RecoveryAnswer::kSkip;
    }
  }
}

bool RecoverRenameDialog(uint16_t prompt, const std::u16string& oldName, std::u16string& name, size_t capacity) {
  std::u16string edited = name;
  // The buffer has room for capacity units and a terminator; a longer name is cut. name takes the
  // edit up to its first null, and only on success.
  edited.resize(capacity + 1);
  if (!RecoveryRenameDialog(prompt, oldName.c_str(), edited.data(), int32_t(edited.size()))) return false;
  name = edited.c_str();
  return true;
}

}  // namespace zova
