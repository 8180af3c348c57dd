#include "partition/part_read.h"

#include "partition/mbr.h"
#include "partition/model.h"
#include "partition/part_device.h"

namespace zova {

DevStatus PartReadWithProgress(PartDevice& device, void* buffer, uint32_t count, int32_t changeSetId,
                               uint32_t* bytesDone, int64_t position) {
  DevIoFlags flags = kIoPollAbort;
  if (bytesDone) flags |= kIoStopAfterErrorPiece;
  if (device.partitionList && device.partitionList->readingOnDisk) flags |= kIoVisible;
  return device.ReadBytes(position, buffer, count, flags, changeSetId, bytesDone);
}

bool PartReadTableSector(PartitionList& list, uint8_t* buffer, DevStatus* status, int64_t lba) {
  PartDevice& d = *list.device;
  const DevStatus s =
      PartReadWithProgress(d, buffer, kMbrSectorBytes, list.tableChangeSet, nullptr, lba * list.model.sectorSize);
  if (status) *status = s;
  return s == kDevOk || d.Descriptor().isNullMember;
}

DevStatus PartReadTableEntries(PartitionList& list, uint8_t* sector, int64_t lba) {
  return PartReadWithProgress(*list.device, sector + kMbrTableOffset, kMbrTableBytes, list.tableChangeSet, nullptr,
                              lba * list.model.sectorSize + kMbrTableOffset);
}

}  // namespace zova
