#pragma once
// Filling dialogs: each add-control routine creates one control in a
// rectangle of the dialog's client coordinates, inserts it through
// DialogInsertControl (so it takes the default grow flags and its place in
// the data record) and returns it. Beside them stand control operations
// that accept a nil control, and the running number of numbered controls.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Caption;
class Cluster;
class ComboBox;
class HexInput;
class InputLine;
class LinkLabel;
class ListBox;
class SegmentBar;
class ProgressBar;
class ScrollBar;
class StaticText;

// DlgAddButtonCore flags besides those the button takes itself.
constexpr uint32_t kDlgButtonInitialFocus = 0x01;
constexpr uint32_t kDlgButtonHint = 0x40;
constexpr uint32_t kDlgButtonNumbered = 0x400;
constexpr uint32_t kDlgButtonBrowse = 0x1000;  // a "..." button with command + 1 beside it

// DlgAddInputLine flags besides those the input line takes itself.
constexpr uint32_t kDlgInputDisplayOnly = 0x01;

// The rectangle in the dialog's own coordinates.
Rect DialogClientToOwn(const Dialog* dialog, const Rect& rect);

Button* DlgAddButtonCore(Dialog* dialog, const Rect& rect, TextArg caption, uint16_t command, uint32_t flags);
Button* DlgAddButton(Dialog* dialog, const Rect& rect, TextArg caption, uint32_t flags, uint16_t command);
Button* DlgAddButtonDefault(Dialog* dialog, const Rect& rect, TextArg caption, uint16_t command);
Button* DlgAddButtonHint(Dialog* dialog, const Rect& rect, TextArg caption, TextArg hint, uint32_t flags,
                         uint16_t command);
StaticText* DlgAddStaticTextEx(Dialog* dialog, const Rect& rect, TextArg text, bool wide, uint32_t boxFlags);
StaticText* DlgAddStaticText(Dialog* dialog, const Rect& rect, TextArg text);
StaticText* DlgAddStaticTextW(Dialog* dialog, const Rect& rect, const char16_t* text);
StaticText* DlgAddStaticTextBox(Dialog* dialog, const Rect& rect);
ProgressBar* DlgAddProgressBar(Dialog* dialog, const Rect& rect);
ScrollBar* DlgAddScrollBar(Dialog* dialog, const Rect& rect, uint16_t flags);
ScrollBar* DlgAddScrollBarVertical(Dialog* dialog, const Rect& rect);
// format: kInputFormatWide, kInputFormatNarrow or a value format.
InputLine* DlgAddInputLine(Dialog* dialog, const Rect& rect, int32_t dataSize, intptr_t format, int32_t maxLength,
                           uint32_t flags);
InputLine* DlgAddInputLineSimple(Dialog* dialog, const Rect& rect, int32_t dataSize, int32_t maxLength);

// DlgAddCluster flags besides those the cluster takes itself.
constexpr uint32_t kDlgClusterNumbered = 0x40;
// DlgAddLinkLabel flags.
constexpr uint32_t kDlgLinkWide = 0x01;

Caption* DlgAddCaption(Dialog* dialog, const Rect& rect, TextArg text);
Caption* DlgAddCaptionBlank(Dialog* dialog, const Rect& rect);
LinkLabel* DlgAddLinkLabel(Dialog* dialog, const Rect& rect, TextArg text, uint32_t flags, uint16_t command);
// address: a link text offered instead of the command when given.
LinkLabel* DlgAddLinkLabelEx(Dialog* dialog, const Rect& rect, TextArg text, uint16_t command, TextArg second,
                             TextArg address, uint32_t flags);
SegmentBar* DlgAddSegmentBar(Dialog* dialog, const Rect& rect);
// flags: kClusterCheckBoxes for check boxes (else radio buttons), numbered.
Cluster* DlgAddCluster(Dialog* dialog, const Rect& rect, uint32_t flags, int32_t count, TextArg texts);
ComboBox* DlgAddComboBox(Dialog* dialog, const Rect& rect, TextArg list, intptr_t format, int32_t maxLength,
                         int32_t dataSize, int32_t count, bool listWide);
ComboBox* DlgAddComboBoxSimple(Dialog* dialog, const Rect& rect, TextArg list, int32_t count);
ListBox* DlgAddListBox(Dialog* dialog, const Rect& rect, TextArg strings, int32_t count, bool marks, bool twoColumns);
HexInput* DlgAddHexInput(Dialog* dialog, const Rect& rect, int32_t size);
ListBox* DlgAddListBoxEx(Dialog* dialog, const Rect& rect, TextArg strings, int32_t count, uint32_t listFlags);

void ControlSetEnabled(bool enable, View* control);
// SetData from a 32-bit value; false for a nil control.
bool ControlSetValue(int32_t value, View* control);
int32_t ControlGetValue(View* control);
void ControlGrow(View* control, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2);
void ControlSetVisible(bool visible, View* control);
void ControlRedraw(View* control);
// The screen point just below the control's lower-left corner; the
// dialog's origin for a nil control.
void ControlBottomLeft(const Dialog* dialog, const View* control, Point& out);
// A value of 0 or more sets the bar; a negative one moves the indeterminate
// block by its magnitude, bouncing at the ends.
void ProgressBarStep(int32_t value, ProgressBar* bar);

// The current running number, then n added; -1 without counting for n 0.
// A page counts on its page owner.
int32_t DialogNextNumber(Dialog* dialog, int32_t n);

}  // namespace zova
