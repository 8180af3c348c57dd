/*
 * Fills the key registry, one subsystem after the other, and then feeds it the entries of the
 * settings text. RegisterAllSettings belongs before LoadSettings, since an entry can reach a
 * setting only through a registered key. Without a text the settings keep their defaults.
 */
#include "app/settings_load.h"

#include <string>

#include "app/file_systems.h"
#include "app/main_state.h"
#include "app/settings_file.h"
#include "app/shell_settings.h"
#include "base/base_settings.h"
#include "base/dos_system.h"
#include "base/ini_text.h"
#include "base/settings_registry.h"
#include "device/device_settings.h"
#include "editor/editor_settings.h"
#include "partition/partition_settings.h"
#include "recovery/recovery_settings.h"
#include "scan/raw/raw_scan_settings.h"
#include "scan/scan_settings.h"
#include "ui/ui_settings.h"
#include "volume/volume_settings.h"

namespace zova {

void RegisterAllSettings() {
  RegisterBaseSettings();
  RegisterUiSettings();
  RegisterDeviceSettings();
  RegisterPartitionSettings();
  RegisterVolumeSettings();
  RegisterFileSystemSettings();
  RegisterRecoverySettings();
  RegisterEditorSettings();
  RegisterScanSettings();
  RegisterRawScanSettings();
  RegisterShellSettings();
}

void LoadSettings() {
  MainState& m = *Main();
  // Taken before the file is read, so an entry such as showpartitions=2 has to change this value
  // itself.
  m.openPartitionsAfterSelection = Shell().showPartitions != 2;
  // Comes before the load, whose search looks at the path set here.
  ParseSettingsCommandLine();
  std::string text;
  if (LoadIniFile(text, false)) {
    char entry[kIniEntryBytes + 1];
    size_t position = 0, start = 0, end = 0;
    bool lineBreak = false;
    while (IniReadEntry(text, &position, entry, kIniEntryBytes, &start, &end, &lineBreak)) SettingsApplyEntry(entry);
  }
  m.dosCodepageAtStart = DosGetCodePage();
}

}  // namespace zova
