#pragma once
// Removing an entry, a superfluous EBR or the whole GPT from the tables.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// The edit's tag marks the stores (the remove command's own, or that of the
// command that asked for the removal).
bool PartRemoveEntry(PartitionList& list, int32_t record, uint16_t tag);
bool PartRemoveCommand(PartitionList& list, int32_t record);
// The GPT entry's slot is zeroed: the other entries keep their numbers.
bool GptRemoveEntry(PartitionList& list, int32_t record, uint16_t tag);

}  // namespace zova
