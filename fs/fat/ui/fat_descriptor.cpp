/*
 * Ties the FAT and exFAT code to the shell through two constant tables of facts and function
 * pointers, so that a caller can work from a table without naming the classes behind it. Small
 * adapters join the calls that the FAT table needs as one: two settings registrations, two UI
 * installs, and a search window run that ends as a pick. A successful search leaves its parameters
 * in the FAT module's record, and the returned pick only says that there is something to use.
 */
#include "fs/fat/ui/fat_descriptor.h"

#include "base/command_ids.h"
#include "fs/fat/editor/fat_special_sectors.h"
#include "fs/fat/editor/ui/fat_editor_ui.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_settings.h"
#include "fs/fat/fat_volume.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fs/fat/scan/fat_scan_module.h"
#include "fs/fat/scan/fat_scan_settings.h"
#include "fs/fat/scan/ui/fat_search_window.h"
#include "fs/fat/ui/fat_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

// The FAT engine's keys and the FAT scanner's.
void RegisterFatKeys() {
  RegisterFatSettings();
  RegisterFatScanSettings();
}

// The editor's FAT views and its search's tests of FAT sectors.
void InstallFatUi() {
  InstallFatEditorUi();
  RegisterFatSpecialSectors();
}

// The FAT Search of an earlier version; it shows the parameters itself when
// the pick asks for them.
OldSearchPick RunOldFatSearch(View* owner, DeviceObject& device, int64_t first, int64_t last) {
  FatParams params{};
  bool shownBySearch = false;
  if (!FatSearchAndOpen(owner, device, shownBySearch, params, first, last)) return {};
  // A dynamic_cast of null gives null, so a missing module and one of another class both end as an
  // empty pick.
  auto* module = dynamic_cast<FatModule*>(FsModuleOf(kFatFacts.type));
  if (!module) return {};
  // The record is filled before success is reported, as the pick itself does not carry the
  // parameters.
  module->record = params;
  return {.found = true};
}

}  // namespace

const FsDescriptor kFatDescriptor = {.facts = &kFatFacts,
                                     .makeModule = MakeFatModule,
                                     .makeVolume = FatVolumeCreate,
                                     .makeScanner = MakeFatScanModule,
                                     .isScanSection = IsFatScanSection,
                                     .registerSettings = RegisterFatKeys,
                                     .installUi = InstallFatUi,
                                     .oldSearchCommand = kCmdOldFatSearch,
                                     .runOldSearch = RunOldFatSearch,
                                     .oldSearchDone = FatScanDone};
// Shares FatVolumeCreate with FAT but has its own facts, module and scanner. The settings and old
// search members are not named, so they keep the defaults of FsDescriptor.
const FsDescriptor kExfatDescriptor = {.facts = &kExfatFacts,
                                       .makeModule = MakeExfatModule,
                                       .makeVolume = FatVolumeCreate,
                                       .makeScanner = MakeExfatScanModule,
                                       .isScanSection = IsExfatScanSection,
                                       .installUi = RegisterExfatSpecialSectors};

}  // namespace zova
