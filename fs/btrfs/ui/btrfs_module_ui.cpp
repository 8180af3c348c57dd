/*
 * Joins the Btrfs parameters dialog to the engine's module and makes the object that is handed out
 * as an FsModule.
 */
#include "fs/btrfs/ui/btrfs_module_ui.h"

#include "fs/btrfs/btrfs_params_edit.h"
#include "fs/common/ui/params_questions_ui.h"

namespace zova {

bool BtrfsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, BtrfsParams* r,
                                     ParamsEdit& edit) {
  // A null record gives false here, before r is dereferenced.
  return r && BtrfsParamsEdit(owner, showDialog, device, *this, *r, edit);
}

std::unique_ptr<FsModule> MakeBtrfsModuleUi() {
  ExtBtrfsUiInstall();
  return std::make_unique<BtrfsModuleUi>();
}

}  // namespace zova
