#include "editor/ui/template_commands.h"

#include "editor/ui/editor_window.h"
#include "editor/ui/template_menu.h"
#include "editor/view_modes.h"
#include "ui/events.h"

namespace zova {
namespace {

// A template link moved the cursor: to the target's block and offset, in
// the template it names.
void GotoInObject(ObjectEditorWindow* w, View* owner, const FileRef* target) {
  EditorView* v = w->view;
  if (!v || !target) return;
  if (target->templateIndex >= 0 &&
      ObjectEditorWindowSwitchMode(w, owner, kViewModeTemplate, 0, target->templateIndex)) {
    TemplateView* fresh = dynamic_cast<TemplateView*>(w->view);
    if (fresh) TemplateViewSetTemplate(fresh, target->templateIndex, target->templateParam);
  }
  ObjectEditorWindowPlaceCursor(w, owner, target->editorField, target->editorPosition);
}

}  // namespace

intptr_t ObjectEditorWindowTemplateCommand(ObjectEditorWindow* w, View* owner, uint16_t command, uintptr_t info) {
  switch (command) {
    case kCmdTemplatesPopup: TemplatesMenuPopup(w, w->view); return 1;
    case kCmdTemplateChosen: {
      uint16_t next = 0;
      const int32_t index = TemplatesMenuCommand(int32_t(info), &next);
      if (index >= 0 && w->view) {
        ObjectEditorWindowSwitchMode(w, owner, kViewModeTemplate, w->view->positionRef->requestedViewType, index);
      } else if (next != 0) {
        ViewPostCommand(w, next, 0);
      }
      return 1;
    }
    case kCmdGotoInObject: GotoInObject(w, owner, reinterpret_cast<const FileRef*>(info)); return 1;
    default: return 0;
  }
}

}  // namespace zova
