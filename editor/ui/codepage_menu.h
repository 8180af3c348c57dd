#pragma once
// The pop-up menu of the editor's display code page: "Unicode", "Default"
// while no current code page is set, then every row of the code-page table.
#include "base/command_ids.h"
#include "ui/view.h"

namespace zova {

struct Menu;
class EditorView;

// A fresh menu; the one built before is freed.
Menu* EditorCodepageMenuBuild();
// Runs the menu at the view; the choice reaches owner as command 5754 with
// the item number.
void EditorCodepageMenuRun(View* owner, EditorView* view);

}  // namespace zova
