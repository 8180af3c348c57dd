#pragma once
// The small repairs: a volume's boot structure restored from its copy, the
// active flag, the 55h AAh signature of a table or boot record, and GPT
// switched off and on again without losing its tables.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// repeat: set when the user removed an overlapping entry, so that the
// restore runs again after the tables were read again.
bool PartRestoreBootSector(PartitionList& list, int32_t record, bool& repeat, bool firstPass);
bool PartToggleBootable(PartitionList& list, int32_t record);
bool PartToggleBootSignature(PartitionList& list, int32_t record);
// True when every step was stored.
bool PartSetGpt(PartitionList& list, bool on);

// The bytes of a file system's boot record or superblock as a restore copies
// them, and the patch that makes a copy the primary one again (its own
// position and group fields, and its checksum).
uint32_t PartBootRecordBytes(FsTypeCode type);
void PartPatchBootCopy(FsTypeCode type, uint8_t* record, uint32_t bytes, int64_t primaryOffset);

}  // namespace zova
