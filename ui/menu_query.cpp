#include "ui/menu.h"

namespace zova {
namespace {

bool CommandMatches(const MenuItem* item, int16_t command) {
  return item->IsCommand() && command >= 0 && item->command == command;
}

MenuItem* FirstWithFlag(const Menu* menu, uint16_t flag) {
  for (MenuItem* item = menu ? menu->first : nullptr; item; item = item->next)
    if (item->flags & flag) return item;
  return nullptr;
}

void MoveFlag(Menu* menu, MenuItem* item, uint16_t flag) {
  if (MenuItem* old = FirstWithFlag(menu, flag)) old->flags &= ~flag;
  if (item) item->flags |= flag;
}

MenuItem* LevelItem(const Menu* menu, int16_t command) { return MenuFindItemByCommand(menu, command, false); }

bool InRange(int16_t command, int16_t low, int16_t high) { return command >= 0 && command >= low && command <= high; }

void SetFlag(MenuItem* item, uint16_t flag, bool on) {
  if (on)
    item->flags |= flag;
  else
    item->flags &= ~flag;
}

}  // namespace

int16_t MenuFindCommandByKey(const Menu* menu, uint16_t key) {
  if (!menu || key == 0) return 0;
  for (const MenuItem* item = menu->first; item; item = item->next) {
    if (item->IsSubmenu()) {
      if (int16_t found = MenuFindCommandByKey(item->submenu, key)) return found;
    } else if (item->IsCommand() && item->Enabled() && item->key == key) {
      return item->command;
    }
  }
  return 0;
}

MenuItem* MenuFindItemByCommand(const Menu* menu, int16_t command, bool deep) {
  if (!menu || command == 0) return nullptr;
  for (MenuItem* item = menu->first; item; item = item->next) {
    if (CommandMatches(item, command)) return item;
    if (deep && item->IsSubmenu())
      if (MenuItem* found = MenuFindItemByCommand(item->submenu, command, true)) return found;
  }
  return nullptr;
}

MenuItem* MenuCurrentItem(const Menu* menu) { return FirstWithFlag(menu, kMenuCurrent); }
MenuItem* MenuMarkedItem(const Menu* menu) { return FirstWithFlag(menu, kMenuMarked); }

void MenuSetCurrentItem(Menu* menu, MenuItem* item) { MoveFlag(menu, item, kMenuCurrent); }
void MenuSetMarkedItem(Menu* menu, MenuItem* item) { MoveFlag(menu, item, kMenuMarked); }

bool MenuEnableCommand(Menu* menu, int16_t command, bool enable) {
  MenuItem* item = LevelItem(menu, command);
  if (!item) return false;
  SetFlag(item, kMenuDisabled, !enable);
  return true;
}

bool MenuCheckCommand(Menu* menu, int16_t command, bool check) {
  MenuItem* item = LevelItem(menu, command);
  if (!item) return false;
  SetFlag(item, kMenuChecked, check);
  return true;
}

bool MenuMarkCommand(Menu* menu, int16_t command) {
  MenuItem* item = LevelItem(menu, command);
  if (command != 0 && !item) return false;
  MenuSetMarkedItem(menu, item);
  return true;
}

bool MenuCheckRadioRange(Menu* menu, int16_t low, int16_t high, int16_t command) {
  if (!menu) return false;
  bool remembered = false;
  MenuItem* start = nullptr;
  for (MenuItem* item = menu->first; item && !start; item = item->next) {
    if (item->text != 0 && (low == 0 || InRange(item->command, low, high)))
      start = item;
    else if (item->IsSubmenu())
      remembered = MenuCheckRadioRange(item->submenu, low, high, command) || remembered;
  }
  if (!start) return remembered;
  for (MenuItem* item = start; item; item = item->next) {
    if (item != start && item->command == 0) break;
    SetFlag(item, kMenuChecked, item->command == command && item->text != 0);
    if (high != 0 && item->command >= high) break;
  }
  return true;
}

bool MenuEnableRange(Menu* menu, int16_t low, int16_t high, bool enable) {
  if (!menu) return false;
  for (MenuItem* item = menu->first; item; item = item->next) {
    if (item->IsSubmenu()) {
      MenuEnableRange(item->submenu, low, high, enable);
    } else if (item->IsCommand() && InRange(item->command, low, high)) {
      SetFlag(item, kMenuDisabled, !enable);
    }
  }
  return true;
}

void MenuCheckCommandDeep(Menu* menu, int16_t command, bool check) {
  if (!menu) return;
  for (MenuItem* item = menu->first; item; item = item->next) {
    if (item->IsSubmenu()) {
      MenuCheckCommandDeep(item->submenu, command, check);
    } else if (CommandMatches(item, command)) {
      SetFlag(item, kMenuChecked, check);
      return;
    }
  }
}

}  // namespace zova
