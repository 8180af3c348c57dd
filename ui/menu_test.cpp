#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/key_names.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

std::string Utf8(TextArg t) {
  bool wide = false;
  const void* p = TextResolve(t, &wide);
  return wide || !p ? std::string("?") : std::string(static_cast<const char*>(p));
}

int g_language = 0;
const void* Texts(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  if (id != 900) return nullptr;
  return g_language == 0 ? "&Open" : "&Ouvrir";
}

class MenuModelTest : public UiTest {
 protected:
  MenuModelTest() { SetMessageTextCallback(Texts); }
  ~MenuModelTest() override {
    SetMessageTextCallback(nullptr);
    g_language = 0;
  }
};

// File: Open (Ctrl+O), Save; Edit: Copy, More: Find (Alt+F7).
Menu* Build() {
  MenuBuilder b;
  EXPECT_TRUE(MenuBuilderBegin(b));
  EXPECT_FALSE(MenuBuilderEndSubmenu(b));  // already in the root level
  EXPECT_TRUE(MenuBuilderBeginSubmenu(b, TextPtr("&File")));
  EXPECT_TRUE(MenuBuilderAddItem(b, TextPtr("&Open"), false, 10, "Ctrl+O"));
  EXPECT_FALSE(MenuBuilderAddItem(b, TextPtr("Nothing"), false, 0, nullptr));
  EXPECT_TRUE(MenuBuilderAddItem(b, 0, false, 0, nullptr));  // separator
  EXPECT_TRUE(MenuBuilderAddItem(b, TextPtr("&Save"), false, 11, nullptr));
  EXPECT_TRUE(MenuBuilderEndSubmenu(b));
  EXPECT_TRUE(MenuBuilderBeginSubmenu(b, TextPtr("&Edit")));
  EXPECT_TRUE(MenuBuilderAddItem(b, TextPtr("&Copy"), false, 20, nullptr));
  EXPECT_TRUE(MenuBuilderBeginSubmenu(b, TextPtr("&More")));
  EXPECT_TRUE(MenuBuilderAddItem(b, TextPtr("&Find"), false, 30, "Alt+F7"));
  EXPECT_TRUE(MenuBuilderEndSubmenu(b));
  EXPECT_TRUE(MenuBuilderAddItem(b, TextPtr("&Paste"), false, 21, nullptr));  // back in Edit
  EXPECT_TRUE(MenuBuilderEndSubmenu(b));
  EXPECT_TRUE(MenuBuilderAddItem(b, TextPtr("E&xit"), false, 40, "Alt+X"));  // in the root
  return MenuSetBarStyle(&b.root);
}

TEST_F(MenuModelTest, TheBuilderNestsSubmenusAndParsesShortcuts) {
  Menu* m = Build();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->style, kMenuStyleBar);
  const MenuItem* file = m->first;
  ASSERT_TRUE(file->IsSubmenu());
  EXPECT_EQ(Utf8(file->text), "&File");
  const MenuItem* open = file->submenu->first;
  EXPECT_EQ(open->key, KeyNameParse("Ctrl+O"));
  EXPECT_EQ(Utf8(open->hint), "Ctrl+O");
  EXPECT_TRUE(open->next->IsSeparator());
  EXPECT_EQ(open->next->flags, kMenuDisabled);
  const MenuItem* edit = file->next;
  const MenuItem* more = edit->submenu->first->next;
  EXPECT_TRUE(more->IsSubmenu());
  EXPECT_EQ(more->next->command, 21);
  EXPECT_EQ(edit->next->command, 40);
  EXPECT_EQ(edit->next->next, nullptr);
  MenuFree(m);
}

TEST_F(MenuModelTest, AcceleratorsAreFoundAtAnyDepthUnlessDisabled) {
  Menu* m = Build();
  EXPECT_EQ(MenuFindCommandByKey(m, KeyNameParse("Alt+F7")), 30);
  EXPECT_EQ(MenuFindCommandByKey(m, KeyNameParse("Alt+X")), 40);
  EXPECT_EQ(MenuFindCommandByKey(m, 0), 0);
  Menu* more = MenuFindItemByCommand(m, 20, true)->next->submenu;
  EXPECT_TRUE(MenuEnableCommand(more, 30, false));
  EXPECT_EQ(MenuFindCommandByKey(m, KeyNameParse("Alt+F7")), 0);
  EXPECT_EQ(MenuFindItemByCommand(m, 30, false), nullptr);  // not on this level
  EXPECT_NE(MenuFindItemByCommand(m, 30, true), nullptr);
  EXPECT_FALSE(MenuEnableCommand(m, 30, true));
  EXPECT_TRUE(MenuEnableRange(m, 20, 39, true));
  EXPECT_EQ(MenuFindCommandByKey(m, KeyNameParse("Alt+F7")), 30);
  MenuFree(m);
}

TEST_F(MenuModelTest, HotKeysMatchLettersAndAltLettersButNotCtrl) {
  Menu* m = MenuNew();
  MenuAddItem(m, TextPtr("&Open"), 1);
  MenuAddSeparator(m);
  MenuAddItem(m, TextPtr("Save &As"), 2);
  MenuAppend(m, TextPtr("Print"), "&P", 3, false, false);  // the hint's letter counts
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x1800, 'o'))->command, 1);
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x1808, 'o'))->command, 1);
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x1804, 0x0F)), nullptr);
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x1E00, 'a'))->command, 2);
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x1900, 'p'))->command, 3);
  MenuEnableCommand(m, 1, false);
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x1800, 'o')), nullptr);
  EXPECT_EQ(MenuFindHotkey(m, KeyEvent(0x3B00, 0)), nullptr);
  MenuFree(m);
}

TEST_F(MenuModelTest, RadioRangeChecksOneItemOfTheRun) {
  Menu* m = MenuNew();
  for (int16_t c : {100, 101, 102, 103}) MenuAddItem(m, TextPtr("x"), c);
  m->first->flags |= kMenuChecked;
  EXPECT_TRUE(MenuCheckRadioRange(m, 100, 103, 102));
  std::vector<bool> checked;
  for (const MenuItem* i = m->first; i; i = i->next) checked.push_back(i->flags & kMenuChecked);
  EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
  MenuFree(m);

  m = MenuNew();
  MenuAddItem(m, TextPtr("x"), 100);
  MenuAddItem(m, TextPtr("x"), 101);
  MenuAddSeparator(m);
  MenuAddItem(m, TextPtr("x"), 102);
  m->first->next->next->next->flags |= kMenuChecked;
  EXPECT_TRUE(MenuCheckRadioRange(m, 100, 103, 100));
  EXPECT_TRUE(m->first->flags & kMenuChecked);
  EXPECT_TRUE(m->first->next->next->next->flags & kMenuChecked);  // after the separator: untouched
  EXPECT_FALSE(MenuCheckRadioRange(m, 200, 210, 205));
  MenuFree(m);
}

TEST_F(MenuModelTest, MessageIdsAreResolvedWhenDrawnUnlessAddedResolved) {
  Menu* m = MenuNew();
  MenuAddItem(m, 900, 1);
  MenuAddItemText(m, 900, 2);
  g_language = 1;
  EXPECT_EQ(Utf8(m->first->text), "&Ouvrir");
  EXPECT_EQ(Utf8(m->first->next->text), "&Open");
  EXPECT_TRUE(MenuSetItemTextById(m, 2, 900, 0));
  EXPECT_EQ(Utf8(m->first->next->text), "&Ouvrir");
  EXPECT_TRUE(MenuSetItemText(m, 1, TextPtr(u"Wide"), TextPtr("F3"), true, false));
  EXPECT_EQ(m->first->flags & (kMenuTextWide | kMenuHintWide), kMenuTextWide);
  EXPECT_EQ(Utf8(m->first->hint), "F3");
  EXPECT_FALSE(MenuSetItemText(m, 9, TextPtr("x"), 0, false, false));
  MenuFree(m);
}

TEST_F(MenuModelTest, MarkedAndCurrentItemsAreOnePerLevel) {
  Menu* m = MenuNew();
  MenuAddItem(m, TextPtr("a"), 1);
  MenuAddItem(m, TextPtr("b"), 2);
  EXPECT_TRUE(MenuMarkCommand(m, 2));
  EXPECT_EQ(MenuMarkedItem(m)->command, 2);
  EXPECT_TRUE(MenuMarkCommand(m, 1));
  EXPECT_EQ(m->first->next->flags & kMenuMarked, 0);
  EXPECT_TRUE(MenuMarkCommand(m, 0));
  EXPECT_EQ(MenuMarkedItem(m), nullptr);
  EXPECT_FALSE(MenuMarkCommand(m, 5));
  MenuSetCurrentItem(m, m->first);
  MenuSetCurrentItem(m, m->first->next);
  EXPECT_EQ(MenuCurrentItem(m), m->first->next);
  EXPECT_EQ(m->first->flags & kMenuCurrent, 0);
  MenuFree(m);
}

}  // namespace
}  // namespace zova
