#pragma once
// What the recovery engine asks of the user interface, which installs an
// asker at start (recovery/ui/). Without one no box opens: every question
// ends as if closed, and the action menu behind the questions then aborts
// the run, so that nothing is written that the user did not choose.
#include <cstdint>

namespace zova {

struct DeviceObject;
struct RecoveryEventPolicy;

struct RecoveryChoiceBox {
  uint16_t message = 0;
  const char16_t* detail = nullptr;  // the second text; null for none
  const char16_t* cause = nullptr;   // why it failed, below the lines; null for none
  const uint16_t* lines = nullptr;  // message ids
  int32_t count = 0;
  uint32_t enabled = 0;  // bit k: line k may be chosen
  int32_t chosen = 0;    // in: the line preselected; out: the line OK took
  bool actionButton = false;  // an "Action..." button besides OK and Cancel
};

// How a choice box ended: OK with a line, or any other way (Action..., Esc).
enum class RecoveryBoxEnd : uint8_t { kOk, kOther };

// The answers of the message boxes (the dialog result codes).
constexpr int32_t kRecoveryAnswerOk = 1;
constexpr int32_t kRecoveryAnswerCancel = 2;
constexpr int32_t kRecoveryAnswerYes = 6;
constexpr int32_t kRecoveryAnswerNo = 7;

// Buttons of a message box.
enum class RecoveryButtons : uint8_t { kOk, kOkCancel, kYesNo };

class RecoveryAsker {
 public:
  virtual ~RecoveryAsker() = default;
  virtual RecoveryBoxEnd Choose(RecoveryChoiceBox& box) = 0;
  // The message with the argument as an extra line (none when null); the
  // answer code.
  virtual int32_t Message(uint16_t message, const char16_t* argument, RecoveryButtons buttons) = 0;
  // The message over the argument and an explanation, answered Yes or No.
  virtual int32_t Question(uint16_t message, const char16_t* argument, uint16_t explanation) = 0;
  // The message with radio choices; true for OK, with the chosen line.
  virtual bool Options(uint16_t message, const uint16_t* lines, int32_t count, int32_t& chosen) = 0;
  // newName holds the proposal on entry and capacity units with the NUL.
  virtual bool RenameDialog(uint16_t prompt, const char16_t* oldName, char16_t* newName, int32_t capacity) = 0;
  // The rename threshold: label is the message of the number's line.
  virtual bool ThresholdDialog(uint16_t label, int32_t& value) = 0;
  // "Continue recovery to:": the folder (capacity units with the NUL) and
  // the substitute-names box.
  virtual bool ContinueToDialog(char16_t* path, int32_t capacity, bool& substitute) = 0;
  // The directory chooser with its title and prompt.
  virtual bool ChooseDirectory(char16_t* path, int32_t capacity) = 0;
  // Edits the policy; it changes only when the dialog ends with OK.
  virtual void EventHandlerDialog(RecoveryEventPolicy& policy) = 0;
  virtual void DeviceParamsDialog(DeviceObject* device, bool ioRequest) = 0;
};

// The asker stays the caller's; null removes it.
void SetRecoveryAsker(RecoveryAsker* asker);
bool RecoveryAskerInstalled();

// The installed asker's answers, or those of a closed box without one.
RecoveryBoxEnd RecoveryChoose(RecoveryChoiceBox& box);
int32_t RecoveryMessage(uint16_t message, const char16_t* argument, RecoveryButtons buttons);
int32_t RecoveryQuestion(uint16_t message, const char16_t* argument, uint16_t explanation);
bool RecoveryOptionsBox(uint16_t message, const uint16_t* lines, int32_t count, int32_t& chosen);
bool RecoveryRenameDialog(uint16_t prompt, const char16_t* oldName, char16_t* newName, int32_t capacity);
bool RecoveryThresholdDialog(uint16_t label, int32_t& value);
bool RecoveryContinueToDialog(char16_t* path, int32_t capacity, bool& substitute);
bool RecoveryChooseDirectory(char16_t* path, int32_t capacity);
void RecoveryEventHandlerDialog(RecoveryEventPolicy& policy);
void RecoveryDeviceParamsDialog(DeviceObject* device, bool ioRequest);

}  // namespace zova
