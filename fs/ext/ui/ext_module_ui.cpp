/*
 * Joins the engine's ext module to its parameters dialog.
 */
#include "fs/ext/ui/ext_module_ui.h"

#include "fs/common/ui/params_questions_ui.h"
#include "fs/ext/ext_params_edit.h"

namespace zova {

bool ExtModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, ExtParams* r, ParamsEdit& edit) {
  // A null record yields false before it is dereferenced for ExtParamsEdit.
  return r && ExtParamsEdit(owner, showDialog, device, *this, *r, edit);
}

std::unique_ptr<FsModule> MakeExtModuleUi() {
  ExtBtrfsUiInstall();
  return std::make_unique<ExtModuleUi>();
}

}  // namespace zova
