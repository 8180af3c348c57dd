#pragma once
// The pop-up templates menu of an editor window: one row per listed
// template with its hot key, a radio mark on the view's template, then
// "Update templates". The choice reaches the owner as command 5756.
#include "base/message_ids.h"
#include "ui/view.h"

namespace zova {

class EditorView;
struct Menu;

// The menu of the loaded templates, built once per load.
Menu* TemplatesMenuBuild();
// Shows the menu at the view's origin (the window's origin without one).
void TemplatesMenuPopup(View* owner, EditorView* view);

}  // namespace zova
