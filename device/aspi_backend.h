#pragma once
// SCSI devices through an ASPI manager for DOS (the entry point read from
// the device "SCSIMGR$"). Device indexes count the list of the last scan.
#include <cstdint>

#include "device/identity.h"

namespace zova {

constexpr int32_t kAspiSrbError = -7;
constexpr int32_t kAspiScsiError = -33;
constexpr int32_t kAspiCallFailed = int32_t(0xE0000000);
constexpr int kAspiMaxDevices = 256;

struct AspiStatuses {
  uint8_t srb = 0;
  uint8_t hostAdapter = 0;
  uint8_t target = 0;
};

// Opens the manager on first use; scans the devices on every call.
int AspiDeviceCount();
// Forgets the manager, so that the next count opens it again (a new machine).
void AspiStateReset();
int32_t AspiScsiCommand(int device, const uint8_t* cdb, uint8_t cdbLength, AspiStatuses& statuses, bool read,
                        uint32_t dataLength, uint8_t* buffer, uint8_t senseLength, uint8_t* sense);
bool AspiInquiry(int device, uint8_t* data56);
// The adapter, target and LUN of a device the manager listed; false for
// another index.
bool AspiDeviceAddress(int device, uint8_t& adapter, uint8_t& target, uint8_t& lun);
bool AspiDescribe(int device, DeviceIdentity& identity);
// 0; the result of AspiScsiCommand; or kAspiScsiError with the sense word
// ASCQ x 1000h + ASC x 10h + sense key.
int32_t AspiRw(int operation, int device, bool longCommands, uint32_t& senseWord, uint8_t* buffer, uint32_t count,
               uint64_t lba, uint32_t bytesPerSector);

}  // namespace zova
