#pragma once
// The Btrfs parameters as the "Btrfs - Open Volume" dialog shows them, and
// their check before a volume opens (ParamsCheck).
#include "fs/btrfs/btrfs_params.h"
#include "fs/common/params_questions.h"
#include "volume/params_check.h"

namespace zova {

// The start offset in device blocks when it is a multiple of them, else in
// bytes; the system chunk array as rows, and one empty row to add a chunk.
BtrfsParamsDialogData BtrfsParamsToDialog(const BtrfsParams& p, uint32_t deviceBlockSize);
// Writes the dialog's values back into p: an edited tree address opens its
// generation, a negative level is any level, and edited chunk rows rebuild
// the system chunk array from every row.
void BtrfsParamsFromDialog(const BtrfsParamsDialogData& shown, const BtrfsParamsDialogData& d,
                           uint32_t deviceBlockSize, BtrfsParams& p);

bool BtrfsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, BtrfsParams& record,
                     ParamsEdit& edit);

}  // namespace zova
