#pragma once
// The editor window's template commands: the templates pop-up (5755), the
// template chosen in it (5756) and a template link's move inside the
// object (8208).
#include <cstdint>

#include "editor/template_files.h"
#include "editor/ui/template_view.h"

namespace zova {

class ObjectEditorWindow;
class View;

intptr_t ObjectEditorWindowTemplateCommand(ObjectEditorWindow* window, View* owner, uint16_t command,
                                           uintptr_t info);

}  // namespace zova
