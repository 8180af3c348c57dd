#pragma once
// Filling the model from the device: the partitioning style of sector 0 and
// a CHS guess, the CD track list, and an MBR slot with its EBR chain. A set
// abort flag stops further reading.
#include <cstdint>

#include "partition/model.h"

namespace zova {

void PartDetectStyle(PartitionList& list, uint8_t& abort);
void PartApplyGeometry(PartitionList& list);
bool PartListFromCdToc(PartitionList& list);
// Slot j of the model's slot records; the index of the slot's record or -1.
int32_t PartReadEbrChain(PartitionList& list, int slot, uint8_t& abort);

}  // namespace zova
