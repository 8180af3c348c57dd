#pragma once
// Probing one position of a device for what the tables no longer describe:
// file-system boot records (through the registered modules) and MBR/EBR
// table sectors. What is found goes into the model as found records.
#include <cstdint>

#include "device/status.h"
#include "partition/model.h"

namespace zova {

// Flags of a position probe.
constexpr uint32_t kProbeTable = 0x01;    // test the sector as a partition table
constexpr uint32_t kProbeBoot = 0x02;     // boot records at their header offsets
constexpr uint32_t kProbeSecond = 0x8000;  // read through the second read selector

// The sector bytes a probe reads at a time.
constexpr uint32_t kProbeSectorBytes = 512;

PartitionKind PartKindForMbrType(uint8_t type);

// sector is the table itself (copyPosition 0) or a copy of the table at
// tablePosition found at copyPosition; table is the record the sector
// belongs to, or -1. The table record's index, or -1.
int32_t TestPartitionTableSector(PartitionModel& m, int32_t table, const uint8_t* sector, int64_t copyPosition,
                                 int64_t tablePosition);

// One reading (copySlot kProbeSlotPrimary or kProbeSlotCopy) of the bytes
// read at position as a boot record of type; the record found, or -1.
int32_t ProbeFsTypeAt(PartitionList& list, FsTypeCode type, int32_t record, uint8_t& abort, DevStatus readStatus,
                      uint32_t count, const uint8_t* buffer, int copySlot, int64_t position);

// The records a probe at position added or updated; abort is set when a
// read was aborted.
void ProbeAt(PartitionList& list, uint8_t* buffer, uint8_t& abort, uint32_t flags, int64_t position);

// A table record (kinds 2 and 4) not yet rated: its sector (at its copy
// position when it has one) is read and tested as the record's own table.
void CheckTableRecord(PartitionList& list, int32_t index, uint8_t* buffer, uint8_t& abort);

// Probes every 512-byte step of [start, limit) (forward only) for boot
// records of every type, for the backups that lie after a volume start,
// and for tables.
void ScanSectorWindow(PartitionList& list, uint8_t& abort, uint8_t* buffer, uint32_t chunkBytes, int64_t limit,
                      int64_t start);

}  // namespace zova
