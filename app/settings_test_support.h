#pragma once
// Test support for the settings: every settings record back at its defaults
// and a fresh main state record.
#include "app/accelerators.h"
#include "app/app_paths.h"
#include "app/main_state.h"
#include "app/settings_file.h"
#include "app/shell_settings.h"
#include "base/codepage.h"
#include "base/format_settings.h"
#include "device/ata_channel_desc.h"
#include "device/ata_units.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/io_params.h"
#include "editor/editor_settings.h"
#include "fs/ext_btrfs/ext_settings.h"
#include "fs/fat/fat_settings.h"
#include "fs/ntfs/ntfs_settings.h"
#include "partition/model.h"
#include "partition/partition_settings.h"
#include "partition/rebuild.h"
#include "recovery/recovery_settings.h"
#include "scan/fs/fs_scan_settings.h"
#include "scan/raw/raw_scan_settings.h"
#include "scan/scan_settings.h"
#include "ui/drop_down.h"
#include "volume/volume_settings.h"

namespace zova::test {

inline void ResetSettingsState() {
  FreeMainState();
  AllocMainState();
  ResetAppPaths();
  UserAccelClear();
  ClearSettingsNotice();
  Shell() = ShellSettings();
  DevSettings() = DeviceSettings();
  AtaSettingsInForce() = AtaSettings();
  IoParamsDefaults() = IoParams();
  DevExcludedAtaDevices().reset();
  DevExcludedBiosDrives().reset();
  DevExcludedDosDrives().reset();
  PartSettings() = PartitionSettings();
  PartReadDumpSetting = false;
  PartSearchOldSetting = false;
  VolSettings() = VolumeSettings();
  NtfsSettingsInForce() = NtfsSettings();
  FatSettingsInForce() = FatSettings();
  ExtSettingsInForce() = ExtSettings();
  RecoverySettingsInForce() = RecoverySettings();
  EditorSettingsInForce() = EditorSettings();
  ScanSettingsInForce() = ScanSettings();
  FsScanSettingsInForce() = FsScanSettings();
  RawScanSettingsInForce() = RawScanSettings();
  SetKilobyteSetting(kKilobyteDecimal);
  ViewTranslit = false;
  DlgFrameSetting = 0;
  AtaChannelConfigClear();
}

}  // namespace zova::test
