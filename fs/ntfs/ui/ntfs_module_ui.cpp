/*
 * Ties the NTFS engine's module to its dialogs and installs both sets of question boxes before the
 * module is made. A null parameter record is refused by both overrides, with false or with no
 * reader.
 */
#include "fs/ntfs/ui/ntfs_module_ui.h"

#include "fs/ntfs/ntfs_params_check.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "fs/ntfs/ui/ntfs_tool_dialogs.h"

namespace zova {

bool NtfsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, NtfsParams* r,
                                    ParamsEdit& edit) {
  return r && NtfsParamsCheck(owner, showDialog, device, *r, edit);
}

std::unique_ptr<FsReader> NtfsModuleUi::CreateReader(DeviceObject& device, const NtfsParams* r) {
  if (!r) return nullptr;
  return std::make_unique<NtfsReaderNav>(&device, *r);
}

std::unique_ptr<FsModule> MakeNtfsModule() {
  NtfsUiInstall();
  NtfsToolUiInstall();
  return std::make_unique<NtfsModuleUi>();
}

}  // namespace zova
