#pragma once
// The two roads of a write: a virtual write becomes a change in the overlay
// and never touches the disk; a direct write goes to the disk through the
// physical write path. Also whether a device can be written at all, and the
// device's change counters.
#include <cstdint>

#include "device/device.h"
#include "device/io_flags.h"

namespace zova {

// 0, kDevErrPartial (not everything stored), kDevErrAborted,
// kDevErrInvalidSector, kDevErrOverlayFull or the status of a failed read of
// a partial sector. setId 0 is the default set.
DevStatus DevWriteVirtual(DeviceObject& device, const uint8_t* data, uint32_t byteCount, uint16_t tag, int32_t setId,
                          int64_t position);
// A failing sector does not stop the write unless flags carry kIoNeverAsk;
// the last error stays in lastWriteStatus.
DevStatus DevWriteDirect(DeviceObject& device, const uint8_t* data, uint32_t byteCount, DevIoFlags flags,
                         int64_t position);
DevStatus DevWriteDirectAt(DeviceObject& device, uint32_t offset, const uint8_t* data, DevIoFlags flags,
                           uint32_t byteCount, int64_t first);

// Ends the overlay's undo history and records it in the counters.
void DevChangesModified(DeviceObject& device);
// Advances the change sequence, which never takes the values -1 and 0 again.
void DevChangeSeqAdvance(DeviceObject& device);

bool DevWriteSupported(const DeviceObject& device, uint8_t* hasRealMember);
// True for null.
bool DevCanWrite(const DeviceObject* device);
bool DescWriteCapable(const DeviceDescriptor& d);
bool DevCloseAllowed(const DeviceObject& device);

}  // namespace zova
