/*
 * Builds the real menu trees and hint lines with the built-in language, then compares item counts,
 * positions, key hints and whole texts. The fixture starts each test from reset settings and frees
 * the menu cache after it; the helpers turn menu items into wide strings that can be compared.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/language.h"
#include "app/settings_test_support.h"
#include "app/shell_settings.h"
#include "base/command_ids.h"
#include "base/msgtext.h"

namespace zova {
namespace {

class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() {
    test::ResetSettingsState();
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    LoadBuiltinLanguage();
  }
  ~MainMenuTest() override {
    // The cache outlives a test: without this the next one could get a tree built with this test's
    // debug rows or rebound keys.
    FreeMenuCache();
    ReleaseLanguages();
  }
  static std::u16string Hint(uint32_t word) {
    // 510 units for the text and one for the terminator.
    char16_t text[511];
    const int n = StatusHintText(text, word, 510);
    EXPECT_EQ(n, int(std::char_traits<char16_t>::length(text)));
    return text;
  }
};

// Null and separators both read as "-". Narrow text is widened byte by byte, which is right for
// ASCII texts such as the debug items'.
std::u16string TextOf(const MenuItem* item) {
  if (!item || item->IsSeparator()) return u"-";
  if (item->flags & kMenuTextWide) return reinterpret_cast<const char16_t*>(item->text);
  const std::string narrow = reinterpret_cast<const char*>(item->text);
  return std::u16string(narrow.begin(), narrow.end());
}

const MenuItem* TopMenu(const Menu* root, const char16_t* text) {
  for (const MenuItem* i = root->first; i; i = i->next)
    if (TextOf(i) == text) return i;
  return nullptr;
}

// Separators count as entries, and top must have a submenu.
std::vector<std::u16string> Items(const MenuItem* top) {
  std::vector<std::u16string> out;
  for (const MenuItem* i = top->submenu->first; i; i = i->next) out.push_back(TextOf(i));
  return out;
}

TEST_F(MainMenuTest, TheMainBarLacksTheEditorMenus) {
  const Menu* main = GetMenuTree(kMenuKindMain);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style, kMenuStyleBar);
  EXPECT_EQ(GetMenuTree(kMenuKindMain), main) << "cached";
  EXPECT_EQ(TopMenu(main, u"&Mode"), nullptr);
  EXPECT_EQ(TopMenu(main, u"Ed&it"), nullptr);
  ASSERT_NE(TopMenu(main, u"&Editor"), nullptr);
  // These are the ten unconditional rows, 1157 to 1166. The editor bar adds two separators and
  // seven commands, which makes the 19 below.
  EXPECT_EQ(Items(TopMenu(main, u"&Editor")).size(), 10u);
  const Menu* editor = GetMenuTree(kMenuKindEditor);
  ASSERT_NE(TopMenu(editor, u"&Mode"), nullptr);
  EXPECT_EQ(Items(TopMenu(editor, u"&Editor")).size(), 19u);
  EXPECT_EQ(MenuFindItemByCommand(editor, kCmdModeNtfsDir, true)->hint, 0u) << "F4 is taken by FAT directory mode";
  EXPECT_STREQ(reinterpret_cast<const char*>(MenuFindItemByCommand(editor, kCmdModeFatDir, true)->hint), "F4");
}

TEST_F(MainMenuTest, TheDebugAndOldSearchItemsFollowTheirSettings) {
  const std::vector<std::u16string> disk = Items(TopMenu(GetMenuTree(kMenuKindMain), u"&Disk"));
  EXPECT_EQ(std::count(disk.begin(), disk.end(), u"-"), 2);
  // Six commands come first, then the unconditional separator at index 6. In debug mode the debug
  // separator takes index 6 and "Find Function..." follows at 7.
  EXPECT_EQ(disk[6], u"-");
  const MenuItem* tools = TopMenu(GetMenuTree(kMenuKindMain), u"&Tools");
  const MenuItem* ntfs = MenuFindItemByCommand(GetMenuTree(kMenuKindMain), kCmdNtfsCopyFileIn, true);
  ASSERT_NE(ntfs, nullptr);
  EXPECT_EQ(MenuFindItemByCommand(GetMenuTree(kMenuKindMain), kCmdNtfsCreateAttrList, true), nullptr);
  EXPECT_EQ(MenuFindItemByCommand(GetMenuTree(kMenuKindMain), kCmdOldNtfsSearch, true), nullptr);
  EXPECT_NE(tools, nullptr);

  // Row conditions are read while a tree is built, so the cached tree has to go before new
  // settings can show.
  FreeMenuCache();
  Shell().debugMode = true;
  Shell().oldSearch = true;
  const Menu* debug = GetMenuTree(kMenuKindMain);
  const std::vector<std::u16string> debugDisk = Items(TopMenu(debug, u"&Disk"));
  EXPECT_EQ(debugDisk[7], u"Find Function...");
  EXPECT_EQ(MenuFindItemByCommand(debug, kCmdFindFunction, true)->hint, 0u);
  EXPECT_NE(MenuFindItemByCommand(debug, kCmdNtfsCreateAttrList, true), nullptr);
  EXPECT_NE(MenuFindItemByCommand(debug, kCmdOldFatSearch, true), nullptr);
}

TEST_F(MainMenuTest, ItemsShowTheirFirstKey) {
  const Menu* main = GetMenuTree(kMenuKindMain);
  const MenuItem* close = MenuFindItemByCommand(main, kCmdClose, true);
  EXPECT_STREQ(reinterpret_cast<const char*>(close->hint), "Ctrl+W");
  EXPECT_EQ(close->key, KeyNameParse("Ctrl+W"));
  EXPECT_EQ(MenuFindCommandByKey(main, KeyNameParse("Ctrl+D")), kCmdSelectDisk);
  FreeMenuCache();
  UserAccelRebind("Ctrl+Q", "Ctrl+X");
  EXPECT_STREQ(reinterpret_cast<const char*>(MenuFindItemByCommand(GetMenuTree(0), kCmdExit, true)->hint), "Ctrl+X");
}

TEST_F(MainMenuTest, StatusHintsJoinTheirParts) {
  EXPECT_EQ(Hint(kHintWordExitMenu), u"[Esc] Exit menu");
  EXPECT_EQ(Hint(kHintContextMenu | 1111), u"[F2] Context menu  [Ctrl+D] Select Disk / &Task...");
  EXPECT_EQ(Hint(kHintBack | kHintContextMenu), u"[F2] Context menu");
  EXPECT_EQ(Hint(kHintBack | kHintPartitions), u"[Esc] Back  [Ctrl+P] Partitions");
  EXPECT_EQ(Hint(kHintClose | kHintMenu), u"[Ctrl+W] &Close  [F10] Menu");
  EXPECT_EQ(Hint(kHintBootSectorType), u"[F7] Boot sector type");
  char16_t small[21];
  // "[Esc] Back" takes 10 of the 20 units, so Fits(10) just lets the details part start; two
  // blanks and "[Space] " fill the rest and its name is cut off. The menu part would need 20 + 12
  // units and is skipped.
  EXPECT_EQ(StatusHintText(small, kHintBack | kHintDetails | kHintMenu, 20), 20);
  EXPECT_EQ(std::u16string(small), u"[Esc] Back  [Space] ");
}

}  // namespace
}  // namespace zova
