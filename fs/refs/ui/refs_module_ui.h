#pragma once
// The ReFS module as the program registers it: the engine's module with the
// "ReFS - Open Volume" dialog that checks a record before a volume opens.
#include <memory>

#include "fs/refs/refs_module.h"
#include "fs/refs/refs_params_edit.h"

namespace zova {

class RefsModuleUi : public RefsModule {
 public:
  RefsModuleUi() { scanKind = kRefsScanKind; }

  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, RefsParams* record,
                        ParamsEdit& edit) override;
};

class RefsParamsQuestionsUi : public RefsParamsQuestions {
 public:
  bool RefsDialog(View* owner, RefsParamsDialogData& data) override;
};

// The maker of the module table; it installs the dialog.
std::unique_ptr<FsModule> MakeRefsModuleUi();

}  // namespace zova
