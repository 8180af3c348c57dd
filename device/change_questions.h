#pragma once
// The questions around pending changes: may the device be written, what to
// do with unapplied changes when an operation or a closing window meets
// them, and the reset of all changes. The boxes themselves are shown by the
// installed asker; without one every question is cancelled, which leaves
// everything as it is.
#include <cstdint>

#include "base/msgtext.h"
#include "device/device.h"

namespace zova {

// Answer codes.
constexpr int32_t kAnswerOk = 1;
constexpr int32_t kAnswerCancel = 2;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kAnswerNo = 7;
// The three custom buttons: Write; Hold or Merge; Discard or Undo.
constexpr int32_t kAnswerWrite = 6;
constexpr int32_t kAnswerHold = 7;
constexpr int32_t kAnswerDiscard = 1;

// Write options: the check boxes of the write questions.
constexpr uint32_t kOptionConfirmDirect = 0x1;
constexpr uint32_t kOptionRollback = 0x2;

struct DevQuestion {
  uint16_t message = 0;
  uint16_t reason = 0;      // a further line, 0 none
  int64_t sector = -1;      // the argument of a sector message
  TextArg buttons[3] = {};  // Write, Hold/Merge, Discard/Undo; none: Yes and No
  bool closeOnly = false;   // a notice with a Close button
  TextArg checks[2] = {};   // check boxes, 0 none
  uint32_t checked = 0;     // in: their states; out: as the user left them
};

using DevAskHook = int32_t (*)(DevQuestion& question);
void SetDevAskHook(DevAskHook hook);
int32_t DevAsk(DevQuestion& question);

bool CheckWriteSupport(DeviceObject& device, bool offerVirtual);
bool CheckWriteAllowed(DeviceObject* device);
// Whether the mode changed; turning it off needs the user's confirmation.
bool ToggleGlobalReadOnly();
// The write options question: the answer code; options in/out.
int32_t AskWithWriteOptions(DeviceObject& device, uint16_t message, uint32_t* options, const TextArg* captions,
                            uint16_t extraMessage);
// 0 written, 2 writing failed, else the answer.
int32_t DevWriteChangesAsk(DeviceObject& device);
bool AskConfirmChanges(DeviceObject& device, bool offerHold, bool discard);
bool DevConfirmChanges(DeviceObject& device, int32_t setId, bool editor);
bool AskPendingChanges(DeviceObject& device, bool immediate, bool offerHold);
// Whether the set may start; merge in/out.
bool DevHoldChangesAsk(DeviceObject& device, int32_t setId, bool* merge);
// False only when the user declined.
bool DevResetChangesAsk(DeviceObject& device, bool discardAll);

}  // namespace zova
