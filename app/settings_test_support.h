#pragma once
// Test support for the settings: every key registered, every settings record
// back at its defaults and a fresh main state record.
#include "app/app_paths.h"
#include "app/main_state.h"
#include "app/settings_file.h"
#include "app/settings_load.h"
#include "base/settings_registry.h"

namespace zova::test {

inline void ResetSettingsState() {
  FreeMainState();
  AllocMainState();
  ResetAppPaths();
  ClearSettingsNotice();
  RegisterAllSettings();
  SettingsResetDefaults();
}

}  // namespace zova::test
