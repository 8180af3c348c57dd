#include "fs/ntfs/ui/ntfs_descriptor.h"

#include "base/command_ids.h"
#include "fs/ntfs/editor/ntfs_special_sectors.h"
#include "fs/ntfs/editor/ui/ntfs_editor_ui.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_selftest.h"
#include "fs/ntfs/ntfs_settings.h"
#include "fs/ntfs/ntfs_volume.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ui/mft_fragments_window.h"
#include "fs/ntfs/scan/ui/ntfs_search_window.h"
#include "fs/ntfs/ui/ntfs_module_ui.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "scan/ui/fs_fragments_dialog.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

// The NTFS engine's keys and the NTFS scanner's.
void RegisterNtfsKeys() {
  RegisterNtfsSettings();
  RegisterNtfsScanSettings();
}

// The editor's NTFS views and its search's tests of NTFS records, the MFT
// Fragments window and MFT tools, and the fragments dialog an NTFS volume
// opened from found records asks through.
void InstallNtfsUi() {
  InstallNtfsEditorUi();
  RegisterNtfsSpecialSectors();
  InstallMftFragmentsUi();
  SetNtfsFragmentsDialogRunner(ShowVolumeFragmentsDialog);
}

// The NTFS Search of an earlier version. A volume rebuilt from found
// records, not from a boot sector, is assembled from what the search found.
OldSearchPick RunOldNtfsSearch(View* owner, DeviceObject& device, int64_t first, int64_t last) {
  NtfsParams params{};
  bool showParams = false;
  if (!NtfsSearchAndOpen(owner, device, showParams, params, first, last)) return {};
  auto* module = dynamic_cast<NtfsModule*>(FsModuleOf(kNtfsFacts.type));
  if (!module) return {};
  module->record = params;
  return {.found = true,
          .showParams = showParams,
          .assemble = params.bootSource == kNtfsVerdictNone && params.copySource == kNtfsVerdictNone};
}

}  // namespace

const FsDescriptor kNtfsDescriptor = {.facts = &kNtfsFacts,
                                      .makeModule = MakeNtfsModule,
                                      .makeVolume = MakeNtfsVolume,
                                      .makeScanner = MakeNtfsScanModule,
                                      .isScanSection = IsNtfsScanSection,
                                      .registerSettings = RegisterNtfsKeys,
                                      .installUi = InstallNtfsUi,
                                      .unitInit = NtfsUnitInit,
                                      .oldSearchCommand = kCmdOldNtfsSearch,
                                      .runOldSearch = RunOldNtfsSearch,
                                      .oldSearchDone = NtfsScanDone};

}  // namespace zova
