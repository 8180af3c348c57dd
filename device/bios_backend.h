#pragma once
// Disks reached through the BIOS: the int 13h calls (reset, drive
// parameters, extensions, CHS and extended transfers) with the data passing
// through the conventional buffers, and the cylinder/head/sector conversions
// the partition code and the editor show.
#include <cstdint>

#include "device/descriptor.h"
#include "device/status.h"
#include "base/realmode.h"

namespace zova {

// The status of the last int 13h call: AH when the carry came back set, 0 on
// success, kDevErrDpmi when the host refused the call.
extern int32_t BiosLastStatus;

// The operation codes every back end takes: the BIOS disk functions.
constexpr uint8_t kDevOpRead = 2;
constexpr uint8_t kDevOpWrite = 3;

// Status bytes the engine tests.
constexpr int32_t kBiosBadCommand = 0x01;
constexpr int32_t kBiosWriteProtect = 0x03;
constexpr int32_t kBiosMediaChanged = 0x06;
constexpr int32_t kBiosTimeout = 0x80;
constexpr int32_t kBiosNotReady = 0xAA;

bool BiosInt13(RealModeRegs& regs);
void BiosResetDisk(uint8_t drive);
bool BiosGetDriveParams(uint8_t drive, BiosDriveParams& out);
// The support bitmap of the extensions (bit 0: fixed-disk access), 0 when
// they are missing.
uint16_t BiosExtCheck(uint8_t drive);
// Zeroes the identity, then fills its geometry from function 48h.
bool BiosGetExtParams(uint8_t drive, DeviceIdentity& out);

// For the CHS access method only, through the descriptor's BIOS drive
// parameters; false (cx 0) when CHS cannot address the sector.
bool BiosLbaToChs(const DeviceDescriptor& d, uint16_t& cx, uint8_t& head, uint64_t sector);
DevStatus BiosRwChs(uint8_t kind, const DeviceDescriptor& d, uint16_t count, void* buffer, int64_t first);
// No retries and no reset: the retry engine decides. A read leaves the
// caller's bytes where nothing arrived, or zeros there with zeroUnread, as
// if the buffer had been cleared before the call.
DevStatus BiosRwExt(uint8_t kind, uint8_t drive, uint16_t count, uint32_t byteCount, void* buffer, int64_t first,
                    bool zeroUnread = false, MoveReader reader = MoveReader::kOtherThreads);

void BiosChsUnpack(uint16_t cx, uint16_t& cylinder, uint8_t& sector);
uint16_t BiosChsPack(uint16_t cylinder, uint8_t sector);

// A sector as the user sees it: cylinder/head/sector when the geometry
// shows CHS, else megabyte/sector-in-megabyte (sector 0).
void GeometryLbaToChs(const DeviceGeometry& g, int64_t& cylinder, uint32_t& head, uint16_t& sectorNumber,
                      int64_t sector);

}  // namespace zova
