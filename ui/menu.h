#pragma once
// Menus: a linked structure of items that owns its texts and submenus. The
// main menu bar, the window menu bars (style kMenuStyleBar) and every context
// menu are built with these operations; menu_view.h shows and runs them.
#include <cstdint>

#include "base/command_payload.h"
#include "base/msgtext.h"

namespace zova {

struct UiEvent;
struct Menu;

// Item flags.
constexpr uint16_t kMenuChecked = 0x01;
constexpr uint16_t kMenuMarked = 0x02;  // becomes current when the menu opens again
constexpr uint16_t kMenuDisabled = 0x04;
constexpr uint16_t kMenuCurrent = 0x10;  // highlighted while the menu runs
constexpr uint16_t kMenuTextWide = 0x100;
constexpr uint16_t kMenuHintWide = 0x200;

constexpr uint16_t kMenuStyleBar = 2;

// One item. A separator has no text; a submenu item has a text, command 0
// and a submenu; a command item has a text and a command. Texts that are
// pointers are owned copies; message ids are resolved when drawn.
struct MenuItem {
  MenuItem* next = nullptr;
  TextArg text = 0;
  int16_t command = 0;
  uint16_t key = 0;  // accelerator KeyWord of a command item
  uint16_t flags = 0;
  TextArg hint = 0;         // command item: right-aligned shortcut or hint
  Menu* submenu = nullptr;  // submenu item

  bool IsSeparator() const { return text == 0; }
  bool IsSubmenu() const { return text != 0 && command == 0 && submenu != nullptr; }
  bool IsCommand() const { return text != 0 && command != 0; }
  bool Enabled() const { return !(flags & kMenuDisabled); }
};

struct Menu {
  MenuItem* first = nullptr;
  uint16_t style = 0;
};

// The item to open when the menu run reaches it.
template <>
struct CommandPayload<kCmdMenuOpenItem> { using Type = MenuItem; };

// The root being built and the link field the next item goes into.
struct MenuBuilder {
  Menu* root = nullptr;
  MenuItem** position = nullptr;
};

// Creation and freeing; out of memory gives null (and frees what was handed in).
Menu* MenuCreate(MenuItem* first);
Menu* MenuNew();
void MenuFree(Menu* menu);
void MenuFreeItems(MenuItem* first);
// Pointer texts are copied (UTF-16 by kMenuTextWide / kMenuHintWide in flags).
MenuItem* MenuNewItemNode(TextArg text, TextArg hint, uint16_t key, int16_t command, uint16_t flags, MenuItem* next);
MenuItem* MenuNewSeparatorNode(MenuItem* next);
MenuItem* MenuNewSubmenuNode(TextArg text, Menu* submenu, uint16_t flags, MenuItem* next);

// Appending at the end of the menu's own level; true when an item was added.
bool MenuAppend(Menu* menu, TextArg text, const char* hint, uintptr_t commandOrSubmenu, bool isSubmenu, bool wide);
bool MenuAddSeparator(Menu* menu);
bool MenuAddItem(Menu* menu, TextArg text, int16_t command);
bool MenuAddItemWithHint(Menu* menu, TextArg text, const char* hint, int16_t command);
bool MenuAddItemText(Menu* menu, TextArg text, int16_t command);
bool MenuAddSubmenu(Menu* menu, Menu* submenu, TextArg text);
bool MenuAddSubmenuWide(Menu* menu, Menu* submenu, TextArg text, bool wide);
bool MenuAddSubmenuText(Menu* menu, Menu* submenu, TextArg text);

// Nested building.
bool MenuBuilderBegin(MenuBuilder& builder);
bool MenuBuilderAddItem(MenuBuilder& builder, TextArg text, bool wide, int16_t command, const char* shortcut);
bool MenuBuilderBeginSubmenu(MenuBuilder& builder, TextArg text);
bool MenuBuilderEndSubmenu(MenuBuilder& builder);
Menu* MenuSetBarStyle(Menu** menu);

// Queries; a null menu is empty.
int16_t MenuFindCommandByKey(const Menu* menu, uint16_t key);
MenuItem* MenuFindItemByCommand(const Menu* menu, int16_t command, bool deep);
MenuItem* MenuFindHotkey(const Menu* menu, const UiEvent& key);
MenuItem* MenuCurrentItem(const Menu* menu);
MenuItem* MenuMarkedItem(const Menu* menu);

// Changes.
void MenuSetCurrentItem(Menu* menu, MenuItem* item);
void MenuSetMarkedItem(Menu* menu, MenuItem* item);
bool MenuEnableCommand(Menu* menu, int16_t command, bool enable);
bool MenuCheckCommand(Menu* menu, int16_t command, bool check);
bool MenuMarkCommand(Menu* menu, int16_t command);
bool MenuCheckRadioRange(Menu* menu, int16_t low, int16_t high, int16_t command);
bool MenuEnableRange(Menu* menu, int16_t low, int16_t high, bool enable);
void MenuCheckCommandDeep(Menu* menu, int16_t command, bool check);
bool MenuSetItemText(Menu* menu, int16_t command, TextArg text, TextArg hint, bool textWide, bool hintWide);
bool MenuSetItemTextById(Menu* menu, int16_t command, TextArg text, TextArg hint);

}  // namespace zova
