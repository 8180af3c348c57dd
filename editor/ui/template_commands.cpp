#include "editor/ui/template_commands.h"

#include "editor/ui/editor_window.h"
#include "editor/ui/template_menu.h"
#include "editor/view_modes.h"
#include "ui/app_commands.h"
#include "ui/events.h"

namespace zova {
namespace {

// A template link's place in the object becomes a new place of the
// history, so Back returns to the link.
void FollowTemplateLink(ObjectEditorWindow* w, View* owner, const FileRef* target) {
  EditorView* v = w->view;
  if (!v || !target || target != v->targetObject || v->viewMode != kViewModeTemplate || !w->history) return;
  EditorWindowSaveCurrent(w);
  const FileRef* current = NavHistoryCurrent(*w->history);
  if (!current) return;
  FileRef copy = *target;
  const bool withTemplate = copy.templateIndex >= 0;
  if (withTemplate) {
    copy.viewMode = kViewModeTemplate;
    EditorViewRequestResolve(copy);
  }
  if (current->editorPosition == copy.editorPosition && current->editorField == copy.editorField &&
      (!withTemplate || current->requestedViewType == copy.requestedViewType))
    return;
  NavHistoryPushCurrent(*w->history);
  FileRef* entry = NavHistoryCurrent(*w->history);
  entry->editorPosition = copy.editorPosition;
  entry->editorField = copy.editorField;
  if (withTemplate) {
    entry->requestedViewType = copy.requestedViewType;
    entry->templateIndex = copy.templateIndex;
    entry->templateParam = copy.templateParam;
  }
  ObjectEditorWindowReplaceView(w, owner, entry, -1);
}

}  // namespace

intptr_t ObjectEditorWindowTemplateCommand(ObjectEditorWindow* w, View* owner, uint16_t command, uintptr_t info) {
  switch (command) {
    case kCmdTemplates: TemplatesMenuPopup(w, w->view); return 1;
    case kCmdTemplateChosen: {
      uint16_t next = 0;
      const int32_t index = TemplatesMenuCommand(int32_t(info), &next);
      if (index >= 0 && w->view) {
        ObjectEditorWindowSwitchMode(w, owner, kViewModeTemplate, w->view->positionRef->requestedViewType, index);
      } else if (next == kCmdTemplateOther) {
        AppPostCommandArg(kCmdTemplateOther, kCmdTemplates);  // its help topic
      } else if (next != 0) {
        ViewPostCommand(w, next, 0);
      }
      return 1;
    }
    case kCmdGotoInObject: FollowTemplateLink(w, owner, PayloadOf<kCmdGotoInObject>(info)); return 1;
    default: return 0;
  }
}

}  // namespace zova
