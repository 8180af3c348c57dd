#pragma once
// The Btrfs module as the program registers it: the engine's module with the
// parameters dialog that checks a record before a volume opens.
#include <memory>

#include "fs/btrfs/btrfs_module.h"

namespace zova {

class BtrfsModuleUi : public BtrfsModule {
 protected:
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, BtrfsParams* record,
                        ParamsEdit& edit) override;
};

// The maker of the module table; it installs the questions' boxes.
std::unique_ptr<FsModule> MakeBtrfsModuleUi();

}  // namespace zova
