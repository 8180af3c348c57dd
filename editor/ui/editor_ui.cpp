#include "editor/ui/editor_ui.h"

#include "editor/ui/editor_messages.h"

namespace zova {

void InstallEditorUi(EditorMenuProvider menuProvider) {
  InstallEditorMessages();
  SetEditorMenuProvider(menuProvider);
}

void RemoveEditorUi() {
  SetEditorMenuProvider(nullptr);
  RemoveEditorMessages();
}

}  // namespace zova
