#include "ui/menu.h"

#include <new>

#include "base/mem.h"
#include "base/strings.h"
#include "ui/key_names.h"

namespace zova {
namespace {

// A message id is kept as it is, a pointer text becomes an owned copy.
bool CopyText(TextArg text, bool wide, TextArg* out) {
  if (text == 0 || TextArgIsId(text)) {
    *out = text;
    return true;
  }
  void* copy = StrDupKind(reinterpret_cast<const void*>(text), wide);
  *out = TextPtr(copy);
  return copy != nullptr;
}

void FreeText(TextArg& text) {
  if (text != 0 && !TextArgIsId(text)) MemFree(reinterpret_cast<void*>(text));
  text = 0;
}

void FreeItem(MenuItem* item) {
  FreeText(item->text);
  FreeText(item->hint);
  MenuFree(item->submenu);
  delete item;
}

// The link field at the end of a level.
MenuItem** LastLink(Menu* menu) {
  MenuItem** link = &menu->first;
  while (*link) link = &(*link)->next;
  return link;
}

bool AppendNode(Menu* menu, MenuItem* node) {
  if (!menu || !node) return false;
  *LastLink(menu) = node;
  return true;
}

// The text of an argument as resolved now, with its form.
const void* Resolved(TextArg text, bool* wide) {
  *wide = false;
  return TextResolve(text, wide);
}

}  // namespace

Menu* MenuCreate(MenuItem* first) {
  Menu* menu = new (std::nothrow) Menu;
  if (!menu) {
    MenuFreeItems(first);
    return nullptr;
  }
  menu->first = first;
  return menu;
}

Menu* MenuNew() { return MenuCreate(nullptr); }

void MenuFree(Menu* menu) {
  if (!menu) return;
  MenuFreeItems(menu->first);
  delete menu;
}

void MenuFreeItems(MenuItem* first) {
  while (first) {
    MenuItem* next = first->next;
    FreeItem(first);
    first = next;
  }
}

MenuItem* MenuNewItemNode(TextArg text, TextArg hint, uint16_t key, int16_t command, uint16_t flags, MenuItem* next) {
  if (text == 0 || command == 0) return next;
  MenuItem* item = new (std::nothrow) MenuItem;
  if (item && CopyText(text, flags & kMenuTextWide, &item->text) && CopyText(hint, flags & kMenuHintWide, &item->hint)) {
    item->command = command;
    item->key = key;
    item->flags = flags;
    item->next = next;
    return item;
  }
  if (item) FreeItem(item);
  MenuFreeItems(next);
  return nullptr;
}

MenuItem* MenuNewSeparatorNode(MenuItem* next) {
  MenuItem* item = new (std::nothrow) MenuItem;
  if (!item) {
    MenuFreeItems(next);
    return nullptr;
  }
  item->flags = kMenuDisabled;
  item->next = next;
  return item;
}

MenuItem* MenuNewSubmenuNode(TextArg text, Menu* submenu, uint16_t flags, MenuItem* next) {
  if (text == 0) {
    MenuFree(submenu);
    return next;
  }
  MenuItem* item = new (std::nothrow) MenuItem;
  if (item && CopyText(text, flags & kMenuTextWide, &item->text)) {
    item->submenu = submenu;
    item->flags = flags;
    item->next = next;
    return item;
  }
  if (item) FreeItem(item);
  MenuFree(submenu);
  MenuFreeItems(next);
  return nullptr;
}

bool MenuAppend(Menu* menu, TextArg text, const char* hint, uintptr_t commandOrSubmenu, bool isSubmenu, bool wide) {
  if (!menu) return false;
  const uint16_t flags = wide ? kMenuTextWide : 0;
  MenuItem* node;
  if (text == 0)
    node = MenuNewSeparatorNode(nullptr);
  else if (isSubmenu)
    node = MenuNewSubmenuNode(text, reinterpret_cast<Menu*>(commandOrSubmenu), flags, nullptr);
  else
    node = MenuNewItemNode(text, TextPtr(hint), 0, int16_t(commandOrSubmenu), flags, nullptr);
  return AppendNode(menu, node);
}

bool MenuAddSeparator(Menu* menu) { return MenuAppend(menu, 0, nullptr, 0, false, false); }

bool MenuAddItem(Menu* menu, TextArg text, int16_t command) {
  return MenuAppend(menu, text, nullptr, uint16_t(command), false, false);
}

bool MenuAddItemWithHint(Menu* menu, TextArg text, const char* hint, int16_t command) {
  bool wide;
  const void* resolved = Resolved(text, &wide);
  return MenuAppend(menu, TextPtr(resolved), hint, uint16_t(command), false, wide);
}

bool MenuAddItemText(Menu* menu, TextArg text, int16_t command) {
  return MenuAddItemWithHint(menu, text, nullptr, command);
}

bool MenuAddSubmenu(Menu* menu, Menu* submenu, TextArg text) { return MenuAddSubmenuWide(menu, submenu, text, false); }

bool MenuAddSubmenuWide(Menu* menu, Menu* submenu, TextArg text, bool wide) {
  return MenuAppend(menu, text, nullptr, reinterpret_cast<uintptr_t>(submenu), true, wide);
}

bool MenuAddSubmenuText(Menu* menu, Menu* submenu, TextArg text) {
  bool wide;
  const void* resolved = Resolved(text, &wide);
  return MenuAddSubmenuWide(menu, submenu, TextPtr(resolved), wide);
}

// ---- builder

namespace {

bool BuilderPut(MenuBuilder& builder, MenuItem* node) {
  if (!node || !builder.position) return false;
  node->next = *builder.position;
  *builder.position = node;
  builder.position = &node->next;
  return true;
}

// The level (given by its first-item field) whose chain holds the link, or
// null; *parent gets the level holding that level's submenu item.
MenuItem** FindLevelParent(MenuItem** level, MenuItem** link, MenuItem*** parent) {
  for (MenuItem** l = level;; l = &(*l)->next) {
    if (l == link) return level;
    if (!*l) return nullptr;
    MenuItem* item = *l;
    if (!item->IsSubmenu()) continue;
    MenuItem** found = FindLevelParent(&item->submenu->first, link, parent);
    if (!found) continue;
    if (!*parent) *parent = level;
    return found;
  }
}

}  // namespace

bool MenuBuilderBegin(MenuBuilder& builder) {
  builder.root = MenuNew();
  builder.position = builder.root ? &builder.root->first : nullptr;
  return builder.root != nullptr;
}

bool MenuBuilderAddItem(MenuBuilder& builder, TextArg text, bool wide, int16_t command, const char* shortcut) {
  if (text == 0) return BuilderPut(builder, MenuNewSeparatorNode(nullptr));
  if (command == 0) return false;
  const void* resolved = TextResolve(text, &wide);
  return BuilderPut(builder, MenuNewItemNode(TextPtr(resolved), TextPtr(shortcut), KeyNameParse(shortcut), command,
                                             wide ? kMenuTextWide : 0, nullptr));
}

bool MenuBuilderBeginSubmenu(MenuBuilder& builder, TextArg text) {
  Menu* submenu = MenuNew();
  if (!submenu) return false;
  bool wide;
  const void* resolved = Resolved(text, &wide);
  MenuItem* node = MenuNewSubmenuNode(TextPtr(resolved), submenu, wide ? kMenuTextWide : 0, nullptr);
  if (!node) return false;
  if (!BuilderPut(builder, node)) {
    FreeItem(node);
    return false;
  }
  builder.position = &submenu->first;
  return true;
}

bool MenuBuilderEndSubmenu(MenuBuilder& builder) {
  if (!builder.root) return false;
  MenuItem** parent = nullptr;
  MenuItem** level = FindLevelParent(&builder.root->first, builder.position, &parent);
  if (!level || !parent) return false;
  MenuItem** last = parent;
  while ((*last)->next) last = &(*last)->next;
  builder.position = &(*last)->next;
  return true;
}

Menu* MenuSetBarStyle(Menu** menu) {
  if (menu && *menu) (*menu)->style = kMenuStyleBar;
  return menu ? *menu : nullptr;
}

// ---- texts

bool MenuSetItemText(Menu* menu, int16_t command, TextArg text, TextArg hint, bool textWide, bool hintWide) {
  if (!menu || command == 0 || text == 0) return false;
  MenuItem* item = MenuFindItemByCommand(menu, command, true);
  if (!item) return false;
  TextArg newText, newHint = 0;
  if (!CopyText(text, textWide, &newText)) return false;
  if (!CopyText(hint, hintWide, &newHint)) {
    FreeText(newText);
    return false;
  }
  FreeText(item->text);
  FreeText(item->hint);
  item->text = newText;
  item->hint = newHint;
  item->flags = (item->flags & ~(kMenuTextWide | kMenuHintWide)) | (textWide ? kMenuTextWide : 0) |
                (hintWide ? kMenuHintWide : 0);
  return true;
}

bool MenuSetItemTextById(Menu* menu, int16_t command, TextArg text, TextArg hint) {
  bool textWide;
  const void* resolvedText = Resolved(text, &textWide);
  bool hintWide = true;
  const void* resolvedHint = TextResolve(hint, &hintWide);
  return MenuSetItemText(menu, command, TextPtr(resolvedText), TextPtr(resolvedHint), textWide, hintWide);
}

}  // namespace zova
