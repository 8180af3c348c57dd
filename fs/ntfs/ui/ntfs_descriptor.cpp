#include "fs/ntfs/ui/ntfs_descriptor.h"

#include "fs/ntfs/editor/ui/ntfs_editor_ui.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_settings.h"
#include "fs/ntfs/ntfs_volume.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ui/mft_fragments_window.h"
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

// The editor's NTFS views, the MFT Fragments window and MFT tools, and the
// fragments dialog an NTFS volume opened from found records asks through.
void InstallNtfsUi() {
  InstallNtfsEditorUi();
  InstallMftFragmentsUi();
  SetNtfsFragmentsDialogRunner(ShowVolumeFragmentsDialog);
}

}  // namespace

const FsDescriptor kNtfsDescriptor = {.facts = &kNtfsFacts,
                                      .makeModule = MakeNtfsModule,
                                      .makeVolume = MakeNtfsVolume,
                                      .makeScanner = MakeNtfsScanModule,
                                      .isScanSection = IsNtfsScanSection,
                                      .registerSettings = RegisterNtfsKeys,
                                      .installUi = InstallNtfsUi};

}  // namespace zova
