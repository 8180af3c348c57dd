/*
 * Passes each module's parameters dialog on to the editor of its own file system, and makes the
 * modules. Each maker installs the question boxes first, so they are in place before a module it
 * returns can ask anything.
 */
#include "fs/ext_btrfs/ui/ext_btrfs_module_ui.h"

#include "fs/common/ui/params_questions_ui.h"
#include "fs/ext_btrfs/btrfs_params_edit.h"
#include "fs/ext_btrfs/ext_params_edit.h"

namespace zova {

bool ExtModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record,
                                   ParamsEdit& edit) {
  // The cast checks nothing, so the record must be an ExtParams; null gives false with edit
  // untouched.
  return record && ExtParamsEdit(owner, showDialog, device, *this, *static_cast<ExtParams*>(record), edit);
}

bool BtrfsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record,
                                     ParamsEdit& edit) {
  return record && BtrfsParamsEdit(owner, showDialog, device, *this, *static_cast<BtrfsParams*>(record), edit);
}

std::unique_ptr<FsModule> MakeExtModuleUi() {
  ExtBtrfsUiInstall();
  return std::make_unique<ExtModuleUi>();
}

std::unique_ptr<FsModule> MakeBtrfsModuleUi() {
  ExtBtrfsUiInstall();
  return std::make_unique<BtrfsModuleUi>();
}

}  // namespace zova
