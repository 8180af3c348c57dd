#pragma once
// The ext and Btrfs modules as the program registers them: the engine's
// modules with the parameters dialog that checks a record before a volume
// opens.
#include <memory>

#include "fs/ext_btrfs/btrfs_module.h"
#include "fs/ext_btrfs/ext_module.h"

namespace zova {

class ExtModuleUi : public ExtModule {
 public:
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record, ParamsEdit& edit) override;
};

class BtrfsModuleUi : public BtrfsModule {
 public:
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record, ParamsEdit& edit) override;
};

// The makers of the module table; they install the questions' boxes.
std::unique_ptr<FsModule> MakeExtModuleUi();
std::unique_ptr<FsModule> MakeBtrfsModuleUi();

}  // namespace zova
