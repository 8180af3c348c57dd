#include "base/settings_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "base/settings_keys.h"

namespace zova {
namespace {

int32_t g_first = 0;
int32_t g_second = 0;
bool g_flags[2] = {};
int g_resets = 0;

void RegisterTestOwners() {
  RegisterSettings("test_first",
                   {
                       NumberKey("shared=", [](int32_t v) { g_first = v; }),
                       FlagKey("both=%l", g_flags[0], g_flags[1]),
                       SettingsKey("saved=", [](const char*) { return false; },
                                   [] { return SettingsFlagText(g_first != 0); }),
                   },
                   [] { ++g_resets; });
  RegisterSettings("test_second", {NumberKey("shared=", [](int32_t v) { g_second = v; })});
}

class SettingsRegistryTest : public ::testing::Test {
 protected:
  SettingsRegistryTest() { RegisterTestOwners(); }
  ~SettingsRegistryTest() override {
    RegisterSettings("test_first", {});
    RegisterSettings("test_second", {});
  }
};

TEST_F(SettingsRegistryTest, AnEntryReachesEveryOwnerOfItsKeyAndNothingElse) {
  EXPECT_TRUE(SettingsApplyEntry("shared=7"));
  EXPECT_EQ(g_first, 7);
  EXPECT_EQ(g_second, 7);
  EXPECT_TRUE(SettingsApplyEntry("both=1"));
  EXPECT_TRUE(g_flags[0] && g_flags[1]);
  EXPECT_TRUE(SettingsApplyEntry("shared=")) << "a key without a value is taken and changes nothing";
  EXPECT_EQ(g_first, 7);
  for (const char* refused : {"shared=x", "unknown=1", "sharedx=1", ";shared=1", "#shared=1", "[shared=1]", ""}) {
    EXPECT_FALSE(SettingsApplyEntry(refused)) << refused;
    EXPECT_EQ(g_first, 7) << refused;
  }
}

TEST_F(SettingsRegistryTest, RegisteringAgainReplacesTheOwnersKeys) {
  EXPECT_TRUE(SettingsKeyKnown("both=%l"));
  RegisterSettings("test_first", {NumberKey("other=", [](int32_t v) { g_first = v; })});
  EXPECT_FALSE(SettingsKeyKnown("both=%l"));
  EXPECT_TRUE(SettingsApplyEntry("other=3"));
  EXPECT_EQ(g_first, 3);
  g_resets = 0;
  SettingsResetDefaults();
  EXPECT_EQ(g_resets, 0) << "the replacement has no reset";
  RegisterTestOwners();
  SettingsResetDefaults();
  EXPECT_EQ(g_resets, 1);
}

TEST_F(SettingsRegistryTest, OnlyKeysWithAValueToSaveAreWritten) {
  g_first = 1;
  std::string text = "a=1\r\nsaved=0\r\n";
  bool changed = false;
  EXPECT_TRUE(SettingsSaveKey(text, "saved=", &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "a=1\r\nsaved=1\r\n");
  changed = false;
  EXPECT_FALSE(SettingsSaveKey(text, "shared=", &changed));
  EXPECT_FALSE(SettingsSaveKey(text, "unknown=", &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(text, "a=1\r\nsaved=1\r\n");
}

}  // namespace
}  // namespace zova
