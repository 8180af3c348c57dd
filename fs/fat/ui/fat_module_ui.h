#pragma once
// The FAT and exFAT modules as the program registers them: the engine's
// modules with the parameters dialog that checks a record before a volume
// opens.
#include <memory>

#include "fs/fat/fat_module.h"
#include "fs/fat/fat_params_edit.h"

namespace zova {

template <class Engine>
class FatParamsUi : public Engine {
 protected:
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, FatParams* record,
                        ParamsEdit& edit) override {
    return record && FatParamsEdit(owner, showDialog, device, *record, edit);
  }
};

using FatModuleUi = FatParamsUi<FatModule>;
using ExfatModuleUi = FatParamsUi<ExfatModule>;

// The makers of the module table; they install the FAT questions' boxes.
std::unique_ptr<FsModule> MakeFatModule();
std::unique_ptr<FsModule> MakeExfatModule();

}  // namespace zova
