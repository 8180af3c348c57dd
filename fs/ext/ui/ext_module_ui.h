#pragma once
// The ext module as the program registers it: the engine's module with the
// parameters dialog that checks a record before a volume opens.
#include <memory>

#include "fs/ext/ext_module.h"

namespace zova {

class ExtModuleUi : public ExtModule {
 protected:
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, ExtParams* record,
                        ParamsEdit& edit) override;
};

// The maker of the module table; it installs the questions' boxes.
std::unique_ptr<FsModule> MakeExtModuleUi();

}  // namespace zova
