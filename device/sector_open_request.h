#pragma once
// The request to open a range of a device's sectors in the disk editor:
// sent by the search for special sectors, by the partition-table view and
// by the partitions dialog that shows its selection. The sender zero-fills
// it and sets the fields it needs; a view mode of 0 is ignored.
#include <cstdint>

#include "base/command_ids.h"
#include "base/command_payload.h"

namespace zova {

struct DeviceObject;

struct SectorOpenRequest {
  uint32_t spare = 0;
  DeviceObject* device = nullptr;
  int64_t firstLba = 0;
  uint32_t offsetInSector = 0;  // of the cursor
  int64_t sectorCount = 0;      // of the object; 0: to the device's end
  int64_t cursorLba = 0;        // device-absolute
  int64_t displacement = 0;     // bytes added to the cursor
  int32_t viewMode = 0;
  uint8_t viewArea[32] = {};
  bool fromPartitions = false;  // shows the partitions dialog's selection
  bool embedded = false;        // that dialog is a panel: the editor goes beside it
};

template <>
struct CommandPayload<kCmdOpenSectorsRequest> { using Type = const SectorOpenRequest; };
template <>
struct CommandPayload<kCmdOpenSectors> { using Type = const SectorOpenRequest; };
template <>
struct CommandPayload<kCmdOpenRequest2> { using Type = const SectorOpenRequest; };

}  // namespace zova
