#pragma once
// The HFS+ module as the program registers it: the engine's module with the
// "HFS - Open Volume" dialog that checks a record before a volume opens.
#include <memory>

#include "fs/hfs/hfs_module.h"
#include "fs/hfs/hfs_params_edit.h"

namespace zova {

class HfsModuleUi : public HfsModule {
 public:
  HfsModuleUi() { scanKind = kHfsScanKind; }

  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, HfsParams* record,
                        ParamsEdit& edit) override;
};

class HfsParamsQuestionsUi : public HfsParamsQuestions {
 public:
  bool HfsDialog(View* owner, HfsParamsDialogData& data) override;
};

// The maker of the module table; it installs the dialog.
std::unique_ptr<FsModule> MakeHfsModuleUi();

}  // namespace zova
