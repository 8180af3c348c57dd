#pragma once
// "Write Boot Sectors...": boot code from the user's files for a FAT volume
// of a table-less or MBR disk, with the volume's own BPB copied in, and the
// MBR's boot code from MBR.BIN beside it.
#include <cstdint>

#include "partition/model.h"

namespace zova {

bool PartIsFatBootTarget(const PartitionList& list, int32_t record);
// The record that receives the boot code, or -1.
int32_t PartBootCodeTarget(const PartitionList& list, int32_t record);
bool PartCanWriteBootCode(const PartitionList& list, int32_t record);
bool PartWriteBootCode(PartitionList& list, int32_t record);

// The image's BPB and hidden-sector fields from the volume's boot sector.
void PartBootImageFromVolume(uint8_t* image, const uint8_t* volumeBoot, bool fat32, uint8_t driveNumber,
                             uint32_t hiddenSectors);

}  // namespace zova
