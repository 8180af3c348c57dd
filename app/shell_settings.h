#pragma once
// The application shell's own settings beside the main state record.
#include <cstdint>

namespace zova {

constexpr int kClusterMapCharCount = 13;
constexpr int kRaidButtonCharCount = 7;
constexpr int32_t kMaxWindowSplit = 5;

struct ShellSettings {
  bool debugMode = false;           // "master=", toggled by the Help menu's debug command
  bool oldSearch = false;           // "fsscan2_10=": the older search commands
  bool volumePopupDialogs = false;  // "volpopupdialogs="
  int32_t showPartitions = 1;       // "showpartitions=": 0 off, else shown in Select Disk
  int32_t maxTreeChildItems = 2048;  // "maxtreechilditems="
  uint8_t clusterMapChars[kClusterMapCharCount] = {']', 'x', 'R', '.', '/', '=', '>', '<', '<', '!', 'x', '|', '['};
  uint8_t raidButtonChars[kRaidButtonCharCount] = {'+', '0', 'x', '^', 'v', '*', 's'};
  int32_t mainWindowSplit = 3;       // "mainwndsplit=", 0 to 5
  int32_t partitionWindowSplit = 2;  // "partwndsplit=", 0 to 5
};

ShellSettings& Shell();

// Registers the shell's keys: this record's, the main state's (start-up
// task, language, screen font) and the accelerators (base/settings_registry.h).
void RegisterShellSettings();

}  // namespace zova
