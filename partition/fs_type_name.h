#pragma once
// The text of the "F.System" column: the style name on the device row, a
// volume's own name or its module's identification, or the name of its type.
#include <cstdint>

#include "base/message_ids.h"
#include "partition/model.h"

namespace zova {

constexpr int kFsNameUnits = 63;

// record null: the style row. width > 0 pads the name and uses the short
// forms. out holds kFsNameUnits + 1 units; the length is returned.
int PartFsTypeName(const PartitionModel& m, const PartitionRecord* record, int width, char16_t* out);
// The style name of the model, or null.
const char* PartStyleName(const PartitionModel& m);

}  // namespace zova
