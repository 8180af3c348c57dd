#pragma once
// DOS drives as sector devices: absolute disk access (int 25h/26h through a
// far-called stub, and int 21h 7305h for FAT32 drives), their geometry, and
// volume locks. Drive numbers count from 0 = A:.
#include <cstdint>

#include "device/identity.h"

namespace zova {

// The real-mode call itself failed.
constexpr int32_t kDosBackendCallFailed = int32_t(0xE0000000);
constexpr int32_t kDosBackendErrorNoCode = -259;

struct DosDriveGeometryRecord {
  uint16_t bytesPerSector = 0;
  uint16_t heads = 0;
  uint16_t sectorsPerTrack = 0;
  uint32_t totalSectors = 0;
};

// 0, the interrupt's error word (AH BIOS status, AL DOS error),
// kDosBackendErrorNoCode or kDosBackendCallFailed. Operation 3 writes.
int32_t DosAbsDiskRw(int operation, int drive, uint32_t bytesPerSector, uint8_t* buffer, uint32_t count,
                     uint32_t start);
// 0 or the DOS error code.
int32_t DosFat32AbsRw(int operation, int drive, uint32_t bytesPerSector, uint8_t* buffer, uint32_t count,
                      uint32_t start);
bool DosDriveGeometry(int drive, DosDriveGeometryRecord& out);
bool DosFat32Describe(int drive, DeviceIdentity& identity);
bool DosLockCall(int drive, bool lock, uint8_t level, uint16_t permissions);
bool DosVolumeLock(int drive);
bool DosVolumeUnlock(int drive);

}  // namespace zova
