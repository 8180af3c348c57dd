#pragma once
// The ATA unit list: one entry per device position (master or slave) on a
// channel, from the channels the settings configure and the IDE channels the
// PCI scan finds. Rebuilt on every count.
#include <cstdint>

#include "device/ata_channel_desc.h"
#include "device/identity.h"

namespace zova {

constexpr int kAtaConfigSlots = 12;
constexpr int kAtaMaxUnits = 256;
constexpr int kAtaDeviceNameChars = 31, kAtaShortNameChars = 7;

struct AtaChannelConfig {
  uint32_t reserved = 0;
  uint16_t commandBase = 0;
  uint16_t controlPort = 0;
  uint32_t busMasterBase = 0;
  uint8_t unused = 0;
  uint32_t deviceMask = 0;  // bit 0 device 0, bit 1 device 1
  char deviceName[2][kAtaDeviceNameChars + 1] = {};
  char shortName[kAtaShortNameChars + 1] = {};
};

struct AtaUnitEntry {
  int32_t configIndex = -1;  // -1: found only by the PCI scan
  int32_t pciIndex = -1;     // -1: not found or matched by the scan
  AtaChannelDesc channel;
};

// Slot n from an "enumdevs%l=" value; n, or -1 for a slot out of range or a
// text that does not match.
int AtaChannelConfigParse(int n, const char* text);
// Empties the configured channels (for a fresh start of the settings).
void AtaChannelConfigClear();

// Rebuilds the unit list (running the PCI scan when "pciscan=" is on) and
// returns its length.
int AtaChannelCount();
// The entry of the last rebuild, or null outside the list.
const AtaUnitEntry* AtaUnitAt(int unit);
// The display name; true when the unit exists.
bool AtaUnitName(int unit, char* out, int capacity, bool longForm);
// The same in UTF-16, in the form of the device names' ATA hook: the units
// written (0 for no such unit).
int AtaUnitNameWide(int32_t unit, char16_t* out, int size, bool longForm);

// Whether enumeration offers the unit.
bool AtaUnitPresent(int unit);
// Detection with IDENTIFY (DEVICE or PACKET DEVICE); a packet device's MMC
// profile too. True when a device answered.
bool AtaIdentifyUnit(int unit, DeviceIdentity& identity, uint32_t timeout, uint32_t atapiTimeout);

}  // namespace zova
