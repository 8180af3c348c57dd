#pragma once
// Reading the settings: the command line, then every key of the settings
// file into the main state record and the records of the subsystems that
// own the settings.

namespace zova {

void LoadSettings();
// One entry of the settings text; false when no key took it.
bool ApplySettingsEntry(const char* entry);

}  // namespace zova
