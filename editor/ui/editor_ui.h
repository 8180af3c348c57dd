#pragma once
// The disk editor's user interface as the rest of the program reaches it:
// installed at start-up with the menu bar the shell builds for the editor
// windows.
#include "editor/ui/editor_window.h"

namespace zova {

void InstallEditorUi(EditorMenuProvider menuProvider);
void RemoveEditorUi();

}  // namespace zova
