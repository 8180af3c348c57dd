#pragma once
// CD drives through MSCDEX (int 2Fh, AH=15h). Drive numbers count from
// 0 = A:. A CD address with bit 30 set names an ISO 9660 volume descriptor
// by its sector (40000010h: the primary volume descriptor at sector 16).
#include <cstdint>

#include "device/atapi.h"
#include "device/identity.h"

namespace zova {

constexpr uint32_t kCdDescriptorAddress = 0x40000000;
constexpr int64_t kCdUnknownSizeSectors = 0x40010000;

bool MscdexDriveCheck(int drive);
bool MscdexIoctlInput(int drive, uint8_t* controlBlock, uint32_t length);
bool MscdexVolumeSize(int drive, uint32_t& sectors);
bool MscdexDescribe(int drive, DeviceIdentity& identity);
// 0, the MSCDEX error code, 3 for anything but a read, or kAtaNotReady for
// a volume-descriptor address that names none.
int32_t MscdexRead(int operation, int drive, uint32_t bytesPerSector, uint8_t* buffer, uint32_t count,
                   uint32_t start);
// Volume descriptor `index` (0 = the first, at sector 16): 0 or the error
// code; type is 1 for a standard descriptor, FFh for the terminator.
int32_t MscdexReadVtoc(int drive, uint32_t index, uint8_t* buffer, uint16_t& type);
bool MscdexReadToc(int drive, TocRecord& toc);

}  // namespace zova
