/*
 * Keeps a table of 256-byte function headers and answers port reads from it. A write to CF8h only
 * latches the address; the lookup happens at each data read, so the address must be written first.
 * IdeControllerHeader builds a header that addFunction can store under its bus, device and
 * function.
 */
#include "host/pci_config.h"

#include "host/byte_order.h"

namespace zova {

namespace {

constexpr uint32_t kFunctionMask = 0x00FFFF00u;  // bus, device, function
constexpr uint32_t kRegisterMask = 0xFCu;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// An Intel PIIX4 IDE function, as most PCs of the era had.
constexpr uint16_t kVendorIntel = 0x8086, kDeviceIde = 0x7111;
constexpr uint16_t kCommandIoAndBusMaster = 0x0005;
constexpr uint16_t kStatusMediumDevsel = 0x0280;
constexpr uint8_t kRevision = 0x01;
constexpr uint8_t kClassMassStorage = 0x01, kSubclassIde = 0x01;
constexpr uint8_t kProgIfBusMaster = 0x80, kProgIfPrimaryNative = 0x01, kProgIfSecondaryNative = 0x04;
constexpr uint8_t kLatencyTimer = 0x40;
constexpr uint8_t kIoBar = 0x01;
constexpr uint8_t kLegacyIrq = 14, kNativeIrq = 11, kIntA = 1;

// Header offsets.
constexpr size_t kVendor = 0x00, kDevice = 0x02, kCommand = 0x04, kStatus = 0x06, kRevisionId = 0x08, kProgIf = 0x09,
                 kSubclass = 0x0A, kClass = 0x0B, kLatency = 0x0D, kHeaderType = 0x0E, kBar0 = 0x10, kBar4 = 0x20,
                 kInterruptLine = 0x3C, kInterruptPin = 0x3D;

// Packs the numbers in the same bit positions as the address register, so a masked address can be
// looked up directly: bus 0, device 2, function 0 gives 1000h. Out-of-range device and function
// numbers lose their high bits.
uint32_t FunctionKey(uint8_t bus, uint8_t device, uint8_t function) {
  return uint32_t(bus) << 16 | uint32_t(device & 0x1F) << 11 | uint32_t(function & 0x07) << 8;
}

}  // namespace

void PciConfigSpace::addFunction(uint8_t bus, uint8_t device, uint8_t function, const PciHeader& header) {
  functions_[FunctionKey(bus, device, function)] = header;
}

void PciConfigSpace::install(PortBus& ports) {
  ports.map(
      kPciAddressPort, 4,
      [this](uint16_t port, int width) -> uint32_t {
        // Only a full dword access at CF8h reaches the latch; narrower or offset reads give all
        // ones and such writes are dropped.
        return port == kPciAddressPort && width == 4 ? address_ : kAllOnes;
      },
      [this](uint16_t port, uint32_t value, int width) {
        if (port == kPciAddressPort && width == 4) address_ = value;
      });
  ports.map(
      kPciDataPort, 4, [this](uint16_t port, int) { return readData(port); }, [](uint16_t, uint32_t, int) {});
}

uint32_t PciConfigSpace::readConfig(uint32_t address) const {
  if (!(address & kPciEnable)) return kAllOnes;
  const auto it = functions_.find(address & kFunctionMask);
  if (it == functions_.end()) return kAllOnes;
  // The mask clears the low two bits and caps the offset at FCh, so the four bytes read stay
  // inside the header.
  return ReadLe32(it->second.data() + (address & kRegisterMask));
}

// Byte and word reads take their part of the dword (port CFCh + n is byte n).
uint32_t PciConfigSpace::readData(uint16_t port) const {
  // Port CFEh gives a shift of 16, bringing the upper word down; bits above the access width are
  // not masked off here.
  const unsigned shift = 8u * (port - kPciDataPort);
  return readConfig(address_) >> shift;
}

PciHeader IdeControllerHeader(const IdeControllerPorts& ports) {
  PciHeader h{};
  uint8_t* p = h.data();
  WriteLe16(p + kVendor, kVendorIntel);
  WriteLe16(p + kDevice, kDeviceIde);
  WriteLe16(p + kCommand, kCommandIoAndBusMaster);
  WriteLe16(p + kStatus, kStatusMediumDevsel);
  p[kRevisionId] = kRevision;
  p[kProgIf] = uint8_t(kProgIfBusMaster | (ports.native ? kProgIfPrimaryNative | kProgIfSecondaryNative : 0));
  p[kSubclass] = kSubclassIde;
  p[kClass] = kClassMassStorage;
  p[kLatency] = kLatencyTimer;
  p[kHeaderType] = 0x00;  // single function, type 0
  if (ports.native) {
    // Bit 0 of a base address register marks I/O space, so C040h is stored as C041h; legacy
    // channels leave these four at zero.
    const uint16_t bars[4] = {ports.primaryCommand, ports.primaryControlBlock, ports.secondaryCommand,
                              ports.secondaryControlBlock};
    for (size_t i = 0; i < 4; ++i) WriteLe32(p + kBar0 + 4 * i, uint32_t(bars[i]) | kIoBar);
  }
  WriteLe32(p + kBar4, uint32_t(ports.busMaster) | kIoBar);
  p[kInterruptLine] = ports.native ? kNativeIrq : kLegacyIrq;
  p[kInterruptPin] = ports.native ? kIntA : 0;
  return h;
}

}  // namespace zova
