#pragma once
// Adding records to the model: table entries (MBR, EBR, GPT, Apple map),
// gaps, and found records outside the tables, each placed in tree order.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// start and size in bytes; -1 when the entry is not accepted.
int32_t PartInsertEntry(PartitionModel& m, int32_t parent, int32_t slot, bool fromTable, uint8_t bootIndicator,
                        int32_t type, FsTypeCode fsClass, int64_t start, int64_t size);
// MBR/EBR coordinates in sectors, relative as the table's kind says.
int32_t PartInsertTableEntry(PartitionModel& m, int32_t parent, int32_t slot, uint8_t bootIndicator, uint8_t type,
                             FsTypeCode fsClass, uint32_t startSector, uint32_t sectorCount);
int32_t PartInsertGap(PartitionModel& m, int32_t parent, int64_t start, int64_t size);
// The tree position where a record starting at `start` goes; returns the
// tree position of a gap or listed record with that start, or -1.
int32_t PartFindInsertPos(const PartitionModel& m, int32_t& position, int64_t start);
int32_t PartAddFound(PartitionModel& m, int32_t kind, const VolumeMatch& match, int32_t volumeIndex, bool skipEntries);
int32_t PartAddFoundArgs(PartitionModel& m, int32_t kind, int32_t sectorSize, CopyState primary, CopyState backup,
                         int64_t start, int64_t size, int64_t copyPosition);
bool PartFindContainerAt(const PartitionModel& m, bool wantValid, bool wantExamined, int64_t position);

}  // namespace zova
