#pragma once
// The ext parameters as the "ExtFS - Open Volume" dialog shows them, and
// their check before a volume opens (ParamsCheck).
#include "fs/common/params_questions.h"
#include "fs/ext/ext_params.h"
#include "volume/params_check.h"

namespace zova {

ExtParamsDialogData ExtParamsToDialog(const ExtParams& p);
// Writes the dialog's values back into p.
void ExtParamsFromDialog(const ExtParamsDialogData& d, ExtParams& p);

bool ExtParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ExtParams& record,
                   ParamsEdit& edit);

}  // namespace zova
