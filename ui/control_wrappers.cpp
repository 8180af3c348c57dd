/*
 * Builds simple controls for a dialog and offers operations on controls that may be null. Each add
 * routine shifts the caller's client rectangle into the dialog's own coordinates, constructs the
 * control there and hands it to DialogInsertControl. The short variants fill in default arguments
 * and end in the same core routines. Numbered controls draw their numbers from a counter kept in
 * the dialog, or in its page owner.
 */
#include "ui/control_wrappers.h"

#include <algorithm>

#include "ui/button.h"
#include "ui/input_line.h"
#include "ui/progress_bar.h"
#include "ui/scroll_bar.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

// The flags passed on to Button. The others steer DlgAddButtonCore and are masked off before the
// cast to 8 bits.
constexpr uint8_t kButtonOwnFlags = kButtonDefaultStyle | kButtonDisabled | kButtonWide;
constexpr int32_t kBrowseNarrowDialog = 3;
constexpr int32_t kBrowseNarrowWindow = 4;
constexpr uint16_t kVerticalBarFlags = 9;
constexpr char kBrowseCaption[] = "...";

// Returns the control with its own type, so the callers can create, insert and return it in one
// expression.
template <class T>
T* Insert(Dialog* dialog, T* control) {
  DialogInsertControl(dialog, control);
  return control;
}

}  // namespace

// Adds the client area's top-left corner to both corners of the rectangle: with a client origin of
// (2, 1), a control at (5, 3) lands at (7, 4).
Rect DialogClientToOwn(const Dialog* dialog, const Rect& rect) {
  Rect client;
  GroupClientRect(dialog, DockCut::kNone, client);
  return Moved(rect, client.a.x, client.a.y);
}

Button* DlgAddButtonCore(Dialog* dialog, const Rect& rect, TextArg caption, uint16_t command, uint32_t flags) {
  Rect face = DialogClientToOwn(dialog, rect);
  Rect browse = face;
  // Both buttons share the rectangle given. For columns 10 to 30 in a dialog with the dialog
  // palette, the main button gets 10 to 27 and the browse button 26 to 30, so they overlap by one
  // column.
  if (flags & kDlgButtonBrowse) {
    face.b.x -= (dialog->options & kOptDialogPalette) ? kBrowseNarrowDialog : kBrowseNarrowWindow;
    browse.a.x = face.b.x - 1;
  }
  auto* button = Insert(dialog, new Button(face, caption, command, uint8_t(flags & kButtonOwnFlags)));
  if (flags & kDlgButtonInitialFocus) {
    DialogSetInitialFocus(dialog, button);
    dialog->focusFromButton = true;
  }
  // Taking a number advances the dialog's counter, so the order in which numbered controls are
  // added decides their numbers.
  if (flags & kDlgButtonNumbered) ButtonSetNumber(button, DialogNextNumber(dialog, 1));
  // Inserted after the main button, which stays the one returned. The command after the main one
  // must be free for it.
  if (flags & kDlgButtonBrowse) Insert(dialog, new Button(browse, TextPtr(kBrowseCaption), uint16_t(command + 1), 0));
  return button;
}

Button* DlgAddButton(Dialog* dialog, const Rect& rect, TextArg caption, uint32_t flags, uint16_t command) {
  return DlgAddButtonCore(dialog, rect, caption, command, flags);
}

Button* DlgAddButtonDefault(Dialog* dialog, const Rect& rect, TextArg caption, uint16_t command) {
  return DlgAddButtonCore(dialog, rect, caption, command, 0);
}

Button* DlgAddButtonHint(Dialog* dialog, const Rect& rect, TextArg caption, TextArg hint, uint32_t flags,
                         uint16_t command) {
  Button* button = DlgAddButtonCore(dialog, rect, caption, command, flags | kDlgButtonHint);
  button->hint = hint;
  return button;
}

StaticText* DlgAddStaticTextEx(Dialog* dialog, const Rect& rect, TextArg text, bool wide, uint32_t boxFlags) {
  return Insert(dialog, new StaticText(DialogClientToOwn(dialog, rect), text, wide, boxFlags));
}

StaticText* DlgAddStaticText(Dialog* dialog, const Rect& rect, TextArg text) {
  return DlgAddStaticTextEx(dialog, rect, text, false, 0);
}

StaticText* DlgAddStaticTextW(Dialog* dialog, const Rect& rect, const char16_t* text) {
  return DlgAddStaticTextEx(dialog, rect, TextPtr(text), true, 0);
}

StaticText* DlgAddStaticTextBox(Dialog* dialog, const Rect& rect) {
  Rect box = rect;
  // A rectangle of no height still gets one row for the line: rows 5 to 5 become 5 to 6.
  if (RectHeight(box) == 0) box.b.y = box.a.y + 1;
  return DlgAddStaticTextEx(dialog, box, 0, false, kBoxTopLine);
}

ProgressBar* DlgAddProgressBar(Dialog* dialog, const Rect& rect) {
  return Insert(dialog, new ProgressBar(DialogClientToOwn(dialog, rect)));
}

ScrollBar* DlgAddScrollBar(Dialog* dialog, const Rect& rect, uint16_t flags) {
  return Insert(dialog, new ScrollBar(DialogClientToOwn(dialog, rect), flags));
}

ScrollBar* DlgAddScrollBarVertical(Dialog* dialog, const Rect& rect) {
  return DlgAddScrollBar(dialog, rect, kVerticalBarFlags);
}

InputLine* DlgAddInputLine(Dialog* dialog, const Rect& rect, int32_t dataSize, intptr_t format, int32_t maxLength,
                           uint32_t flags) {
  // Display-only is a flag here but a separate, inverted argument of InputLine, so its bit is
  // cleared from the flags passed on.
  const bool editable = !(flags & kDlgInputDisplayOnly);
  return Insert(dialog,
                new InputLine(DialogClientToOwn(dialog, rect), dataSize, maxLength, format, editable, flags & ~1u));
}

InputLine* DlgAddInputLineSimple(Dialog* dialog, const Rect& rect, int32_t dataSize, int32_t maxLength) {
  return DlgAddInputLine(dialog, rect, dataSize, kInputFormatWide, maxLength, 0);
}

void ControlSetEnabled(bool enable, View* control) {
  if (control) control->SetEnabled(enable);
}

bool ControlSetValue(int32_t value, View* control) { return control && ViewSetValue(control, value); }

// A result of 0 can mean a null control as well as a value of 0.
int32_t ControlGetValue(View* control) { return control ? ViewGetValue(control) : 0; }

void ControlGrow(View* control, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2) {
  if (control) ViewGrowBounds(control, dx1, dy1, dx2, dy2);
}

void ControlSetVisible(bool visible, View* control) {
  if (control) ViewSetVisible(control, visible);
}

void ControlRedraw(View* control) {
  if (control) ViewRedraw(control);
}

void ControlBottomLeft(const Dialog* dialog, const View* control, Point& out) {
  if (!control) {
    ViewMakeGlobal(dialog, Point{0, 0}, out);
    return;
  }
  // size.y is one past the control's last row, hence the row below it.
  ViewMakeGlobal(control, Point{0, control->size.y}, out);
}

void ProgressBarStep(int32_t value, ProgressBar* bar) {
  if (!bar) return;
  if (value >= 0) {
    const bool modeChanged = bar->indeterminate;
    bar->indeterminate = false;
    // SetData is called just for a new value. If the value stays but the bar leaves the
    // indeterminate mode, it still has to be redrawn.
    if (value != bar->value) {
      bar->SetData(&value);
    } else if (modeChanged) {
      ViewRedraw(bar);
    }
    return;
  }
  const bool modeChanged = !bar->indeterminate;
  bar->indeterminate = true;
  const int64_t maximum = bar->maximum;
  // Widened before the sign is changed, because the lowest 32-bit value has no positive
  // counterpart in 32 bits. The sums below then cannot overflow either.
  const int64_t magnitude = -int64_t(value);
  int64_t next = bar->movingBack ? bar->value - magnitude : bar->value + magnitude;
  // A step past an end turns the direction and is taken from the current value, not from the end:
  // at 95 of 100, a step of 10 would give 105, so the block goes back to 85. The clamp catches
  // steps too long for both directions: at 40 of 100, a step of 150 ends at 0.
  if (next < 0 || next > maximum) {
    bar->movingBack = !bar->movingBack;
    next = std::clamp<int64_t>(bar->movingBack ? bar->value - magnitude : bar->value + magnitude, 0, maximum);
  }
  const int32_t stored = int32_t(next);
  if (stored != bar->value) {
    bar->SetData(&stored);
  } else if (modeChanged) {
    ViewRedraw(bar);
  }
}

int32_t DialogNextNumber(Dialog* dialog, int32_t n) {
  if (n == 0) return -1;
  // Pages of one owner share its counter, so their numbers run on from page to page. With the
  // counter at 5, a call for 3 returns 5 and leaves 8 for the next control.
  Dialog* counter = dialog->pageOwner ? dialog->pageOwner : dialog;
  const int32_t current = counter->runningNumber;
  counter->runningNumber += n;
  return current;
}

}  // namespace zova
