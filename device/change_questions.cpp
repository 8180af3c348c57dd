/*
 * Settles what happens to a device's pending changes by putting questions to the user through one
 * installed function. The entry points choose a message and captions, AskWithWriteOptions collects
 * the answer and the option bits, and a loop around WriteOnce carries out the write.
 * CheckWriteAllowedEx decides on permission, either before a box opens or when its first check box
 * is ticked. The option bits live through a whole loop, so what one pass grants or drops shapes
 * the next question.
 */
#include "device/change_questions.h"

#include "base/message_ids.h"
#include "device/apply_changes.h"
#include "device/change_levels.h"
#include "device/device_settings.h"
#include "device/storage_source.h"
#include "device/ui_fence.h"
#include "device/write_paths.h"
#include "device/write_permission.h"

namespace zova {
namespace {

// Sets of the partition code: its edits and the table sectors as read.
constexpr int32_t kPartitionEditSet = 512;
constexpr int32_t kPartitionReadSet = 513;
// A set that always meets unapplied previous changes with the question.
constexpr int32_t kAlwaysAskSet = 1024;

DevAskHook g_ask = nullptr;
DevParamsHook g_params = nullptr;

const char kConfirmDirect[] = "Confirm writing directly to disk";
const char kSaveRollback[] = "Save rollback data to a file before write";
const char kParametersCaption[] = "&Parameters";

bool WriteAllowedFlag(const DeviceObject& device) { return (device.descriptor.options & kDevOptionWriteAllowed) != 0; }

int32_t Notice(uint16_t message) {
  DevQuestion q;
  q.message = message;
  q.closeOnly = true;
  return DevAsk(q);
}

bool YesTo(uint16_t message, uint16_t reason) {
  DevQuestion q;
  q.message = message;
  q.reason = reason;
  return DevAsk(q) == kAnswerYes;
}

// Changes to a system disk's partitioning may destroy data, so the rollback
// option is preset and a warning added.
uint16_t PartitioningWarning(const DeviceObject& device, uint32_t* options) {
  const ChangeOverlay& o = device.overlay;
  if (device.descriptor.isPhysicalDevice) {
    if (o.OverlaySetsUnconfirmed(kPartitionEditSet, kPartitionReadSet) || o.OverlayRangeUnconfirmed(0, 2)) {
      *options |= kOptionRollback;
      return kMsgEditorChanges;
    }
  } else if (device.descriptor.isLogicalVolume && o.OverlayRangeUnconfirmed(0, 1)) {
    *options |= kOptionRollback;
  }
  // A logical volume also ends here: its rollback box is preset, but 0 adds no warning line.
  return 0;
}

// "Direct write will be allowed for the device": Yes without the tick is no
// consent.
bool DirectWriteAgreed() {
  DevQuestion q;
  q.message = kMsgDirectWrite;
  q.reason = kMsgDataLossNote;
  q.checks[0] = kMsgUnderstandRisks;
  return DevAsk(q) == kAnswerYes && (q.checked & 1);
}

// "Write must be allowed in device Parameters": its Yes opens them.
bool ParametersChosen() {
  DevQuestion q;
  q.message = kMsgAllowInParameters;
  q.yesCaption = TextPtr(kParametersCaption);
  return DevAsk(q) == kAnswerYes;
}

// kNothing: no change could be listed for writing, so asking again cannot
// help.
enum class WriteOutcome : uint8_t { kWritten, kFailed, kNotWritten, kNothing };

// One write of the pending changes the user chose. Direct write allowed in
// the question holds for this write only. A write whose rollback file was
// not saved writes nothing, and the question comes again without that
// option.
WriteOutcome WriteOnce(DeviceObject& device, uint32_t& options, bool keepAsking) {
  // CheckWriteAllowedEx gives this grant only to a device whose write flag is off, so clearing the
  // flag after the attempt restores that state.
  const bool granted = options & kOptionDirectWriteGranted;
  if (granted) DevSetWriteAllowed(device, true);
  // The flag must be set before this check, which would otherwise stop at it. Support, read-only
  // attachment and the global mode are tested again at the time of the write.
  if (granted && !CheckWriteAllowed(&device, keepAsking)) {
    DevSetWriteAllowed(device, false);
    options &= ~kOptionDirectWriteGranted;
    return WriteOutcome::kNotWritten;
  }
  bool failed = false;
  const bool written = ApplyChanges(device, options & kOptionRollback, &failed, 0);
  if (granted) DevSetWriteAllowed(device, false);
  if (written) return WriteOutcome::kWritten;
  if (failed) return WriteOutcome::kFailed;
  // Without a rollback file to blame, the list was empty.
  if (!(options & kOptionRollback)) return WriteOutcome::kNothing;
  // Example: options 0x13 become 0x11, so the question returns with the rollback box empty. An
  // empty list with rollback chosen takes this way once, and the next attempt ends as kNothing.
  options &= ~kOptionRollback;
  return WriteOutcome::kNotWritten;
}

// Repeats until the changes are written or the user gives up. A device
// that may not be written is refused before anything is tried.
bool WriteUntilDone(DeviceObject& device, uint32_t options, uint16_t message, const TextArg* captions) {
  const WritePermissionAsk ask = DevWriteAskFromSettings();
  for (;;) {
    // A granted device skips this check because its flag is still off here; WriteOnce makes the
    // check after setting the flag.
    if (!(options & kOptionDirectWriteGranted) && !CheckWriteAllowed(&device, ask.keepAsking)) return false;
    const WriteOutcome outcome = WriteOnce(device, options, ask.keepAsking);
    if (outcome == WriteOutcome::kWritten) return true;
    if (outcome == WriteOutcome::kNothing) return false;
    // A failed write asks again too. Only Write continues the loop: Hold or Discard pressed in
    // this repeated box returns false without holding or discarding anything.
    if (AskWithWriteOptions(device, message, &options, ask, captions, 0) != kAnswerWrite) return false;
  }
}

}  // namespace

WritePermissionAsk DevWriteAskFromSettings() { return {DevSettings().applyEditMode, DevSettings().applyIoParams}; }

void SetDevAskHook(DevAskHook hook) { g_ask = hook; }

int32_t DevAsk(DevQuestion& question) {
  if (!g_ask) return kAnswerCancel;
  DevUiFenceClose();
  return g_ask(question);
}

void SetDevParamsHook(DevParamsHook hook) { g_params = hook; }

// With offerVirtual set, true may only mean that the user agreed to virtual changes, not that the
// device can be written. Permission checks pass false and get a notice and a refusal instead.
bool CheckWriteSupport(DeviceObject& device, bool offerVirtual) {
  uint8_t hasRealMember = 0;
  if (DevWriteSupported(device, &hasRealMember)) {
    if (offerVirtual && !WriteAllowedFlag(device) && DevSettings().readOnly)
      return YesTo(kMsgVirtualOnly, kMsgReadOnlyMode);
    return true;
  }
  const uint16_t reason = IsCompositeDevice(device) ? kMsgRaidNoWrite : kMsgDeviceNoWrite;
  if (offerVirtual) return YesTo(kMsgVirtualOnly, reason);
  Notice(reason);
  return false;
}

bool CheckWriteAllowed(DeviceObject* device, bool keepAsking) {
  return CheckWriteAllowedEx(device, keepAsking, nullptr);
}

// The tests run from what the device can do to what the user can grant: support, read-only
// attachment, global mode, then the device's own flag. The first that fails picks the message. A
// null device is checked against the global mode only.
bool CheckWriteAllowedEx(DeviceObject* device, bool keepAsking, bool* directWrite) {
  const bool offer = directWrite && *directWrite;
  if (directWrite) *directWrite = false;
  if (device && !CheckWriteSupport(*device, false)) return false;
  // No permission given here could make the machine write it.
  if (device && DevAttachedReadOnly(*device)) {
    Notice(kMsgAttachedReadOnly);
    return false;
  }
  if (DevSettings().readOnly) {
    Notice(kMsgReadOnlyMode);
    return false;
  }
  if (!device || WriteAllowedFlag(*device)) return true;
  if (offer && DirectWriteAgreed()) {
    *directWrite = true;
    return true;
  }
  if (!keepAsking) {
    Notice(kMsgAllowInParameters);
    return false;
  }
  // The flag is read again after each visit to the dialog, and a Yes that left it off brings the
  // question back. Without an installed dialog no box appears and the result is false.
  while (g_params && ParametersChosen()) {
    g_params(*device);
    if (WriteAllowedFlag(*device)) return true;
  }
  return false;
}

bool ToggleGlobalReadOnly() {
  DeviceSettings& s = DevSettings();
  if (!s.readOnly) {
    s.readOnly = true;
    return true;
  }
  DevQuestion q;
  q.message = kMsgReadOnlyOff;
  q.checks[0] = kMsgWritingPossible;
  // The box shows Yes/No; its affirmative answer is Yes.
  const int32_t answer = DevAsk(q);
  if (answer != kAnswerOk && answer != kAnswerYes) return false;
  s.readOnly = false;
  return true;
}

int32_t AskWithWriteOptions(DeviceObject& device, uint16_t message, uint32_t* options, WritePermissionAsk ask,
                            const TextArg* captions, uint16_t extraMessage) {
  // A watched question checks permission when the first box is ticked. The others check before the
  // box opens, and a refusal there is returned as a cancel.
  const bool watched = captions || ask.offerDirectWrite;
  if (!watched && !CheckWriteAllowed(&device, ask.keepAsking)) return kAnswerCancel;
  DevQuestion q;
  q.message = message;
  q.reason = extraMessage;
  q.checks[0] = TextPtr(kConfirmDirect);
  q.checks[1] = TextPtr(kSaveRollback);
  // The option values are also the check box bits, 0x1 for checks[0] and 0x2 for checks[1], so
  // reordering the boxes means changing the options.
  q.checked = *options & (kOptionConfirmDirect | kOptionRollback);
  if (captions)
    for (int i = 0; i < 3; ++i) q.buttons[i] = captions[i];
  // Confirming a direct write checks at once that the device may be
  // written, and may allow it there.
  bool granted = *options & kOptionDirectWriteGranted;
  if (watched)
    q.firstCheckChanged = [&](bool ticked) {
      // Each change of the box drops the earlier grant, so unticking withdraws it. A box left
      // alone keeps the grant carried in from a previous pass.
      granted = false;
      if (!ticked) return true;
      bool directWrite = ask.offerDirectWrite;
      if (!CheckWriteAllowedEx(&device, ask.keepAsking, &directWrite)) return false;
      granted = directWrite;
      return true;
    };
  // The callback refers to locals of this function and must not outlive the call. The options are
  // rewritten after any answer, cancel included: 0x2 with the first box ticked and direct write
  // agreed becomes 0x13.
  const int32_t answer = DevAsk(q);
  *options = (*options & ~(kOptionConfirmDirect | kOptionRollback | kOptionDirectWriteGranted)) |
             (q.checked & (kOptionConfirmDirect | kOptionRollback)) | (granted ? kOptionDirectWriteGranted : 0);
  return answer;
}

// Unlike WriteUntilDone, this returns 2 on a failed write instead of asking again. Only
// kNotWritten repeats the question, with the rollback or the grant removed by WriteOnce and the
// other choices still preset.
int32_t DevWriteChangesAsk(DeviceObject& device, WritePermissionAsk ask) {
  uint32_t options = 0;
  const uint16_t warning = PartitioningWarning(device, &options);
  for (;;) {
    const int32_t answer = AskWithWriteOptions(device, kMsgWriteChanges, &options, ask, nullptr, warning);
    if (answer != kAnswerYes) return answer;
    switch (WriteOnce(device, options, ask.keepAsking)) {
      case WriteOutcome::kWritten:
        return 0;
      case WriteOutcome::kFailed:
        return 2;
      case WriteOutcome::kNothing:
        return kAnswerCancel;
      case WriteOutcome::kNotWritten:
        break;
    }
  }
}

bool AskConfirmChanges(DeviceObject& device, bool offerHold, bool discard) {
  // Hold needs both the caller's offer and the setting. This one flag picks the message, the
  // middle caption and whether that answer is accepted, which keeps them in step.
  const bool hold = offerHold && DevSettings().holdChanges;
  const uint16_t message = hold ? kMsgUnappliedHold : kMsgUnapplied;
  const TextArg captions[3] = {TextPtr("Write"), hold ? TextPtr("Hold") : 0,
                               discard ? TextPtr("Discard") : TextPtr("Undo")};
  uint32_t options = 0;
  const uint16_t warning = PartitioningWarning(device, &options);
  switch (AskWithWriteOptions(device, message, &options, DevWriteAskFromSettings(), captions, warning)) {
    case kAnswerWrite:
      if (!WriteUntilDone(device, options, message, captions)) return false;
      DevPostChanged(device);
      return true;
    case kAnswerHold:
      if (!hold) return false;
      device.overlay.SetHeldByUser(true);
      return true;
    case kAnswerDiscard:
      if (discard) {
        DevChangesModified(device);
        DevPostChanged(device);
      } else {
        DevUndoRedoStep(device, true);
      }
      return true;
    default:
      return false;
  }
}

bool DevConfirmChanges(DeviceObject& device, int32_t setId, bool editor) {
  const bool pending = editor ? DevLevelQueryNotHeld(device, setId) : DevChangeLevelQuery(device, setId);
  if (!pending) return true;
  int32_t set = 0;
  const bool removesAll = setId == 0 || DevLevelNeighbour(device, true, &set) <= 0;
  return AskConfirmChanges(device, editor, removesAll);
}

bool AskPendingChanges(DeviceObject& device, bool immediate, bool offerHold) {
  // Both ways offer Discard and never Undo, since set 0 counts as removing everything. They differ
  // in the test that decides whether to ask.
  if (!immediate) return DevConfirmChanges(device, 0, offerHold);
  if (!HasPendingChanges(device)) return true;
  return AskConfirmChanges(device, offerHold, true);
}

// Four tests can settle the matter before the write question: missing support when nothing is
// pending yet, a set already held, merging chosen or nothing unconfirmed, and the same set going
// on. Their order decides which one answers.
bool DevHoldChangesAsk(DeviceObject& device, int32_t setId, bool* merge) {
  ChangeOverlay& o = device.overlay;
  if (!HasPendingChanges(device) && !CheckWriteSupport(device, true)) return false;
  if (o.HeldSetId() != 0) return o.HeldSetId() == setId;
  if (*merge || !o.OverlayHasUnconfirmed()) return true;
  // Set 513 after level 512 brings the question, while 512 after 512 does not. Set 1024 skips this
  // shortcut and asks even at level 0.
  if (setId != kAlwaysAskSet && (o.OverlayLevelAt() == 0 || o.OverlayLevelAt() == setId)) return true;
  const bool hold = DevSettings().holdChanges;
  const uint16_t message = hold ? kMsgPreviousMerge : kMsgPrevious;
  const TextArg captions[3] = {TextPtr("Write"), hold ? TextPtr("Merge") : 0, TextPtr("Discard")};
  uint32_t options = 0;
  switch (AskWithWriteOptions(device, message, &options, DevWriteAskFromSettings(), captions, 0)) {
    case kAnswerWrite:
      if (!WriteUntilDone(device, options, message, captions)) return false;
      if (!hold) DevChangesModified(device);
      DevPostChanged(device);
      break;
    case kAnswerHold:
      if (!hold) return false;
      *merge = true;
      break;
    case kAnswerDiscard:
      DevChangesModified(device);
      DevPostChanged(device);
      break;
    default:
      return false;
  }
  // The held set is looked at once more after the answer: a different one refuses the start even
  // if the write or discard went through.
  return o.HeldSetId() == 0 || o.HeldSetId() == setId;
}

bool DevResetChangesAsk(DeviceObject& device, bool discardAll) {
  if (DevHasUndoLevels(device) && !YesTo(kMsgResetAll, 0)) return false;
  // Comparing this counter across the call shows whether the reset did anything. Without a change
  // no notification is posted, yet the result is still true.
  const int32_t before = device.virtualWrites;
  DevChangesModified(device);
  bool changed = device.virtualWrites != before;
  if (discardAll && DevDiscardAllChanges(device)) changed = true;
  if (changed) DevPostChanged(device);
  return true;
}

}  // namespace zova
