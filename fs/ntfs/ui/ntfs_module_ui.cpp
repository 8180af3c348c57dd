#include "fs/ntfs/ui/ntfs_module_ui.h"

#include "fs/ntfs/ntfs_params_check.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "fs/ntfs/ui/ntfs_tool_dialogs.h"

namespace zova {

bool NtfsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record,
                                    ParamsEdit& edit) {
  return record && NtfsParamsCheck(owner, showDialog, device, *static_cast<NtfsParams*>(record), edit);
}

std::unique_ptr<FsReader> NtfsModuleUi::CreateReader(DeviceObject& device, void* record) {
  if (!record) return nullptr;
  return std::make_unique<NtfsReaderNav>(&device, *static_cast<const NtfsParams*>(record));
}

std::unique_ptr<FsModule> MakeNtfsModule() {
  NtfsUiInstall();
  NtfsToolUiInstall();
  return std::make_unique<NtfsModuleUi>();
}

}  // namespace zova
