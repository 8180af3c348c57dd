/*
 * Walks PCI configuration space through the address and data ports and lists the IDE channels it
 * finds. PciScanIdeControllers copies the header of each function present, PciAddIdeChannels
 * filters by class and bus-master BAR, and AddChannel fills one entry per channel. The caller's
 * list needs room for kMaxPciIdeChannels entries.
 */
#include "device/pci_scan.h"

#include "base/endian.h"
#include "host/io_ports.h"

namespace zova {
namespace {

constexpr uint16_t kPciAddressPort = 0xCF8, kPciDataPort = 0xCFC;
constexpr uint32_t kPciEnable = 0x80000000;
constexpr uint8_t kClassMassStorage = 0x01, kSubclassIde = 0x01;
constexpr uint8_t kProgIfPrimaryNative = 0x01, kProgIfSecondaryNative = 0x04;
constexpr uint8_t kHeaderMultiFunction = 0x80;
constexpr int kOffVendor = 0x00, kOffDevice = 0x02, kOffProgIf = 0x09, kOffSubclass = 0x0A, kOffClass = 0x0B,
              kOffHeaderType = 0x0E, kOffBar0 = 0x10;
constexpr uint32_t kBarIo = 0x01;
constexpr uint16_t kNoVendor = 0xFFFF;
constexpr uint32_t kSecondaryBusMasterOffset = 8;

struct LegacyPorts {
  uint16_t command, control;
};
// Indexed by channel: the fixed ports of a channel in compatibility mode.
constexpr LegacyPorts kLegacy[2] = {{0x1F0, 0x3F6}, {0x170, 0x376}};

// The flag bits are still in the value; callers mask them off.
uint32_t Bar(const uint8_t* header, int n) { return LoadLe32(header + kOffBar0 + 4 * n); }

// A native channel without a usable command-block BAR is left out.
void AddChannel(uint8_t bus, uint8_t device, uint8_t function, int channel, uint32_t busMaster, int& count,
                PciIdeChannel* list, const uint8_t* header) {
  const uint8_t progIf = header[kOffProgIf];
  // Each channel has its own mode bit: 85h makes both native, 80h neither.
  const bool native = progIf & (channel == 0 ? kProgIfPrimaryNative : kProgIfSecondaryNative);
  const uint32_t commandBar = Bar(header, 2 * channel);
  if (native && (!(commandBar & kBarIo) || (commandBar & 0xFFFC) == 0)) return;
  PciIdeChannel& c = list[count++];
  c = PciIdeChannel();
  c.bus = bus;
  c.device = device;
  c.function = function;
  c.vendorId = LoadLe16(header + kOffVendor);
  c.deviceId = LoadLe16(header + kOffDevice);
  c.subclass = header[kOffSubclass];
  c.progIf = progIf;
  c.channel = uint8_t(channel);
  c.commandBase = native ? uint16_t(commandBar & 0xFFFC) : kLegacy[channel].command;
  // The control BAR names a block of four ports with the control register at offset 2, so C101h
  // gives C102h.
  c.controlPort = native ? uint16_t((Bar(header, 2 * channel + 1) & 0xFFFC) + 2) : kLegacy[channel].control;
  c.busMasterBase = busMaster + (channel == 0 ? 0 : kSecondaryBusMasterOffset);
  c.legacy = !native;
}

}  // namespace

uint32_t PciConfigRead(uint8_t bus, uint8_t device, uint8_t function, uint8_t reg) {
  // Bus, device, function and a dword-aligned register share one address: device 3 on bus 0,
  // register 10h, gives 80001810h. A register inside a dword returns that whole dword.
  PortOut32(kPciAddressPort, kPciEnable | uint32_t(bus) << 16 | uint32_t(device & 0x1F) << 11 |
                                 uint32_t(function & 7) << 8 | (reg & 0xFC));
  const uint32_t value = PortIn32(kPciDataPort);
  // Drops the enable bit, so later accesses to the data port are no configuration cycles.
  PortOut32(kPciAddressPort, 0);
  return value;
}

// Only IDE functions: other mass-storage classes (SCSI, RAID, AHCI, NVMe)
// do not have task files at these BARs, and the legacy ports may belong to
// another controller.
void PciAddIdeChannels(uint8_t bus, uint8_t device, uint8_t function, int& count, PciIdeChannel* list,
                       const uint8_t* header) {
  if (header[kOffClass] != kClassMassStorage || header[kOffSubclass] != kSubclassIde) return;
  // Bit 7 only marks a multi-function device. Other header layouts, such as bridges, have no BAR4
  // at this offset.
  if ((header[kOffHeaderType] & 0x7F) != 0) return;
  const uint32_t bar4 = Bar(header, 4);
  if (!(bar4 & kBarIo) || (bar4 & 0xFFFFFFFC) == 0) return;
  const uint32_t busMaster = bar4 & 0xFFFFFFFC;
  // The limit is tested for each channel, so a single free entry takes the first channel alone.
  for (int channel = 0; channel < 2 && count < kMaxPciIdeChannels; ++channel)
    AddChannel(bus, device, function, channel, busMaster, count, list, header);
}

void PciScanIdeControllers(PciIdeChannel* list, int& count) {
  count = 0;
  uint8_t header[kPciHeaderBytes];
  for (int bus = 0; bus < 256; ++bus) {
    for (int device = 0; device < 32; ++device) {
      for (int function = 0; function < 8; ++function) {
        bool present = true;
        for (int reg = 0; reg < kPciHeaderBytes; reg += 4) {
          StoreLe32(header + reg, PciConfigRead(uint8_t(bus), uint8_t(device), uint8_t(function), uint8_t(reg)));
          // Vendor FFFFh means that nothing answers here, and the other 63 reads are spared.
          if (reg == 0 && LoadLe16(header + kOffVendor) == kNoVendor) {
            present = false;
            break;
          }
        }
        if (present) PciAddIdeChannels(uint8_t(bus), uint8_t(device), uint8_t(function), count, list, header);
        if (count >= kMaxPciIdeChannels) return;
        // Function 0 decides whether functions 1 to 7 are tried. present is tested first because
        // the header type would otherwise be left from an earlier function. A gap at a later
        // function does not end the loop, as function numbers need not be contiguous.
        if (function == 0 && (!present || !(header[kOffHeaderType] & kHeaderMultiFunction))) break;
      }
    }
  }
}

}  // namespace zova
