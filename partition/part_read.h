#pragma once
// The reads of the partition code: through the device's transfer engine with
// the list's change set ids, bypassing pending changes while the list reads
// the data as stored.
#include <cstdint>

#include "device/status.h"

namespace zova {

class PartDevice;
struct PartitionList;

DevStatus PartReadWithProgress(PartDevice& device, void* buffer, uint32_t count, int32_t changeSetId,
                               uint32_t* bytesDone, int64_t position);
// 512 bytes at an LBA; true when read (or when the device is a NULL member).
bool PartReadTableSector(PartitionList& list, uint8_t* buffer, DevStatus* status, int64_t lba);
// The four entries and the signature: 66 bytes at LBA * sector size + 446,
// stored at buffer + 446 of a 512-byte buffer.
DevStatus PartReadTableEntries(PartitionList& list, uint8_t* sector, int64_t lba);

}  // namespace zova
