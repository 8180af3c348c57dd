/*
 * Tests the key bindings through their public functions: defaults per menu kind, the two ways a
 * user entry is made, the limit of the list and the hints left over after the menu is built. The
 * user list is shared by the whole program, so the fixture starts from reset settings and empties
 * the list after each test; otherwise one test's bindings would change the next one's answers.
 */
#include "app/accelerators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/settings_test_support.h"
#include "base/command_ids.h"

namespace zova {
namespace {

class AcceleratorTest : public ::testing::Test {
 protected:
  AcceleratorTest() { test::ResetSettingsState(); }
  ~AcceleratorTest() override { UserAccelClear(); }
};

// kAccelMax slots are enough because a table holds no more entries; the vector is then cut to the
// number returned.
std::vector<AccelPair> Pairs(int kind) {
  std::vector<AccelPair> pairs(kAccelMax);
  pairs.resize(size_t(CollectAcceleratorHints(kind, pairs.data(), int(pairs.size()))));
  return pairs;
}

bool HasPair(const std::vector<AccelPair>& pairs, const char* key, uint16_t command) {
  for (const AccelPair& p : pairs)
    if (p.key == KeyNameParse(key) && p.command == command) return true;
  return false;
}

TEST_F(AcceleratorTest, TheDefaultsAnswerByKindAndFirstMatch) {
  EXPECT_EQ(CommandForKeyName("F2"), kCmdHexText);
  EXPECT_EQ(CommandForKeyName("F4"), kCmdModeFatDir);
  EXPECT_EQ(CommandForKeyName("ctrl+q"), 0) << "key names are case-sensitive";
  EXPECT_EQ(CommandForKeyName(nullptr), 0);
  EXPECT_STREQ(KeyNameForCommand(kCmdModeNtfsDir), "F4");
  EXPECT_EQ(KeyNameForCommand(0), nullptr);
  AccelTable* table = AccelTableForKind(kMenuKindMain);
  ASSERT_NE(table, nullptr);
  // F2 has two default rows, and the main window's table must hold the one that is not for the
  // editor.
  EXPECT_EQ(table->entries[AccelTableFindName(table, "F2")].command, kCmdInvokeRow);
  EXPECT_EQ(AccelTableFindCommand(table, kCmdHexText), -1);
  AccelTableFree(table);
}

TEST_F(AcceleratorTest, AnAccelLineRebindsTheDefaultKey) {
  UserAccelRebind("Ctrl+Q", "Ctrl+X");
  EXPECT_EQ(CommandForKeyName("Ctrl+X"), kCmdExit);
  EXPECT_EQ(CommandForKeyName("Ctrl+Q"), 0) << "the replaced default no longer answers";
  EXPECT_STREQ(KeyNameForCommand(kCmdExit), "Ctrl+X");
  UserAccelRebind("Shift+F11", "Ctrl+K");
  EXPECT_EQ(UserAccelCount(), 1) << "a name without a binding adds nothing";
}

TEST_F(AcceleratorTest, AnAccelcmdLineAddsAKeyBesideTheDefaults) {
  UserAccelAdd(kCmdSelectDisk, "Ctrl+Q", false);
  UserAccelAdd(kCmdPartitions, "Ctrl+Q", false);
  EXPECT_EQ(UserAccelCount(), 1) << "the first definition of a name wins";
  EXPECT_EQ(CommandForKeyName("Ctrl+Q"), kCmdSelectDisk);
  EXPECT_STREQ(KeyNameForCommand(kCmdExit), "Ctrl+Q") << "filter mode does not screen defaults";
  AccelTable* table = AccelTableForKind(kMenuKindMain);
  // User entries are collected before the defaults, hence index 0.
  EXPECT_EQ(table->entries[0].command, kCmdSelectDisk);
  EXPECT_EQ(table->entries[AccelTableFindName(table, "Ctrl+Q")].command, kCmdSelectDisk);
  AccelTableFree(table);
}

TEST_F(AcceleratorTest, TheUserListHoldsAtMost128Entries) {
  // The loop offers 129 names, Key0 to Key128, and the last finds the list full. In the collected
  // table the other 128 leave no room for a default.
  for (int i = 0; i < kAccelMax + 1; ++i) UserAccelAdd(uint16_t(0x2000 + i), ("Key" + std::to_string(i)).c_str(), false);
  EXPECT_EQ(UserAccelCount(), kAccelMax);
  EXPECT_EQ(CommandForKeyName("Key128"), 0);
  AccelTable* table = AccelTableForKind(kMenuKindMain);
  EXPECT_EQ(table->count, kAccelMax) << "user keys first, the table full at 128";
  AccelTableFree(table);
}

TEST_F(AcceleratorTest, KeysNoMenuItemShowsComeBackAsPairs) {
  const std::vector<AccelPair> main = Pairs(kMenuKindMain);
  EXPECT_TRUE(HasPair(main, "Ctrl+F4", kCmdClose));
  EXPECT_TRUE(HasPair(main, "Shift+Ctrl+F4", kCmdClose));
  EXPECT_FALSE(HasPair(main, "Ctrl+W", kCmdClose)) << "the Close item shows Ctrl+W";
  EXPECT_TRUE(HasPair(main, "Ctrl+G", kCmdSearchSpecialAgain));
  EXPECT_TRUE(HasPair(main, "Esc", kCmdReturnToPrevious));
  EXPECT_FALSE(HasPair(main, "Ctrl+D", kCmdSelectDisk));
  std::vector<AccelPair> few(2);
  // The capacity caps the count, so an array of 2 is not written past its end.
  EXPECT_EQ(CollectAcceleratorHints(kMenuKindEditor, few.data(), 2), 2);
}

}  // namespace
}  // namespace zova
