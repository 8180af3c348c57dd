#pragma once
// The button row along the bottom of a multi-panel window (slot 3). The
// shell describes the wanted buttons in the window's WindowButtonBar model;
// when the description changes, the model builds a ButtonBarDialog and puts
// it, inside a frameless panel, into slot 3. A press posts the entry's
// command to the application.
#include <cstdint>

#include "base/command_ids.h"
#include "base/msgtext.h"
#include "ui/dialog.h"

namespace zova {

class MultiPanelWindow;
class Button;

constexpr int kButtonBarEntries = 8;

struct ButtonBarEntry {
  uint16_t command = 0;
  TextArg text = 0;  // a message id or a pointer to a text
  bool wide = false;
  int32_t value = 0;
  bool enabled = true;
  bool operator==(const ButtonBarEntry&) const = default;
};

class WindowButtonBar {
 public:
  WindowButtonBar(MultiPanelWindow* owner, uint32_t arg);
  virtual ~WindowButtonBar() = default;
  WindowButtonBar(const WindowButtonBar&) = delete;
  WindowButtonBar& operator=(const WindowButtonBar&) = delete;

  MultiPanelWindow* owner;
  bool dirty = false;
  uint32_t arg;
  int32_t shownCount = 0;
  bool shownWideFirst = false;
  ButtonBarEntry shown[kButtonBarEntries];
  int32_t pendingCount = 0;
  bool pendingWideFirst = false;
  ButtonBarEntry pending[kButtonBarEntries];
};

class ButtonBarDialog : public Dialog {
 public:
  explicit ButtonBarDialog(WindowButtonBar* bar);
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;

  WindowButtonBar* bar;
};

void WindowButtonBarClear(WindowButtonBar* bar);
bool WindowButtonBarAdd(WindowButtonBar* bar, uint16_t command, TextArg text, int32_t value);
void WindowButtonBarCommit(WindowButtonBar* bar, bool wideFirst);
void WindowButtonBarReset(WindowButtonBar* bar);
void WindowButtonBarApply(WindowButtonBar* bar);
// The width a bar button takes for its caption.
int32_t ButtonBarButtonWidth(TextArg text, bool wide);
Button* DlgAddButtonFit(Dialog* dialog, Rect rect, TextArg caption, uint32_t flags, uint16_t command);

}  // namespace zova
