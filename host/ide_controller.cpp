/*
 * Wires two ATA channels to the port bus: each gets its command block and control port, and both
 * share one bus-master block whose handlers split an access into bytes. The handlers refer to this
 * object, so it must outlive their mappings.
 */
#include "host/ide_controller.h"

#include "host/ata_registers.h"
#include "host/bus_master.h"

namespace zova {

namespace {

constexpr uint16_t kControlInBlock = 2;
constexpr uint16_t kBusMasterPorts = 2 * kBmPortsPerChannel;

}  // namespace

IdeController::IdeController(LowMemory& mem, const IdeControllerPorts& ports)
    : ports_(ports), channels_{AtaChannel(mem), AtaChannel(mem)} {}

void IdeController::installChannel(PortBus& bus, AtaChannel& ch, uint16_t command, uint16_t controlBlock) {
  bus.map(
      command, kAtaCommandBlockPorts,
      [&ch, command](uint16_t port, int width) { return ch.readCommandBlock(uint16_t(port - command), width); },
      [&ch, command](uint16_t port, uint32_t value, int width) {
        ch.writeCommandBlock(uint16_t(port - command), value, width);
      });
  // One port with two meanings: a read gives the alternate status, a write goes to the control
  // register.
  bus.map(
      uint16_t(controlBlock + kControlInBlock), 1,
      [&ch](uint16_t, int) -> uint32_t { return ch.readAlternateStatus(); },
      [&ch](uint16_t, uint32_t value, int) { ch.writeControl(uint8_t(value)); });
}

void IdeController::install(PortBus& bus) {
  installChannel(bus, channels_[0], ports_.primaryCommand, ports_.primaryControlBlock);
  installChannel(bus, channels_[1], ports_.secondaryCommand, ports_.secondaryControlBlock);
  const uint16_t base = ports_.busMaster;
  // Wider accesses take consecutive byte registers, lowest first.
  bus.map(
      base, kBusMasterPorts,
      [this, base](uint16_t port, int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
          const uint16_t offset = uint16_t(port - base + i);
          // An access may start inside the block and run past its end: four bytes at offset 14
          // cover only 14 and 15. The upper bytes then read 0, and channels_ is not indexed out of
          // range.
          if (offset >= kBusMasterPorts) break;
          value |= uint32_t(channels_[offset / kBmPortsPerChannel].readBusMaster(offset % kBmPortsPerChannel))
                   << (8 * i);
        }
        return value;
      },
      [this, base](uint16_t port, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
          const uint16_t offset = uint16_t(port - base + i);
          if (offset >= kBusMasterPorts) break;
          // Division picks the channel and the remainder its register: with eight ports each,
          // offset 10 is register 2 of channel 1.
          channels_[offset / kBmPortsPerChannel].writeBusMaster(offset % kBmPortsPerChannel, uint8_t(value >> (8 * i)));
        }
      });
}

}  // namespace zova
