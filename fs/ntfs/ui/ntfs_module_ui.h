#pragma once
// The NTFS module as the program registers it: the engine's module with
// the parameters dialog and its checks, and the reader every opened NTFS
// volume reads through.
#include <memory>

#include "fs/ntfs/ntfs_module.h"

namespace zova {

class NtfsModuleUi : public NtfsModule {
 protected:
  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, NtfsParams* record,
                        ParamsEdit& edit) override;
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const NtfsParams* record) override;
};

// The maker of the module table; it installs the NTFS questions' boxes.
std::unique_ptr<FsModule> MakeNtfsModule();

}  // namespace zova
