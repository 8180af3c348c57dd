#include "device/ata_units.h"


#include "base/endian.h"
#include "base/format.h"
#include "base/parse.h"
#include "base/utf.h"
#include "device/ata_commands.h"
#include "device/atapi.h"
#include "device/io_params.h"
#include "device/pci_scan.h"

namespace zova {
namespace {

constexpr uint8_t kProgIfBusMaster = 0x80;

struct AtaUnits {
  AtaChannelConfig config[kAtaConfigSlots];
  int configCount = 0;
  AtaUnitEntry units[kAtaMaxUnits];
  int unitCount = 0;
  PciIdeChannel pci[kMaxPciIdeChannels];
  int pciCount = 0;
};

AtaUnits& State() {
  static AtaUnits state;
  return state;
}

void AddConfiguredUnits(AtaUnits& s) {
  for (int i = 0; i < s.configCount; ++i) {
    const AtaChannelConfig& c = s.config[i];
    for (uint32_t device = 0; device < 2 && s.unitCount < kAtaMaxUnits; ++device) {
      if (!(c.deviceMask & (1u << device))) continue;
      AtaUnitEntry& u = s.units[s.unitCount++];
      u = AtaUnitEntry();
      u.configIndex = i;
      u.channel.device = device;
      u.channel.busMasterBase = uint16_t(c.busMasterBase);
      u.channel.commandBase = c.commandBase;
      u.channel.controlPort = c.controlPort;
    }
  }
}

uint16_t PciBusMaster(const PciIdeChannel& p) {
  return (p.progIf & kProgIfBusMaster) && p.busMasterBase != 0 ? uint16_t(p.busMasterBase) : 0;
}

// Configured units on the same ports take the PCI channel; false when none did.
bool AttachToConfigured(AtaUnits& s, int configuredUnits, int j, uint32_t device) {
  const PciIdeChannel& p = s.pci[j];
  bool matched = false;
  for (int i = 0; i < configuredUnits; ++i) {
    AtaChannelDesc& ch = s.units[i].channel;
    if (ch.commandBase != p.commandBase || ch.controlPort != p.controlPort || ch.device != device) continue;
    if (ch.busMasterBase != 0 && ch.busMasterBase != p.busMasterBase) continue;
    s.units[i].pciIndex = j;
    ch.channel = p.channel;
    if (PciBusMaster(p) != 0) ch.busMasterBase = PciBusMaster(p);
    matched = true;
  }
  return matched;
}

void AddPciUnits(AtaUnits& s) {
  PciScanIdeControllers(s.pci, s.pciCount);
  const int configuredUnits = s.unitCount;
  for (int j = 0; j < s.pciCount; ++j) {
    for (uint32_t device = 0; device < 2; ++device) {
      if (!(AtaSettingsInForce().pciDevsMask & (1u << device))) continue;
      if (AttachToConfigured(s, configuredUnits, j, device) || s.unitCount >= kAtaMaxUnits) continue;
      AtaUnitEntry& u = s.units[s.unitCount++];
      u = AtaUnitEntry();
      u.pciIndex = j;
      u.channel.device = device;
      u.channel.channel = s.pci[j].channel;
      u.channel.commandBase = s.pci[j].commandBase;
      u.channel.controlPort = s.pci[j].controlPort;
      u.channel.busMasterBase = PciBusMaster(s.pci[j]);
    }
  }
}

bool PciFoundAny(const AtaUnits& s) {
  for (int i = 0; i < s.unitCount; ++i)
    if (s.units[i].pciIndex >= 0) return true;
  return false;
}

}  // namespace

int AtaChannelConfigParse(int n, const char* text) {
  if (n < 0 || n >= kAtaConfigSlots || text == nullptr) return -1;
  AtaChannelConfig c;
  ArgRecord args;
  args.u32(0).u32(0).u32(0).u32(0).u32(0).ptr(c.deviceName[0]).ptr(c.deviceName[1]).ptr(c.shortName);
  if (ParseFormatted(text, "0,%lx,%lx,%lx,%lx,%lx,%\"31s,%\"31s,%\"7s", args, false) != 0) return -1;
  const uint8_t* a = args.data();
  c.commandBase = uint16_t(LoadLe32(a));
  c.controlPort = uint16_t(LoadLe32(a + 4));
  c.busMasterBase = LoadLe32(a + 8);
  c.unused = uint8_t(LoadLe32(a + 12));
  c.deviceMask = LoadLe32(a + 16);
  AtaUnits& s = State();
  s.config[n] = c;
  if (s.configCount < n + 1) s.configCount = n + 1;
  return n;
}

void AtaChannelConfigClear() {
  AtaUnits& s = State();
  for (AtaChannelConfig& c : s.config) c = AtaChannelConfig();
  s.configCount = 0;
}

int AtaChannelCount() {
  AtaUnits& s = State();
  s.unitCount = 0;
  s.pciCount = 0;
  AddConfiguredUnits(s);
  if (AtaSettingsInForce().pciScan) AddPciUnits(s);
  return s.unitCount;
}

const AtaUnitEntry* AtaUnitAt(int unit) {
  const AtaUnits& s = State();
  return unit >= 0 && unit < s.unitCount ? &s.units[unit] : nullptr;
}

bool AtaUnitName(int unit, char* out, int capacity, bool longForm) {
  const AtaUnitEntry* u = AtaUnitAt(unit);
  if (u == nullptr || capacity <= 0) return false;
  ArgRecord args;
  if (u->configIndex >= 0) {
    const AtaChannelConfig& c = State().config[u->configIndex];
    args.ptr(longForm ? c.deviceName[u->channel.device & 1] : c.shortName);
    FormatNarrow(out, "%s", args, capacity);
  } else if (longForm) {
    args.i32(u->pciIndex).i32(int32_t(u->channel.device));
    FormatNarrow(out, "IDE %l:%l", args, capacity);
  } else {
    args.i32(unit);
    FormatNarrow(out, "ata%d", args, capacity);
  }
  return true;
}

int AtaUnitNameWide(int32_t unit, char16_t* out, int size, bool longForm) {
  char name[kAtaDeviceNameChars + 16];
  if (size <= 0) return 0;
  out[0] = 0;
  if (!AtaUnitName(unit, name, sizeof name, longForm)) return 0;
  return Utf8ToWideN(name, out, -1, size - 1);
}

bool AtaUnitPresent(int unit) {
  const AtaUnitEntry* u = AtaUnitAt(unit);
  if (u == nullptr) return false;
  if (u->pciIndex >= 0) return true;
  if (PciFoundAny(State())) return false;
  DeviceIdentity id;
  return AtaIdentifyUnit(unit, id, AtaSettingsInForce().detectTimeout, uint32_t(IoParamsDefaults().atapiTimeout));
}

bool AtaIdentifyUnit(int unit, DeviceIdentity& id, uint32_t timeout, uint32_t atapiTimeout) {
  const AtaUnitEntry* u = AtaUnitAt(unit);
  id = DeviceIdentity();
  if (u == nullptr) return false;
  AtaChannelDesc ch = u->channel;
  if (!AtaIdentifyChannel(ch, id, timeout)) return false;
  if (id.packetDevice) {
    uint16_t profile = 0;
    if (AtapiGetCurrentProfile(id.channel, atapiTimeout, atapiTimeout, profile) == 0) {
      id.profileKnown = 1;
      id.currentProfile = profile;
    }
    // IDENTIFY PACKET DEVICE tells no size; without one the drive could not
    // be opened at all.
    int64_t sectors = 0;
    uint32_t blockBytes = 0;
    if (AtapiReadCapacity(id.channel, atapiTimeout, sectors, blockBytes) && blockBytes == id.bytesPerSector)
      id.totalSectors = sectors;
  }
  return true;
}

}  // namespace zova
