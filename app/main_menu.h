#pragma once
// The menu bars of the main window (kind 0) and of the editor windows
// (kind 1), with the key names of their commands as hints, and the key-hint
// text of the status line.
#include <cstdint>

#include "app/accelerators.h"
#include "ui/menu.h"

namespace zova {

struct MenuTreeBuilder {
  bool acceleratorOnly = false;
  MenuBuilder builder;
  AccelTable* table = nullptr;
};

void MenuBuildItem(MenuTreeBuilder& b, TextArg text, uint16_t command);
void MenuBuildPlainItem(MenuTreeBuilder& b, const char* text, uint16_t command);
void MenuBuildSeparator(MenuTreeBuilder& b);
void MenuBuildSubmenuBegin(MenuTreeBuilder& b, TextArg text);
void MenuBuildSubmenuEnd(MenuTreeBuilder& b);

// The root menu with bar style; null in accelerator-only mode, which only
// marks the table entries the menu shows.
Menu* BuildMenuTree(int kind, AccelTable* table, bool acceleratorOnly);
Menu* GetMenuTree(int kind);
void FreeMenuCache();

// Hint word bits beside the message id in the low 15 bits.
constexpr uint32_t kHintDetails = 0x40000;
constexpr uint32_t kHintBack = 0x80000;
constexpr uint32_t kHintPartitions = 0x100000;
constexpr uint32_t kHintContextMenu = 0x200000;
constexpr uint32_t kHintSelect = 0x400000;
constexpr uint32_t kHintRecover = 0x800000;
constexpr uint32_t kHintClose = 0x1000000;
constexpr uint32_t kHintMenu = 0x2000000;
constexpr uint32_t kHintBootSectorType = 0x4000000;
constexpr uint32_t kHintWordExitMenu = 46;

int StatusHintText(char16_t* out, uint32_t word, int maximum);

}  // namespace zova
