#pragma once
// How the disk editor shows its messages: error boxes, with a file name as
// an extra line, and the pending-changes buffer's messages through the hook
// the engine offers.
#include "base/msgtext.h"
#include "ui/view.h"

namespace zova {

void EditorShowError(View* owner, TextArg message, const char16_t* fileName);
// The engine's messages go to boxes from now on.
void InstallEditorMessages();
void RemoveEditorMessages();

}  // namespace zova
