#pragma once
// Below the transfer engine: the read-ahead buffer, the member requests of a
// plain device and the call of the back end of the access method.
#include <cstdint>

#include "device/device.h"
#include "device/io_flags.h"
#include "host/dpmi.h"

namespace zova {

void DevReadAheadInit(DeviceObject& device);
// The most sectors a read piece takes that starts on a sector boundary: the
// capacity holds one sector more for a piece that starts inside a sector.
uint32_t DevAlignedPieceSectors(const DeviceObject& device);
// Where the read-ahead buffer holds `sector` after the read that served it.
const uint8_t* DevReadAheadAt(const DeviceObject& device, int64_t sector);
// The read path of a physical request: fills the record's good bytes,
// bytes, status and result.
void DevReadCached(DeviceObject& device, uint32_t count, int32_t setId, DevRequestRecord& record, DevIoFlags flags,
                   uint32_t offset, int64_t first);
// Sectors through the retry engine (a composite device's through its
// members); status, or
// kDevErrPartial (stopped short), or kDevErrAborted.
DevStatus DevMemberIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t first, uint8_t* buffer,
                      uint32_t& done, uint32_t& good, DevStatus& status, bool& stop);
// The piece of a member transfer that starts before sector 0 or at the
// device's end: a read gets zeros for it and the device an invalid-sector
// error. Always kDevErrPartial; a transfer that stops at its first error and
// has moved sectors already ends there untouched.
DevStatus DevOutsideDevice(uint8_t kind, DeviceObject& device, uint32_t count, int64_t at, uint8_t* to,
                           uint32_t& done, DevStatus& status);
// What a read leaves in the buffer where it brought nothing: the caller's
// bytes, or zeros, as if the buffer had been cleared before the request. A
// back end that knows what it moved clears only behind that.
enum class DevUnread : uint8_t { kKept, kZeros };
DevStatus DevRequest(DevRequestBlock& block, uint32_t tryNumber, uint32_t count, int64_t first, uint8_t* buffer,
                     uint32_t& sectors, DevErrorClass& errorClass, bool& attempted,
                     DevUnread unread = DevUnread::kKept);
DevStatus DevBackendIo(uint8_t kind, const DeviceDescriptor& d, uint32_t tryNumber, int64_t first, uint32_t count,
                       uint32_t byteCount, uint8_t* buffer, DevErrorClass& errorClass,
                       DevUnread unread = DevUnread::kKept, MoveReader reader = MoveReader::kOtherThreads);
// The "ATA Reset" answer of the error dialog resets the unit before the next
// request of the device. A unit that does not come back answers "drive not
// ready" (AAh), reported, until a reset succeeds.
DevStatus DevResetIfRequested(DevRequestBlock& block, uint32_t count, int64_t first);
// One read on a bare descriptor: no device object, so no zone bookkeeping
// and no questions.
DevStatus DevReadMemberSectors(DeviceDescriptor& d, uint32_t count, uint8_t* buffer, int64_t first);

}  // namespace zova
