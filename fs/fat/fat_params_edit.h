#pragma once
// The checks that turn the parameters of a FAT or exFAT volume, from a boot
// sector or from the user, into a consistent record before the volume
// opens, or refuse them. Questions go through FatAsk().
#include <cstdint>

#include "device/device.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/fat_questions.h"
#include "volume/fs_module.h"

namespace zova {

class View;

FatParamsDialogData FatParamsToDialog(const FatParams& p, uint32_t deviceBlockSize);
// Writes the dialog's values back into p.
void FatParamsFromDialog(const FatParamsDialogData& d, uint32_t deviceBlockSize, FatParams& p);

// True with record consistent (edit.changed tells whether it differs from
// what it was). False when the user cancelled, a check failed without the
// dialog, or automatic detection was chosen: edit.search stays set then,
// with the volume's byte range in edit.start and edit.end.
bool FatParamsEdit(View* owner, bool showDialog, DeviceObject& device, FatParams& record, ParamsEdit& edit);

}  // namespace zova
