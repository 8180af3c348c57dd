#include "editor/ui/editor_ui.h"

#include "editor/template_lookup.h"
#include "editor/ui/editor_messages.h"
#include "editor/ui/editor_view.h"
#include "volume/editor_link.h"

namespace zova {

void InstallEditorUi(EditorMenuProvider menuProvider) {
  InstallEditorMessages();
  SetEditorMenuProvider(menuProvider);
  SetEditorTemplateLookup(TemplateIndexForViewType);
}

void RemoveEditorUi() {
  SetEditorMenuProvider(nullptr);
  SetEditorTemplateLookup(nullptr);
  SetEditorSectorOwnerLookup(nullptr);
  RemoveEditorMessages();
}

}  // namespace zova
