/*
 * Builds and runs the pop-up for choosing a code page. Items are numbered from 1 without gaps, so
 * a table row's number depends on whether "Default" is offered, which the build records in the
 * shared EditorCodepageChoice. The latest menu stays in a static pointer until the next build
 * frees it.
 */
#include "editor/ui/codepage_menu.h"

#include "base/codepage.h"
#include "editor/codepage_choice.h"
#include "editor/ui/editor_view.h"
#include "ui/menu.h"
#include "ui/menu_view.h"

namespace zova {
namespace {

constexpr int32_t kDigitHints = 10;
constexpr int32_t kLetterHintsEnd = 36;

Menu*& BuiltMenu() {
  static Menu* menu = nullptr;
  return menu;
}

// "&0" .. "&9", then "&A" .. "&Z"; none after that.
void HintFor(int32_t item, char* hint) {
  // Item 1 gets "&0", item 11 "&A" and item 36 "&Z"; from item 37 on the hint is empty.
  const int32_t k = item - 1;
  hint[0] = 0;
  if (k >= kLetterHintsEnd) return;
  hint[0] = '&';
  hint[1] = k < kDigitHints ? char('0' + k) : char('A' + (k - kDigitHints));
  hint[2] = 0;
}

void AddItem(Menu* menu, TextArg text, bool wide, int32_t item) {
  char hint[3];
  HintFor(item, hint);
  // Walking the links by address lets an empty menu take its first item without a special case.
  MenuItem** at = &menu->first;
  while (*at) at = &(*at)->next;
  *at = MenuNewItemNode(text, hint[0] ? TextPtr(hint) : 0, 0, int16_t(item), wide ? kMenuTextWide : 0, nullptr);
}

}  // namespace

Menu* EditorCodepageMenuBuild() {
  MenuFree(BuiltMenu());
  Menu* menu = MenuNew();
  BuiltMenu() = menu;
  if (!menu) return nullptr;
  EditorCodepageChoice& choice = EditorCodepage();
  int32_t item = 1;
  AddItem(menu, TextPtr("Unicode"), false, item++);
  // With "Default" shown the first table row is item 3, otherwise item 2.
  choice.defaultOffered = CurrentCodepage < 0;
  if (choice.defaultOffered) AddItem(menu, TextPtr("Default"), false, item++);
  for (int32_t row = 0; row < CodepageCount(); ++row) {
    char16_t name[kCodepageNameMax + 1] = {};
    CodepageNameWide(row, name, kCodepageNameMax);
    AddItem(menu, TextPtr(name), true, item++);
  }
  return menu;
}

void EditorCodepageMenuRun(View* owner, EditorView* view) {
  Menu* menu = EditorCodepageMenuBuild();
  if (!menu) return;
  const int16_t current = int16_t(EditorCodepageCurrentItem());
  MenuCheckCommandDeep(menu, current, true);
  MenuMarkCommand(menu, current);
  Point at;
  ViewMakeGlobal(view, Point{0, 0}, at);
  // The menu must survive the pop-up because BuiltMenu still points to it.
  PopupMenuRun(owner, at, menu, kPopupKeepMenu | kPopupSwapCommand, kCmdEncodingChosen);
}

}  // namespace zova
