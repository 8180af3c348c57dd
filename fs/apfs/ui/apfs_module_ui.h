#pragma once
// The APFS modules as the program registers them: the container module with
// the APFS scan kind, and the volume module with the "APFS - Open Volume"
// dialog that checks a record before a volume opens.
#include <memory>

#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_params_edit.h"

namespace zova {

class ApfsVolumeModuleUi : public ApfsVolumeModule {
 public:
  ApfsVolumeModuleUi() { scanKind = kApfsScanKind; }

  bool EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, ApfsVolumeParams* record,
                        ParamsEdit& edit) override;
};

class ApfsParamsQuestionsUi : public ApfsParamsQuestions {
 public:
  bool ApfsDialog(View* owner, ApfsParamsDialogData& data) override;
};

// The makers of the module table; the volume's installs the dialog.
std::unique_ptr<FsModule> MakeApfsContainerModule();
std::unique_ptr<FsModule> MakeApfsVolumeModuleUi();

}  // namespace zova
