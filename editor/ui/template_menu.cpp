#include "editor/ui/template_menu.h"

#include "editor/template_files.h"
#include "editor/ui/editor_view.h"
#include "editor/view_modes.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kErrorBox = kDlgOk | 0x2;

Menu*& BuiltMenu() {
  static Menu* menu = nullptr;
  return menu;
}

void Append(Menu* menu, MenuItem* item) {
  MenuItem** at = &menu->first;
  while (*at) at = &(*at)->next;
  *at = item;
}

// A file whose macros expanded past the budget is told once per load.
void TellExpansionError(View* owner) {
  TemplateTable& table = TemplateTableInForce();
  if (!table.expansionError || table.expansionErrorFile.empty()) return;
  MsgBoxIdArg(owner, kMsgTemplateExpansion, TextPtr(table.expansionErrorFile.c_str()), kErrorBox);
  table.expansionErrorFile.clear();
}

}  // namespace

Menu* TemplatesMenuBuild() {
  TemplateTable& table = TemplateTableInForce();
  if (table.menuBuilt && BuiltMenu()) return BuiltMenu();
  MenuFree(BuiltMenu());
  BuiltMenu() = nullptr;
  Menu* menu = MenuNew();
  if (!menu) return nullptr;
  const std::vector<TemplateMenuRow>& rows = TemplatesMenuRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const TemplateMenuRow& row = rows[i];
    if (i + 1 == rows.size() && TemplateCount() > 0) Append(menu, MenuNewSeparatorNode(nullptr));
    const TextArg hint = row.hint.empty() ? 0 : TextPtr(row.hint.c_str());
    Append(menu, MenuNewItemNode(TextPtr(row.text.c_str()), hint, 0, int16_t(row.command), 0, nullptr));
  }
  BuiltMenu() = menu;
  return menu;
}

void TemplatesMenuPopup(View* owner, EditorView* view) {
  TemplatesEnsureLoaded(false);
  TellExpansionError(owner);
  Menu* menu = TemplatesMenuBuild();
  if (!menu) return;
  const int32_t count = TemplateCount();
  int16_t current = 0;
  if (view) {
    EditorViewSavePosition(view);
    if (view->positionRef->viewMode == kViewModeTemplate) current = int16_t(view->positionRef->templateIndex + 1);
  }
  if (count > 0) MenuCheckRadioRange(menu, 1, int16_t(count), current);
  MenuMarkCommand(menu, count > 0 && current > 0 ? current : int16_t(count + 1));
  Point at;
  ViewMakeGlobal(view ? static_cast<View*>(view) : owner, Point{0, 0}, at);
  PopupMenuRun(owner, at, menu, kPopupKeepMenu | kPopupSwapCommand, kCmdTemplateChosen);
}

}  // namespace zova
