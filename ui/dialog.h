#pragma once
// Dialogs: windows that bind one packed data record to their controls,
// validate before an ending command is accepted, and follow the keyboard
// conventions of dialog boxes (Enter presses the default, Esc cancels).
#include <cstdint>

#include "ui/window.h"

namespace zova {

// Ending and dialog-internal commands.
constexpr uint16_t kCmdOk = 1;
constexpr uint16_t kCmdCancel = 2;
constexpr uint16_t kCmdYes = 6;
constexpr uint16_t kCmdNo = 7;
constexpr uint16_t kCmdDataLoaded = 39;
constexpr uint16_t kCmdEnding = 40;

// Construction flags.
constexpr uint32_t kDialogEmbedded = 0x02;
constexpr uint32_t kDialogTitleWide = 0x10;
constexpr uint32_t kDialogModeless = 0x800;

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
  virtual void Unbind();

  bool modeless = false;
  bool bound = false;
  bool inactive = false;
  bool shown = false;
  Rect creationBounds;
  uint32_t defaultGrow = 0;
  DialogHook hook = nullptr;
  uintptr_t hookData = 0;
  void* record = nullptr;
  uint32_t recordSize = 0;

 private:
  bool Embedded() const { return tag != 0; }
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

}  // namespace zova
