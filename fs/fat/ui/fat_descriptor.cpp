#include "fs/fat/ui/fat_descriptor.h"

#include "fs/fat/editor/ui/fat_editor_ui.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_settings.h"
#include "fs/fat/fat_volume.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fs/fat/scan/fat_scan_module.h"
#include "fs/fat/scan/fat_scan_settings.h"
#include "fs/fat/ui/fat_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

// The FAT engine's keys and the FAT scanner's.
void RegisterFatKeys() {
  RegisterFatSettings();
  RegisterFatScanSettings();
}

}  // namespace

const FsDescriptor kFatDescriptor = {.facts = &kFatFacts,
                                     .makeModule = MakeFatModule,
                                     .makeVolume = FatVolumeCreate,
                                     .makeScanner = MakeFatScanModule,
                                     .isScanSection = IsFatScanSection,
                                     .registerSettings = RegisterFatKeys,
                                     .installUi = InstallFatEditorUi};
const FsDescriptor kExfatDescriptor = {.facts = &kExfatFacts,
                                       .makeModule = MakeExfatModule,
                                       .makeVolume = FatVolumeCreate,
                                       .makeScanner = MakeExfatScanModule,
                                       .isScanSection = IsExfatScanSection};

}  // namespace zova
