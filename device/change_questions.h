#pragma once
// The questions around pending changes: may the device be written, what to
// do with unapplied changes when an operation or a closing window meets
// them, and the reset of all changes. The boxes themselves are shown by the
// installed asker; without one every question is cancelled, which leaves
// everything as it is.
#include <cstdint>
#include <functional>

#include "base/answers.h"
#include "base/msgtext.h"
#include "device/device.h"

namespace zova {

// The answers are those of base/answers.h; the three custom buttons: Write;
// Hold or Merge; Discard or Undo.
constexpr int32_t kAnswerWrite = 6;
constexpr int32_t kAnswerHold = 7;
constexpr int32_t kAnswerDiscard = 1;

// Write options: the check boxes of the write questions, and what the user
// granted in them.
constexpr uint32_t kOptionConfirmDirect = 0x1;
constexpr uint32_t kOptionRollback = 0x2;
constexpr uint32_t kOptionDirectWriteGranted = 0x10;  // direct write allowed in the question, for this write

struct DevQuestion {
  uint16_t message = 0;
  uint16_t reason = 0;      // a further line, 0 none
  TextArg messageText = 0;  // the message as a text where it has no number
  TextArg reasonText = 0;
  TextArg argument = 0;     // a line under the message (a path), 0 none
  int64_t sector = -1;      // the argument of a sector message
  TextArg buttons[3] = {};  // Write, Hold/Merge, Discard/Undo; none: Yes and No
  TextArg yesCaption = 0;   // another caption for Yes, 0 none
  bool closeOnly = false;   // a notice with a Close button
  TextArg checks[2] = {};   // check boxes, 0 none
  uint32_t checked = 0;     // in: their states; out: as the user left them
  // Called while the box is up when the user ticks or unticks the first
  // check box; false puts it back.
  std::function<bool(bool ticked)> firstCheckChanged;
};

using DevAskHook = int32_t (*)(DevQuestion& question);
void SetDevAskHook(DevAskHook hook);
int32_t DevAsk(DevQuestion& question);
// The device I/O parameters dialog, which the user interface runs.
using DevParamsHook = void (*)(DeviceObject& device);
void SetDevParamsHook(DevParamsHook hook);

// How far a question goes to have the device written: offer to allow direct
// write on the spot ("devapply_editmodeopt="), and offer the device's
// parameters until writing is allowed ("devapply_ioparamsopt=").
struct WritePermissionAsk {
  bool offerDirectWrite = false;
  bool keepAsking = false;
};

// How far the questions that meet pending changes go, from the settings
// ("devapply_editmodeopt=", "devapply_ioparamsopt=").
WritePermissionAsk DevWriteAskFromSettings();

bool CheckWriteSupport(DeviceObject& device, bool offerVirtual);
bool CheckWriteAllowed(DeviceObject* device, bool keepAsking = false);
// directWrite in: offer to allow direct write; out: the offer was taken
// (the caller grants the permission).
bool CheckWriteAllowedEx(DeviceObject* device, bool keepAsking, bool* directWrite);
// Whether the mode changed; turning it off needs the user's confirmation.
bool ToggleGlobalReadOnly();
// The write options question: the answer code; options in/out.
int32_t AskWithWriteOptions(DeviceObject& device, uint16_t message, uint32_t* options, WritePermissionAsk ask,
                            const TextArg* captions, uint16_t extraMessage);
// 0 written, 2 writing failed, else the answer.
int32_t DevWriteChangesAsk(DeviceObject& device, WritePermissionAsk ask);
bool AskConfirmChanges(DeviceObject& device, bool offerHold, bool discard);
bool DevConfirmChanges(DeviceObject& device, int32_t setId, bool editor);
bool AskPendingChanges(DeviceObject& device, bool immediate, bool offerHold);
// Whether the set may start; merge in/out.
bool DevHoldChangesAsk(DeviceObject& device, int32_t setId, bool* merge);
// False only when the user declined.
bool DevResetChangesAsk(DeviceObject& device, bool discardAll);

}  // namespace zova
