#pragma once
// Fill Sectors: the dialog that asks for the pattern and the range, the
// confirmation, the fill with its progress window and the report.
#include <cstdint>

#include "copy/fill_params.h"
#include "device/device.h"

namespace zova {

class View;

void FillSectorsCommand(View* owner, DeviceObject* device, const char16_t* reportTemplate, int64_t proposedStart,
                        const FillProduct& product);

}  // namespace zova
