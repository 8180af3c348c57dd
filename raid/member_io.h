#pragma once
// The member requests of a composite device: a run of composite sectors is
// mapped pass by pass to its members, image members are opened on demand,
// runs are scaled for members with smaller sectors, members are read ahead
// within one request, and what a member cannot deliver is rebuilt from the
// others of its row.
#include <cstddef>
#include <cstdint>

#include "device/device.h"
#include "device/error_policy.h"

namespace zova {

// What one member request did, in set sectors.
using MemberResult = DevRequestOutcome;

// DevMemberIo of a composite device (same contract).
DevStatus RaidMemberIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t first, uint8_t* buffer,
                       uint32_t& done, uint32_t& good, DevStatus& status, bool& stop);

MemberResult RaidMemberRequest(uint8_t kind, DeviceObject& device, int32_t member, bool defer, bool noRetry,
                               uint8_t* buffer, uint32_t count, int64_t memberSector);
// Opens an image member that is not open yet, as the set's flags allow;
// status gets the reason when it cannot.
bool RaidMemberOpen(uint8_t kind, DeviceObject& device, int32_t member, DevStatus& status);
bool RaidMemberOpensOnDemand(uint8_t kind, const DeviceObject& device, int32_t member);
// Serves count sectors of the member from its read-ahead cache, filling it
// first when the request's later passes lie on the member too; false when
// a read ahead is not worth it (the caller reads the member itself).
bool RaidMemberReadAhead(DeviceObject& device, int32_t member, uint32_t requestLength, bool defer, uint8_t* buffer,
                         uint32_t count, int64_t memberSector, int64_t compositeSector, MemberResult& out);
// Drops what the members read ahead (at the first pass of a request).
void RaidMemberCacheReset(DeviceObject& device);
// A JBOD of image files that grow on demand: the bytes its files hold.
int64_t RaidJbodFilesSize(const DeviceObject& device);

// destination ^= source, over count bytes.
void XorBuffer(uint8_t* destination, const uint8_t* source, size_t count);

}  // namespace zova
