#pragma once
// Showing, running and closing dialogs: the modal run through which the
// program asks and learns how a dialog ended, the steps it is made of, the
// event pump that keeps a dialog alive during long device work, and a small
// question box that works before a language is loaded.
#include <cstdint>
#include <functional>

#include "base/msgtext.h"
#include "ui/dialog.h"

namespace zova {

// Owner arguments besides a view: nullptr makes the current top window the
// caller; the other two open without a caller, the second also keeps the
// dialog above the other windows.
inline View* const kOwnerNone = reinterpret_cast<View*>(~uintptr_t(0));
inline View* const kOwnerNoneOnTop = reinterpret_cast<View*>(~uintptr_t(1));

// Ending reported when an end-of-run event cut the run short.
constexpr int32_t kDialogCutShort = -1;

// Runs the dialog modally with the record bound; the ending command, -1
// when the run was cut short, 0 when it could not be opened. The record is
// stored into only for an ending other than 0, Cancel or a negative one.
int32_t DialogExecute(View* owner, Dialog* dialog, void* record, uint32_t size);
bool DialogOpen(Dialog* dialog, View* owner, bool show, void* record, uint32_t size);
bool DialogShow(Dialog* dialog, void* record, uint32_t size);
int32_t DialogRunModal(Dialog* dialog);
void DialogEventLoop(Dialog* dialog, bool wait);
inline void DialogPumpEvents(Dialog* dialog) { DialogEventLoop(dialog, false); }
void DialogClose(Dialog* dialog);

// Set by a program that runs without anyone to answer (a headless tool):
// each modal dialog is shown to the hook, then ends as Enter would end it, or
// cut short when it has no default button; the run never waits for input.
using UnattendedProc = std::function<void(Dialog& dialog)>;
extern UnattendedProc UnattendedHook;

// The replaceable question; applying a language installs the message box.
using QuestionProc = int32_t (*)(View* owner, TextArg text, TextArg argument, uint16_t flags);
extern QuestionProc QuestionHook;
// A question with the standard buttons of the flags (0x100 Yes, 0x200 No,
// 0x400 OK, 0x800 Cancel; 0x10 makes the negative one the default).
int32_t QuickQuestion(View* owner, TextArg text, TextArg argument, uint16_t flags);

}  // namespace zova
