#pragma once
// Dialogs: windows that bind one packed data record to their controls,
// validate before an ending command is accepted, and follow the keyboard
// conventions of dialog boxes (Enter presses the default, Esc cancels).
#include <cstdint>

#include "base/command_ids.h"
#include "ui/window.h"

namespace zova {

// Ending and dialog-internal commands.

// Construction flags.
constexpr uint32_t kDialogEmbedded = 0x02;
constexpr uint32_t kDialogTitleWide = 0x10;
constexpr uint32_t kDialogModeless = 0x800;

// options2 bits: centre the dialog when it opens.
constexpr uint16_t kOpt2CentreX = 0x10;
constexpr uint16_t kOpt2CentreY = 0x20;

class Dialog;
using DialogHook = void (*)(Dialog* dialog, UiEvent& event);

class Dialog : public Window {
 public:
  Dialog(const Rect& bounds, TextArg title, uint32_t flags);

  void OnEvent(UiEvent& event) override;
  bool Valid(uint16_t command) override;
  void BeforeClose() override;
  void AfterClose() override;
  bool CommandAllowed(uint16_t command) override;
  void EndModal(uint16_t command) override;

  virtual void BindData(void* record, uint32_t size);
  // Called on each pass of the event loop that handled events.
  virtual void IdleHook();
  // One step of background work; the default ends the loop after it.
  virtual void LoopStep();
  // The background loop: LoopStep while the loop flag is set and no input waits.
  virtual void RunLoop();
  virtual void Unbind();

  bool Embedded() const { return tag != 0; }

  bool modeless = false;
  bool callerDisabled = false;
  bool bound = false;
  bool loop = false;
  bool inactive = false;
  bool noIdleStep = false;
  Rect placement;  // where it was last closed; all zero when none
  View* initialFocus = nullptr;
  bool focusFromButton = false;
  bool shown = false;
  Rect creationBounds;
  uint32_t defaultGrow = 0;
  int32_t creationWidth = 0;
  int32_t creationHeight = 0;
  DialogHook hook = nullptr;
  uintptr_t hookData = 0;
  Dialog* pageOwner = nullptr;
  int32_t runningNumber = 0;
  void* record = nullptr;
  uint32_t recordSize = 0;
  View* caller = nullptr;  // the window it disabled or returns the focus to

 private:
  bool Ignores() const { return !Embedded() && inactive; }
  bool OnKey(UiEvent& event);
};

View* DialogInsertControl(Dialog* dialog, View* control);
void DialogSetDefaultGrow(Dialog* dialog, uint32_t grow);
void DialogSetHook(Dialog* dialog, DialogHook hook);
// Walks the controls in insertion order: each takes DataSize bytes at the
// offset, which then advances by the size and the control's data gap.
void DialogStoreData(Dialog* dialog, void* record);
void DialogLoadData(Dialog* dialog, const void* record);
bool DialogFocusByKey(Dialog* dialog, uint16_t key);

// Focus and placement.
void DialogSetInitialFocus(Dialog* dialog, View* control);
void DialogSetFocus(Dialog* dialog, View* control);
void DialogFocusControl(Dialog* dialog, View* control);
void DialogSetPlacement(Dialog* dialog, Point at);
void DialogGetPlacement(const Dialog* dialog, Rect& out);
void DialogApplyPlacement(Dialog* dialog);

// Running and suspending.
bool DialogIsRunning(const Dialog* dialog);
bool DialogIsActive(const Dialog* dialog);
void DialogSetRunning(Dialog* dialog, bool on);
void DialogSuspend(Dialog* dialog);
bool DialogIdleCheck(Dialog* dialog);
void DialogStopLoop(Dialog* dialog);
void DialogSetLoopFlag(Dialog* dialog, bool on);

}  // namespace zova
